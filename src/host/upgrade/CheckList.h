#pragma once
// CheckList: the one-shot check list "db_crc.txt" that arrives with downloaded content.
//
//   {"data/f1.txt": 123456, "script/main.ab": "7890", ...}
//
// Each key is a file path relative to the writable data folder, each value its expected CRC-32
// (a number, or a string of decimal digits; converted with _c::ToLong from its text, so "0123"
// expects 123 and a value that is no number expects 0). Entries keep the file's order.
//
// Stateless; safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct CheckListEntry {
    std::string name;   // the key, as written
    std::string value;  // the value's text (a string's contents, or the JSON of anything else)
    std::int64_t crc = 0;
};

class CheckList {
public:
    // The entries in order; nothing when the text is not a JSON object.
    static std::optional<std::vector<CheckListEntry>> Parse(std::string_view text);
};

}  // namespace host
