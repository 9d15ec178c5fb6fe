/*
 * Converts between numbers, bytes and text without reporting errors: bad numbers become 0 and bad
 * UTF-8 becomes a replacement character. The public parsers share one template, and the float size
 * text goes through the integer one after saturation.
 */
#include "host/util/_c.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "host/util/Format.h"
#include "host/util/LocalTime.h"

namespace host {
namespace {

std::string_view Trim(std::string_view text) {
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

template <typename T>
T Parse(std::string_view str) {
    str = Trim(str);
    // from_chars does not accept a leading plus, so it is removed here. The second check keeps
    // "+-5" from being read as -5.
    if (!str.empty() && str.front() == '+') {
        str.remove_prefix(1);
        if (!str.empty() && (str.front() == '-' || str.front() == '+')) return 0;
    }
    if (str.empty()) return 0;
    T value = 0;
    const auto [ptr, ec] = std::from_chars(str.data(), str.data() + str.size(), value);
    // The number must fill the whole text: "12a" gives 0, as does a value out of range for T.
    if (ec != std::errc() || ptr != str.data() + str.size()) return 0;
    return value;
}

// Length of a valid UTF-8 sequence starting at `i`, or 0 when it is not valid.
std::size_t Utf8Sequence(const std::vector<std::uint8_t>& b, std::size_t i) {
    const std::uint8_t c = b[i];
    if (c < 0x80) return 1;
    std::size_t length = 0;
    // `min` is the smallest code point that needs this length. The bytes C0 80 decode to 0, below
    // 0x80, and are refused as overlong.
    std::uint32_t min = 0;
    std::uint32_t code = 0;
    if ((c & 0xE0) == 0xC0) {
        length = 2, min = 0x80, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3, min = 0x800, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4, min = 0x10000, code = c & 0x07;
    } else {
        return 0;
    }
    if (i + length > b.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((b[i + k] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (b[i + k] & 0x3F);
    }
    // Besides overlong forms this refuses values above the Unicode limit and the UTF-16
    // surrogates.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::int64_t _c::GetCurrentTime() {
    return LocalTime::Now().MillisSinceYearOne();
}

std::int64_t _c::ToLong(std::string_view str) {
    return Parse<std::int64_t>(str);
}

int _c::ToInt(std::string_view str) {
    return Parse<int>(str);
}

std::vector<std::uint8_t> _c::ToByte(std::string_view content) {
    return {content.begin(), content.end()};
}

std::string _c::ToStr(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = Utf8Sequence(bytes, i);
        if (length == 0) {
            text += "\xEF\xBF\xBD";
            // Only one byte is skipped, so valid text right after a broken sequence survives: E2
            // 82 41 gives two replacement characters and "A".
            ++i;
        } else {
            text.append(reinterpret_cast<const char*>(bytes.data() + i), length);
            i += length;
        }
    }
    return text;
}

std::string _c::ToNetSize(int size) {
    if (size <= 1024) return std::to_string(size) + "B";
    if (size <= 1048576) return Format::Grouped2(size / 1024.0) + "K";
    // The first division is in integers and drops the remainder: 1572864 gives 1536, then "1.50M".
    return Format::Grouped2((size / 1024) / 1024.0) + "M";
}

std::string _c::ToNetSize(float size) {
    // Converting NaN or an out-of-range value to int is undefined, so both are handled before the
    // cast.
    if (std::isnan(size)) return ToNetSize(0);
    const double truncated = std::trunc(static_cast<double>(size));
    // The comparison is made in double, which holds the int limits exactly; float would round the
    // upper one.
    if (truncated >= std::numeric_limits<int>::max()) {
        return ToNetSize(std::numeric_limits<int>::max());
    }
    if (truncated <= std::numeric_limits<int>::min()) {
        return ToNetSize(std::numeric_limits<int>::min());
    }
    return ToNetSize(static_cast<int>(truncated));
}

}  // namespace host
