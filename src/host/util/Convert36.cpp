/*
 * Converts between 64-bit integers and lower-case base-36 text. Both directions work digit by
 * digit from the least significant end, and refused input is logged and answered with an empty
 * text.
 */
#include "host/util/Convert36.h"

#include <charconv>
#include <limits>

#include "host/logging/_l.h"

namespace host {
namespace {

constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// Returns -1 for anything outside the alphabet, upper-case letters included.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return -1;
}

}  // namespace

// The table is built on the first call and shared by later ones.
const std::map<int, std::string>& Convert36::Base64Code() {
    static const std::map<int, std::string> table = [] {
        std::map<int, std::string> digits;
        for (int i = 0; i < 36; ++i)
            digits[i] = std::string(1, kDigits[i]);
        return digits;
    }();
    return table;
}

std::map<std::string, int> Convert36::_Base64Code() {
    std::map<std::string, int> reverse;
    for (const auto& [value, digit] : Base64Code())
        reverse[digit] = value;
    return reverse;
}

// Each remainder is put in front: 71 gives "z" (35), then 71 / 36 = 1 gives "1z". Zero and
// negatives skip the loop.
std::string Convert36::IntToi36(std::int64_t xx) {
    std::string text;
    while (xx > 0) {
        text.insert(text.begin(), kDigits[xx % 36]);
        xx /= 36;
    }
    return text;
}

std::string Convert36::IntToi36(std::string_view xx) {
    std::int64_t value = 0;
    const char* begin = xx.data();
    const char* end = xx.data() + xx.size();
    // std::from_chars accepts a minus sign but no plus sign, so one plus is skipped here.
    if (begin != end && *begin == '+') ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // The `ptr != end` test refuses trailing characters, such as in "12x".
    if (ec != std::errc() || ptr != end || begin == end) {
        _l::e("Convert36.IntToi36: not a decimal number:{0}", std::string(xx));
        return "";
    }
    return IntToi36(value);
}

std::string Convert36::i36ToInt(std::string_view xx) {
    // Exact integer arithmetic; the values that fit 64 bits equal those of a power computed in
    // floating point, and larger ones are refused instead of overflowing.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t sum = 0;
    std::int64_t power = 1;
    // An overflowing power is only noted, because leading zeros beyond that position are still
    // valid; a non-zero digit there is refused.
    bool powerOverflow = false;
    for (std::size_t i = 0; i < xx.size(); ++i) {
        const char c = xx[xx.size() - 1 - i];
        const int digit = DigitValue(c);
        if (digit < 0) {
            _l::e("Convert36.i36ToInt: not a base-36 digit:{0}", std::string(1, c));
            return "";
        }
        if (digit > 0) {
            // Dividing before multiplying keeps the test itself from overflowing. At the 13th
            // digit from the right the power is 36^12, about 4.74e18: a 1 can still fit, a 2
            // cannot.
            if (powerOverflow || power > kMax / digit || sum > kMax - power * digit) {
                _l::e("Convert36.i36ToInt: value too large:{0}", std::string(xx));
                return "";
            }
            sum += power * digit;
        }
        if (!powerOverflow && power > kMax / 36) {
            powerOverflow = true;
        } else if (!powerOverflow) {
            power *= 36;
        }
    }
    return std::to_string(sum);
}

}  // namespace host
