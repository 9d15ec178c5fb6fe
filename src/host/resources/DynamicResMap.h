#pragma once
// DynamicResMap: bundle records keyed by Name, enumerated in the order their names were first
// added (the order in which "downloadRes.dat" is written). Replacing a record keeps its place.
//
// A plain value; NOT thread safe.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/resources/DynamicResData.h"

namespace host {

class DynamicResMap {
public:
    DynamicResMap() = default;
    // Records in order; a later record with the same Name replaces the earlier one.
    explicit DynamicResMap(const std::vector<DynamicResData>& records);

    // Adds or replaces the record of its Name.
    void Set(const DynamicResData& record);
    // The record of `name`, or null. The pointer is valid until the map next changes.
    const DynamicResData* Find(const std::string& name) const;
    bool Contains(const std::string& name) const { return index_.count(name) != 0; }
    // False when there was no such record.
    bool Remove(const std::string& name);
    void Clear();

    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    const std::vector<DynamicResData>& records() const { return records_; }
    auto begin() const { return records_.begin(); }
    auto end() const { return records_.end(); }

private:
    std::vector<DynamicResData> records_;
    std::unordered_map<std::string, std::size_t> index_;  // Name -> position in records_
};

}  // namespace host
