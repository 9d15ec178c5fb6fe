/*
 * Keeps the records in a vector for order and a hash map from name to vector position for lookup;
 * each change must update both together.
 */
#include "host/resources/DynamicResMap.h"

namespace host {

DynamicResMap::DynamicResMap(const std::vector<DynamicResData>& records) {
    for (const auto& record : records)
        Set(record);
}

void DynamicResMap::Set(const DynamicResData& record) {
    if (auto it = index_.find(record.Name); it != index_.end()) {
        records_[it->second] = record;
        return;
    }
    index_.emplace(record.Name, records_.size());
    records_.push_back(record);
}

const DynamicResData* DynamicResMap::Find(const std::string& name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &records_[it->second];
}

bool DynamicResMap::Remove(const std::string& name) {
    auto it = index_.find(name);
    if (it == index_.end()) return false;
    const std::size_t at = it->second;
    index_.erase(it);
    records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(at));
    // Closes the gap in the index: after removing position 1 of A, B, C, the entry for C moves
    // from 2 to 1. This makes removal linear in the number of records.
    for (auto& [key, position] : index_) {
        if (position > at) --position;
    }
    return true;
}

void DynamicResMap::Clear() {
    records_.clear();
    index_.clear();
}

}  // namespace host
