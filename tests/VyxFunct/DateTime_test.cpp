/*
 * Checks the conversion between calendar parts, day-count numbers and text against values worked
 * out beforehand. Tables of cases run in loops that name the row through SCOPED_TRACE, so a
 * failure tells which one broke. Encoding and decoding share the same rows, and Make then builds
 * the dates that the pattern and clock tests need. The expected texts use the English names of a
 * default TLocaleDateNames, which keeps them independent of the user's locale.
 */
#include "VyxFunct/DateTime.h"

#include <cmath>
#include <ctime>
#include <gtest/gtest.h>

namespace rivanome::vyx
{
namespace
{

// A date that cannot be encoded is reported, but the caller still goes on with the value;
// ASSERT_TRUE would not compile here, as it needs a function returning void.
TDateTime Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    TDateTime value = 0;
    EXPECT_TRUE(EncodeDateTime({y, mo, d, h, mi, s, ms, 0}, value)) << y << "-" << mo << "-" << d;
    return value;
}

TEST(DateTimeTest, EncodeAndDecode_KnownNumbers)
{
    struct Case
    {
        const char* what;
        TLocalTime parts;
        double number;
        int dayOfWeek;
    };
    // Whole days count from 30 December 1899 and the fraction is the time of day, counted forward
    // for negative numbers too: -1.25 is day -1 plus 0.25, so 29 December at 06:00. In the last
    // row 14:07:09.045 is 50400 + 420 + 9.045 = 50829.045 seconds out of 86400.
    const Case cases[] = {
        {"day 0", {1899, 12, 30, 0, 0, 0, 0, 0}, 0.0, 7},
        {"the no-date value 2.75", {1900, 1, 1, 18, 0, 0, 0, 0}, 2.75, 2},
        {"Unix epoch", {1970, 1, 1, 0, 0, 0, 0, 0}, 25569.0, 5},
        {"before day 0: fraction counts forward", {1899, 12, 29, 6, 0, 0, 0, 0}, -1.25, 6},
        {"first year", {1, 1, 1, 0, 0, 0, 0, 0}, -693593.0, 2},
        {"last day", {9999, 12, 31, 12, 0, 0, 0, 0}, 2958465.5, 6},
        {"leap day", {2024, 2, 29, 0, 0, 0, 0, 0}, 45351.0, 5},
        {"a Tuesday with milliseconds", {2024, 3, 5, 14, 7, 9, 45, 0}, 45356.0 + 50829.045 / 86400.0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDateTime value = -1;
        ASSERT_TRUE(EncodeDateTime(c.parts, value));
        EXPECT_NEAR(value, c.number, 1e-9);
        // Decoding starts from the expected number, not from the encoded one, so an error in one
        // direction cannot cancel its opposite in the other.
        const TLocalTime back = DecodeDateTime(c.number);
        EXPECT_EQ(back.Year, c.parts.Year);
        EXPECT_EQ(back.Month, c.parts.Month);
        EXPECT_EQ(back.Day, c.parts.Day);
        EXPECT_EQ(back.Hour, c.parts.Hour);
        EXPECT_EQ(back.Minute, c.parts.Minute);
        EXPECT_EQ(back.Second, c.parts.Second);
        EXPECT_EQ(back.Millisecond, c.parts.Millisecond);
        // The weekday comes from decoding alone, since the parts above hold 0 there. Saturday 30
        // December 1899 gives 7 and Monday 1 January 1900 gives 2, so the week starts with Sunday
        // as 1.
        EXPECT_EQ(back.DayOfWeek, c.dayOfWeek);
    }
}

TEST(DateTimeTest, Encode_OutOfRangeParts_FailsWithZero)
{
    // 1900 is no leap year, being divisible by 100 but not by 400; the other rows step just past a
    // limit, such as hour 24 or millisecond 1000.
    const TLocalTime bad[] = {
        {2023, 2, 29, 0, 0, 0, 0, 0}, {1900, 2, 29, 0, 0, 0, 0, 0}, {2024, 13, 1, 0, 0, 0, 0, 0},
        {2024, 4, 31, 0, 0, 0, 0, 0}, {0, 1, 1, 0, 0, 0, 0, 0},     {10000, 1, 1, 0, 0, 0, 0, 0},
        {2024, 1, 1, 24, 0, 0, 0, 0}, {2024, 1, 1, 0, 60, 0, 0, 0}, {2024, 1, 1, 0, 0, 0, 1000, 0},
    };
    for (const TLocalTime& parts : bad) {
        SCOPED_TRACE(std::to_string(parts.Year) + "-" + std::to_string(parts.Month) + "-" + std::to_string(parts.Day));
        // Starts from 5 so that the zero checked below must have been written by the failed call.
        TDateTime value = 5;
        EXPECT_FALSE(EncodeDateTime(parts, value));
        EXPECT_EQ(value, 0.0);
    }
}

TEST(DateTimeTest, Decode_RoundsToTheMillisecondAcrossMidnight)
{
    // 1e-10 of a day is 8.64 microseconds, less than half a millisecond, so rounding gives
    // midnight and the carry has to reach the day: 31 December, not 30.
    const TLocalTime p = DecodeDateTime(1.0 - 1e-10);
    EXPECT_EQ(p.Day, 31);
    EXPECT_EQ(p.Hour, 0);
    EXPECT_EQ(p.Millisecond, 0);
}

TEST(DateTimeTest, UnixMilliseconds_KeepEveryMillisecond)
{
    const TLocaleDateNames names; // English
    const auto text = [&names](std::int64_t ms) {
        return FormatDateTime(L"yyyy-mm-dd hh:nn:ss.zzz", UnixMillisecondsToDateTime(ms), names);
    };
    EXPECT_EQ(text(0), L"1970-01-01 00:00:00.000");
    EXPECT_EQ(text(86399999), L"1970-01-01 23:59:59.999");
    EXPECT_EQ(text(1797500000123), L"2026-12-17 09:33:20.123");
    EXPECT_EQ(text(-1), L"1969-12-31 23:59:59.999");
}

TEST(DateTimeTest, FormatDateTime_ValueOutOfRangeGivesDayZeroNotACrash)
{
    const TLocaleDateNames names; // English
    // NaN, both infinities and a number far past year 9999 fall back to day 0, which was a
    // Saturday.
    for (const TDateTime value : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e10}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(FormatDateTime(L"dddd ddd dd/mm/yyyy", value, names), L"Saturday Sat 30/12/1899");
    }
}

TEST(DateTimeTest, FormatDateTime_PatternLetters)
{
    const TLocaleDateNames names; // English
    const TDateTime at = Make(2024, 3, 5, 14, 7, 9, 45);
    struct Case
    {
        const wchar_t* pattern;
        TDateTime value;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"yyyy", at, L"2024"},
        {L"yy", at, L"24"},
        {L"mm", at, L"03"},
        {L"m", at, L"3"},
        {L"mmm", at, L"Mar"},
        {L"mmmm", at, L"March"},
        {L"dd", at, L"05"},
        {L"d", at, L"5"},
        {L"ddd", at, L"Tue"},
        {L"dddd", at, L"Tuesday"},
        {L"hh", at, L"14"},
        {L"h", Make(2024, 3, 5, 9), L"9"},
        {L"nn", at, L"07"},
        {L"ss", at, L"09"},
        {L"zz", at, L"45"},
        {L"zz", Make(2024, 3, 5, 0, 0, 0, 5), L"05"},
        {L"zz", Make(2024, 3, 5, 0, 0, 0, 123), L"123"},
        {L"zzz", Make(2024, 3, 5, 0, 0, 0, 5), L"005"},
        {L"z", Make(2024, 3, 5, 0, 0, 0, 5), L"5"},
        {L"yyyymmdd", at, L"20240305"},
        {L"YYYY-MM-DD", at, L"2024-03-05"},
        {L"hh:mm", at, L"14:07"}, // right after an hour, m is the minute
        {L"mm hh", at, L"03 14"}, // a lone mm is always the month
        {L"yyyy'-'mm'-'dd hh':'nn':'ss", at, L"2024-03-05 14:07:09"},
        {L"\"day\" d 'of' mmmm", at, L"day 5 of March"},
        {L"dd 'open", at, L"05 open"},
        {L"yy", Make(2005, 1, 1), L"05"},
        {L"yyyy", Make(33, 1, 1), L"0033"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.pattern)));
        EXPECT_EQ(FormatDateTime(c.pattern, c.value, names), c.expected);
    }
}

TEST(DateTimeTest, UserLocaleNames_AreFilled)
{
    for (const auto& name : UserLocaleNames().LongMonths)
        EXPECT_FALSE(name.empty());
}

TEST(DateTimeTest, NowLocal_IsTheLocalClock)
{
    const std::time_t now = std::time(nullptr);
    const std::tm* parts = std::localtime(&now);
    ASSERT_NE(parts, nullptr);
    // Copied at once, because localtime returns a pointer to storage that a later call may
    // overwrite.
    const std::tm local = *parts;
    const TDateTime expected =
        Make(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    // Three seconds of tolerance cover the whole-second reading above and the time that passes
    // between the two clock readings.
    EXPECT_NEAR(NowLocal(), expected, 3.0 / 86400.0);
}

} // namespace
} // namespace rivanome::vyx
