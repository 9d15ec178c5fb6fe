/*
 * Pins down the exact text and number conversions of the host utilities: base 36, readable sizes,
 * tolerant parsing, UTF-8 bytes, fixed formats, local time and emptiness checks. Most tests feed
 * tables of values at the limits, where rounding, overflow or a change of unit shows. The
 * conversions report bad input through an empty text or a zero and not by throwing, so many cases
 * state which of these comes back. The zone test changes the TZ variable of the whole process and
 * puts it back at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "host/util/Convert36.h"
#include "host/util/Format.h"
#include "host/util/LocalTime.h"
#include "host/util/_c.h"
#include "host/util/_v.h"

namespace {

using host::_c;
using host::_v;
using host::Convert36;
using host::Format;

TEST(Convert36, ConvertsBothWays) {
    // The digits are 0-9 and then a-z: 1295 = 35 * 36 + 35 gives "zz", and 1296 = 36 * 36 needs a
    // third digit. The last entry is the largest 64-bit value.
    const std::pair<std::int64_t, std::string> cases[] = {
        {1, "1"},     {35, "z"},     {36, "10"},
        {1295, "zz"}, {1296, "100"}, {9223372036854775807LL, "1y2p0ij32e8e7"}};
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(Convert36::IntToi36(value), text);
        EXPECT_EQ(Convert36::i36ToInt(text), std::to_string(value));
    }
    // Zero and negative numbers have no text form here, so zero does not survive the way there and
    // back: it becomes "", and "" reads as "0".
    EXPECT_EQ(Convert36::IntToi36(std::int64_t{0}), "");
    EXPECT_EQ(Convert36::IntToi36(std::int64_t{-1}), "");
    // The text overload reads a decimal number first: "36" is thirty-six, which is "10" in base
    // 36.
    EXPECT_EQ(Convert36::IntToi36(std::string_view("36")), "10");
    EXPECT_EQ(Convert36::IntToi36(std::string_view("-5")), "");
    EXPECT_EQ(Convert36::i36ToInt(""), "0");
    EXPECT_EQ(Convert36::i36ToInt("0010"), "36");
}

TEST(Convert36, RefusesWhatIsNotANumber) {
    EXPECT_EQ(Convert36::IntToi36(std::string_view("12x")), "");
    EXPECT_EQ(Convert36::IntToi36(std::string_view("")), "");
    EXPECT_EQ(Convert36::i36ToInt("Z"), "");  // upper case is not a digit
    EXPECT_EQ(Convert36::i36ToInt("a-b"), "");
    // One more than the largest 64-bit value, whose text ends in 7. The overflow is refused and
    // does not wrap.
    EXPECT_EQ(Convert36::i36ToInt("1y2p0ij32e8e8"), "");  // beyond 64 bits
    EXPECT_EQ(Convert36::_Base64Code().at("z"), 35);
    EXPECT_EQ(Convert36::Base64Code().at(10), "a");
}

TEST(ConvertC, NetSizeHasItsOwnBoundariesAndGrouping) {
    // The larger unit starts one past the power of 1024: 1024 still counts as bytes and 1048576 as
    // K, which is why "1,024.00K" needs a thousands separator. FileUtils::ToNetSize switches at
    // the power itself.
    const std::pair<int, std::string> cases[] = {
        {0, "0B"},          {1024, "1024B"},          {1025, "1.00K"},
        {1536, "1.50K"},    {1048576, "1,024.00K"},   {1048577, "1.00M"},
        {5 << 20, "5.00M"}, {2147483647, "2,048.00M"}};
    for (const auto& [size, text] : cases)
        EXPECT_EQ(_c::ToNetSize(size), text) << size;
    EXPECT_EQ(_c::ToNetSize(1536.9f), "1.50K");
    // A fraction is cut toward zero: -3.7 becomes -3, not -4.
    EXPECT_EQ(_c::ToNetSize(-3.7f), "-3B");
}

TEST(ConvertC, TolerantParsers) {
    EXPECT_EQ(_c::ToInt(7), 7);
    EXPECT_EQ(_c::ToInt("7"), 7);
    EXPECT_EQ(_c::ToInt(" -12 "), -12);
    EXPECT_EQ(_c::ToInt("+3"), 3);
    // Text that isn't a number as a whole gives 0; the leading 7 is not used. A caller can't tell
    // this from a real 0.
    EXPECT_EQ(_c::ToInt("7x"), 0);
    // One past the largest int gives 0 instead of wrapping to a negative number.
    EXPECT_EQ(_c::ToInt("2147483648"), 0);
    EXPECT_EQ(_c::ToInt(static_cast<const char*>(nullptr)), 0);
    // The wide overload checks the range as well; a plain narrowing cast would give 705032704.
    EXPECT_EQ(_c::ToInt(std::int64_t{5000000000}), 0);
    EXPECT_EQ(_c::ToLong("5000000000"), 5000000000LL);
    EXPECT_EQ(_c::ToLong("1.5"), 0);
    EXPECT_EQ(_c::ToLong(""), 0);
    EXPECT_EQ(_c::ToLong(static_cast<const char*>(nullptr)), 0);
}

TEST(ConvertC, BytesAndTexts) {
    EXPECT_TRUE(_c::ToByte("").empty());
    EXPECT_TRUE(_c::ToByte(static_cast<const char*>(nullptr)).empty());
    EXPECT_EQ(_c::ToByte("中").size(), 3u);
    EXPECT_EQ(_c::ToStr(_c::ToByte("中文")), "中文");
    EXPECT_EQ(_c::ToStr(std::vector<std::uint8_t>{}), "");
    // The byte 0xFF can't occur in UTF-8 and is replaced by U+FFFD, the bytes EF BF BD. The
    // expected literal is split because a "b" right after \xBD would be read as another hex digit.
    EXPECT_EQ(_c::ToStr(std::vector<std::uint8_t>{'a', 0xFF, 'b'}),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(_c::ToStr(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(_c::ToStr(42), "42");
}

TEST(ConvertC, CurrentTimeCountsFromYearOne) {
    // 2001-01-01 00:00 UTC is 63113904000000 ms after 0001-01-01 00:00.
    host::LocalTime t = host::LocalTime::FromUnixMillis(978307200000LL);
    // With the zone offset zeroed the expected value is the same on each machine: 62135596800000
    // ms up to 1970 plus 978307200000 after it.
    t.utcOffsetSeconds = 0;
    EXPECT_EQ(t.MillisSinceYearOne(), 63113904000000LL);
    const std::int64_t a = _c::GetCurrentTime();
    const std::int64_t b = _c::GetCurrentTime();
    // Two calls may fall into the same millisecond, so equal values are allowed.
    EXPECT_GE(b, a);
    EXPECT_GT(a, 63113904000000LL);
}

// The zone pin names the default zone only when TZ is unset (a zone the user chose stays) and
// local times read the same before and after it.
TEST(LocalTimeZone, PinKeepsTheZoneAndAnyTzThatIsSet) {
    const char* saved = std::getenv("TZ");
    // The value is copied because the pointer from getenv may stop being valid once the variable
    // changes. The flag below tells an unset TZ from an empty one.
    const std::string before = saved ? saved : "";
    const bool hadTz = saved != nullptr;

    setenv("TZ", "UTC0", 1);
    host::LocalTime::PinDefaultZone();
    EXPECT_STREQ(std::getenv("TZ"), "UTC0");

    unsetenv("TZ");
    // Makes the C library drop the zone it took from the old TZ before the unpinned reading.
    tzset();
    constexpr std::int64_t kMoment = 1'700'000'000'123LL;
    const host::LocalTime unpinned = host::LocalTime::FromUnixMillis(kMoment);
    host::LocalTime::PinDefaultZone();
    ASSERT_NE(std::getenv("TZ"), nullptr);
    EXPECT_STREQ(std::getenv("TZ"), ":/etc/localtime");
    const host::LocalTime pinned = host::LocalTime::FromUnixMillis(kMoment);
    EXPECT_EQ(pinned.hour, unpinned.hour);
    EXPECT_EQ(pinned.day, unpinned.day);
    EXPECT_EQ(pinned.utcOffsetSeconds, unpinned.utcOffsetSeconds);

    // The environment belongs to the whole process, so later tests depend on this; tzset then
    // makes the C library take the restored zone.
    if (hadTz) {
        setenv("TZ", before.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST(Format, OneHelperPerFormat) {
    EXPECT_EQ(Format::Fixed2(1.5), "1.50");
    // 0.125 is exact in binary and so a true tie, which rounding to even would turn into "0.12".
    // The same holds for -0.0625 with three decimals.
    EXPECT_EQ(Format::Fixed2(0.125), "0.13");  // ties round away from zero
    EXPECT_EQ(Format::Fixed2(1023.999), "1024.00");
    EXPECT_EQ(Format::Fixed3(1.5), "1.500");
    EXPECT_EQ(Format::Fixed3(-0.0625), "-0.063");
    EXPECT_EQ(Format::Grouped2(1234567.891), "1,234,567.89");
    EXPECT_EQ(Format::Grouped2(-1024), "-1,024.00");
    EXPECT_EQ(Format::Grouped2(999.5), "999.50");
    EXPECT_EQ(Format::Hex2(10), "0a");
    EXPECT_EQ(Format::Hex2(255), "ff");
    host::LocalTime t;
    t.year = 2019, t.month = 8, t.day = 2, t.hour = 3, t.minute = 4, t.second = 5;
    t.millisecond = 6;
    EXPECT_EQ(Format::TimeOfDayMillis(t), "03:04:05.006");
    EXPECT_EQ(Format::DateTime(t), "2019-08-02 03:04:05");
    // 3:04:05.006 is 184 minutes, then 11045 seconds, then 11045006 milliseconds.
    EXPECT_EQ(t.MillisOfDay(), ((3 * 60 + 4) * 60 + 5) * 1000 + 6);
}

TEST(Validate, NullAndEmptiness) {
    const std::string* none = nullptr;
    const std::string empty;
    const std::string text = "x";
    EXPECT_TRUE(_v::isNull(none));
    EXPECT_TRUE(_v::isNotNull(&text));
    EXPECT_TRUE(_v::isNull(std::shared_ptr<int>()));
    // For a pointer, being not empty takes both a target and content, so null and an empty string
    // fail alike.
    EXPECT_FALSE(_v::isNotEmpty(none));
    EXPECT_FALSE(_v::isNotEmpty(&empty));
    EXPECT_TRUE(_v::isNotEmpty(&text));
    EXPECT_TRUE(_v::isEmpty(""));
    EXPECT_TRUE(_v::isEmpty(std::vector<int>{}));
    // The number of elements counts, not their value: one zero is content, and so is a shared
    // pointer to 0.
    EXPECT_TRUE(_v::isNotEmpty(std::vector<int>{0}));
    EXPECT_TRUE(_v::isNotEmpty(std::make_shared<int>(0)));
}

}  // namespace
