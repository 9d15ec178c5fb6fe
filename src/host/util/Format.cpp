#include "host/util/Format.h"

#include <cmath>

#include <fmt/format.h>

namespace host {
namespace {

// Fixed-point text with `decimals` digits after the point. Ties of the decimal value round away
// from zero, the way the custom formats "0.00" and "0.000" do (fmt alone would round half to
// even on an exact binary tie such as 0.125).
std::string Fixed(double value, int decimals) {
    if (!std::isfinite(value)) return fmt::format("{}", value);
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    const double rounded = std::round(scaled);  // half away from zero
    // Only use the rounded value when the product is exact enough to tell a tie.
    if (std::fabs(scaled) < 1e15 && std::fabs(scaled - std::trunc(scaled)) == 0.5) {
        return fmt::format("{:.{}f}", rounded / scale, decimals);
    }
    return fmt::format("{:.{}f}", value, decimals);
}

}  // namespace

std::string Format::Fixed2(double value) {
    return Fixed(value, 2);
}

std::string Format::Fixed3(double value) {
    return Fixed(value, 3);
}

std::string Format::Grouped2(double value) {
    std::string plain = Fixed(value, 2);
    const bool negative = !plain.empty() && plain[0] == '-';
    const std::size_t start = negative ? 1 : 0;
    const std::size_t point = plain.find('.');
    const std::size_t intEnd = point == std::string::npos ? plain.size() : point;
    std::string grouped = plain.substr(0, start);
    const std::string digits = plain.substr(start, intEnd - start);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    grouped += plain.substr(intEnd);
    return grouped;
}

std::string Format::Hex2(std::uint8_t value) {
    return fmt::format("{:02x}", value);
}

std::string Format::HexLower(const std::uint8_t* data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(size * 2, '0');
    for (std::size_t i = 0; i < size; ++i) {
        text[2 * i] = kDigits[data[i] >> 4];
        text[2 * i + 1] = kDigits[data[i] & 0x0f];
    }
    return text;
}

std::string Format::TimeOfDayMillis(const LocalTime& time) {
    return fmt::format("{:02}:{:02}:{:02}.{:03}", time.hour, time.minute, time.second,
                       time.millisecond);
}

std::string Format::DateTime(const LocalTime& time) {
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", time.year, time.month, time.day,
                       time.hour, time.minute, time.second);
}

}  // namespace host
