#pragma once
// `_c`: tolerant conversions, the local millisecond clock and size texts.
//
// The parsers never fail: text that is not a number gives 0. Texts are UTF-8 byte strings.
// Stateless; safe to call from any thread.

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class _c {
public:
    // Local date and time as milliseconds since 0001-01-01 00:00; only differences of two
    // values mean something.
    static std::int64_t GetCurrentTime();

    // Signed 64-bit decimal parse (surrounding white space and a leading sign allowed); 0 when
    // the text is not a number in range, or is null.
    static std::int64_t ToLong(std::string_view str);
    static std::int64_t ToLong(const char* str) { return str ? ToLong(std::string_view(str)) : 0; }
    static std::int64_t ToLong(const std::string& str) { return ToLong(std::string_view(str)); }
    template <std::integral T>
    static std::int64_t ToLong(T value) {
        return ToLong(std::string_view(std::to_string(value)));
    }

    // Signed 32-bit decimal parse; 0 when the text is not a number in range.
    static int ToInt(std::string_view str);
    static int ToInt(const char* str) { return str ? ToInt(std::string_view(str)) : 0; }
    static int ToInt(const std::string& str) { return ToInt(std::string_view(str)); }
    // A 32-bit integer gives its value; other integers go through their text form.
    static int ToInt(int value) { return value; }
    template <std::integral T>
    static int ToInt(T value) {
        return ToInt(std::string_view(std::to_string(value)));
    }

    // The text's bytes; empty for "" (and for null).
    static std::vector<std::uint8_t> ToByte(std::string_view content);
    static std::vector<std::uint8_t> ToByte(const char* content) {
        return content ? ToByte(std::string_view(content)) : std::vector<std::uint8_t>{};
    }
    // The bytes as text; "" for an empty array. Invalid UTF-8 sequences become U+FFFD.
    static std::string ToStr(const std::vector<std::uint8_t>& bytes);
    // "" for null; the text itself otherwise.
    static std::string ToStr(const char* obj) { return obj ? std::string(obj) : std::string(); }
    static std::string ToStr(const std::string& obj) { return obj; }
    template <typename T>
    requires std::integral<T> || std::floating_point<T>
    static std::string ToStr(T obj) { return std::to_string(obj); }

    // Up to 1024 bytes "{0}B" (1024 -> "1024B"); up to 1048576 "{0:N2}K"; above that
    // "{0:N2}M" of (size / 1024 in whole numbers) / 1024. N2 has two decimals and commas
    // between groups of three digits (1048576 -> "1,024.00K").
    static std::string ToNetSize(int size);
    // ToNetSize of `size` truncated toward zero (saturated to the 32-bit range).
    static std::string ToNetSize(float size);
};

}  // namespace host
