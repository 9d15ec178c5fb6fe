/*
 * Keeps hand-driven counts beside a bundle pointer and prints them as one aligned text line.
 * Retain and Release change the name list and the count together, while nothing here unloads the
 * bundle when the count reaches zero; that is left to the caller. The fields are public, so code
 * that edits them directly must keep the two in step.
 */
#include "host/resources/AbObject.h"

#include <algorithm>
#include <exception>

#include <fmt/format.h>

#include "host/logging/_l.h"
#include "host/util/FileUtils.h"

namespace host {
namespace {

// Characters of a UTF-8 text (continuation bytes are not counted).
int CharCount(const std::string& text) {
    return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
        // UTF-8 continuation bytes have the top bits 10, so masking with 0xC0 leaves 0x80 for
        // them. "加载" is six bytes but counts as 2.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace

std::shared_ptr<const engine::Asset> AbObject::Load(const std::string& name) {
    return m_ab ? m_ab->LoadAsset<engine::Asset>(name) : nullptr;
}

void AbObject::Unload() {
    if (!m_ab) return;
    try {
        m_ab->Unload(false);
    } catch (const std::exception& ex) {
        _l::e("unload ab error:{0}:{1}", Name, std::string(ex.what()));
    }
}

void AbObject::AddDependency(const std::string& dependency) {
    IsLoadDependency = true;
    Dependencies.push_back(dependency);
}

void AbObject::Retain(const std::string& referenceName) {
    ReferenceList.push_back(referenceName);
    ++ReferenceCount;
}

void AbObject::Release(const std::string& referenceName) {
    // The same name may be held several times; one call takes out the earliest entry, so each
    // Retain needs its own Release.
    auto it = std::find(ReferenceList.begin(), ReferenceList.end(), referenceName);
    if (it == ReferenceList.end()) {
        _l::Write("Warning", "AbObject",
                  fmt::format("{0} not exists referenceName[{1}]", Name, referenceName));
        // Leaving here keeps the count equal to the list length when the name is unknown.
        return;
    }
    ReferenceList.erase(it);
    --ReferenceCount;
}

std::string AbObject::ToString(int maxLength) const {
    std::string references;
    if (!ReferenceList.empty()) {
        references = "[";
        for (const auto& reference : ReferenceList) {
            references += reference;  // two appends: reference + "," trips GCC 12's -Wrestrict
            references += ',';
        }
        references += "]";
    }
    // With maxLength 10, a name of 4 characters gets 8 spaces; one of 15 would give -3, which is
    // raised to 0 because a string cannot have a negative length.
    const int pad = std::max(0, maxLength - CharCount(Name) + 2);
    return fmt::format("Use:{1}, \tReference:{2}, \tName:{0}, {5}Length:{3}, \t{4} \n", Name,
                       UsedCount, ReferenceCount, FileUtils::ToNetSize(Length), references,
                       std::string(static_cast<std::size_t>(pad), ' '));
}

}  // namespace host
