#pragma once
// AbObject: a bundle record with use and reference bookkeeping, for tools and scripts that
// track bundles themselves. The loading flow (ResourceMgr) does not create it.
//
// NOT thread safe: main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/AssetBundle.h"

namespace host {

class AbObject {
public:
    int UsedCount = 0;
    int ReferenceCount = 0;
    std::vector<std::string> ReferenceList;
    std::vector<std::string> Dependencies;
    std::int64_t Length = 0;
    bool IsLoadDependency = false;
    std::string Name;

    void Put(std::shared_ptr<engine::AssetBundle> bundle) { m_ab = std::move(bundle); }
    // Kept for callers that hand objects over; it stores nothing.
    void Put(const std::string& name, std::shared_ptr<const engine::Asset> object) {}

    // The named asset (any type), or nullptr without a bundle or when it is missing.
    std::shared_ptr<const engine::Asset> Load(const std::string& name);
    template <class T>
    std::shared_ptr<const T> LoadAsset(const std::string& name) {
        return m_ab ? m_ab->LoadAsset<T>(name) : nullptr;
    }
    // Unloads the bundle keeping the assets taken from it; a failure is logged as
    // "unload ab error:{0}:{1}" (name, cause).
    void Unload();

    void AddDependency(const std::string& dependency);
    // Appends the name and counts one more reference.
    void Retain(const std::string& referenceName);
    // Removes one occurrence and counts one less; a name not held logs the warning
    // "{0} not exists referenceName[{1}]" with the tag "AbObject".
    void Release(const std::string& referenceName);
    void Used() { ++UsedCount; }

    // "Use:{1}, \tReference:{2}, \tName:{0}, {5}Length:{3}, \t{4} \n" with {5} the spaces that
    // pad the name to `maxLength` + 2 characters and {4} "[a,b,]" (or "" without references).
    std::string ToString(int maxLength) const;

    const std::shared_ptr<engine::AssetBundle>& Bundle() const { return m_ab; }
    const std::map<std::string, std::shared_ptr<const engine::Asset>>& Objects() const {
        return m_objs;
    }

private:
    std::shared_ptr<engine::AssetBundle> m_ab;
    std::map<std::string, std::shared_ptr<const engine::Asset>> m_objs;
};

}  // namespace host
