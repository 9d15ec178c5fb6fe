/*
 * Turns the text of a check list into entries in file order, deriving each entry's stored text and
 * its expected checksum from the same JSON value.
 */
#include "host/upgrade/CheckList.h"

#include <nlohmann/json.hpp>

#include "host/util/_c.h"

namespace host {

std::optional<std::vector<CheckListEntry>> CheckList::Parse(std::string_view text) {
    // With exceptions off, malformed text gives a discarded value, which is no object either.
    const auto list = nlohmann::ordered_json::parse(text, nullptr, false);
    if (!list.is_object()) return std::nullopt;
    std::vector<CheckListEntry> entries;
    entries.reserve(list.size());
    for (const auto& [name, value] : list.items()) {
        CheckListEntry entry;
        entry.name = name;
        // The number 123456 dumps as "123456", so numbers and strings share one conversion.
        entry.value =
            value.is_string()
                ? value.get<std::string>()
                : value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        entry.crc = _c::ToLong(entry.value);
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace host
