#pragma once
// One helper per number and time format that the host writes. Each name says the format it
// stands for; the decimal point is always a full stop, whatever the process locale.
//
// Stateless; safe to call from any thread.

#include <cstdint>
#include <string>

#include "host/util/LocalTime.h"

namespace host {

class Format {
public:
    // "0.00": two decimals, no group separators (1536 / 1024.0 -> "1.50").
    static std::string Fixed2(double value);
    // "0.000": three decimals (1.5 -> "1.500").
    static std::string Fixed3(double value);
    // "N2": two decimals with a comma between groups of three digits (1024 -> "1,024.00").
    static std::string Grouped2(double value);
    // "x2": a byte as two lower-case hexadecimal digits (10 -> "0a").
    static std::string Hex2(std::uint8_t value);
    // Bytes as lower-case hexadecimal text, two digits per byte in byte order.
    static std::string HexLower(const std::uint8_t* data, std::size_t size);
    // "HH:mm:ss.fff": time of day with milliseconds.
    static std::string TimeOfDayMillis(const LocalTime& time);
    // "yyyy-MM-dd HH:mm:ss".
    static std::string DateTime(const LocalTime& time);
};

}  // namespace host
