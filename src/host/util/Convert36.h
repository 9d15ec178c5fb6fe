#pragma once
// Base-36 numbers with the digits "0"-"9" and "a"-"z" (lower case only).
//
// Stateless apart from the read-only digit table; safe to call from any thread.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace host {

class Convert36 {
public:
    // Digit value to digit text.
    static const std::map<int, std::string>& Base64Code();
    // Digit text to value, built anew on every call.
    static std::map<std::string, int> _Base64Code();

    // Base-36 text, most significant digit first, no leading zeros; "" for 0 and negatives.
    static std::string IntToi36(std::int64_t xx);
    // Parses `xx` as a signed 64-bit decimal number and converts it; "" (and an error log) when
    // the text is not such a number.
    static std::string IntToi36(std::string_view xx);
    // The value of the base-36 text as decimal text; "0" for the empty text. "" (and an error
    // log) for a character outside the alphabet or a value beyond 64 bits.
    static std::string i36ToInt(std::string_view xx);
};

}  // namespace host
