#include "VyxFunct/DateTime.h"

#include <cmath>
#include <ctime>
#include <gtest/gtest.h>

namespace rivanome::vyx
{
namespace
{

TLocaleNames EnglishNames(std::wstring_view date = L"dd/mm/yyyy", std::wstring_view time = L"hh:nn:ss")
{
    TLocaleNames names;
    names.ShortDateFormat = date;
    names.LongTimeFormat = time;
    return names;
}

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
        TDateTimeParts parts;
        double number;
        int dayOfWeek;
    };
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
        const TDateTimeParts back = DecodeDateTime(c.number);
        EXPECT_EQ(back.Year, c.parts.Year);
        EXPECT_EQ(back.Month, c.parts.Month);
        EXPECT_EQ(back.Day, c.parts.Day);
        EXPECT_EQ(back.Hour, c.parts.Hour);
        EXPECT_EQ(back.Minute, c.parts.Minute);
        EXPECT_EQ(back.Second, c.parts.Second);
        EXPECT_EQ(back.Millisecond, c.parts.Millisecond);
        EXPECT_EQ(back.DayOfWeek, c.dayOfWeek);
    }
}

TEST(DateTimeTest, Encode_OutOfRangeParts_FailsWithZero)
{
    const TDateTimeParts bad[] = {
        {2023, 2, 29, 0, 0, 0, 0, 0}, {1900, 2, 29, 0, 0, 0, 0, 0}, {2024, 13, 1, 0, 0, 0, 0, 0},
        {2024, 4, 31, 0, 0, 0, 0, 0}, {0, 1, 1, 0, 0, 0, 0, 0},     {10000, 1, 1, 0, 0, 0, 0, 0},
        {2024, 1, 1, 24, 0, 0, 0, 0}, {2024, 1, 1, 0, 60, 0, 0, 0}, {2024, 1, 1, 0, 0, 0, 1000, 0},
    };
    for (const TDateTimeParts& parts : bad) {
        SCOPED_TRACE(std::to_string(parts.Year) + "-" + std::to_string(parts.Month) + "-" + std::to_string(parts.Day));
        TDateTime value = 5;
        EXPECT_FALSE(EncodeDateTime(parts, value));
        EXPECT_EQ(value, 0.0);
    }
}

TEST(DateTimeTest, Decode_RoundsToTheMillisecondAcrossMidnight)
{
    const TDateTimeParts p = DecodeDateTime(1.0 - 1e-10);
    EXPECT_EQ(p.Day, 31);
    EXPECT_EQ(p.Hour, 0);
    EXPECT_EQ(p.Millisecond, 0);
}

TEST(DateTimeTest, FormatDateTime_ValueOutOfRangeGivesDayZeroNotACrash)
{
    const TLocaleNames names = EnglishNames();
    for (const TDateTime value : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e10}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(FormatDateTime(L"dddd ddd dd/mm/yyyy", value, names), L"Saturday Sat 30/12/1899");
    }
}

TEST(DateTimeTest, FormatDateTime_PatternLetters)
{
    const TLocaleNames names = EnglishNames();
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

TEST(DateTimeTest, DateTimeToText_RoundTripsToTheSecondUnderSeveralLayouts)
{
    struct Layout
    {
        const wchar_t* date;
        const wchar_t* time;
    };
    const Layout layouts[] = {
        {L"dd/mm/yyyy", L"hh:nn:ss"}, {L"mm/dd/yyyy", L"hh:nn:ss"},  {L"yyyy-mm-dd", L"hh.nn.ss"},
        {L"d.m.yyyy", L"h:nn:ss"},    {L"dd mmm yyyy", L"hh:nn:ss"}, {L"dddd d mmmm yyyy", L"\"h\"hh nn ss"},
    };
    const TDateTime values[] = {Make(2024, 3, 5, 14, 7, 9, 450), Make(1999, 12, 31, 23, 59, 59), Make(2024, 1, 2),
                                Make(1850, 6, 7, 1, 2, 3), Make(2031, 11, 30, 0, 0, 1)};
    for (const Layout& layout : layouts) {
        const TLocaleNames names = EnglishNames(layout.date, layout.time);
        for (const TDateTime value : values) {
            const std::wstring text = DateTimeToText(value, names);
            SCOPED_TRACE(::testing::PrintToString(text));
            TDateTime back = -1;
            ASSERT_TRUE(TextToDateTime(text, back, names));
            EXPECT_EQ(FormatDateTime(L"yyyymmddhhnnss", back, names), FormatDateTime(L"yyyymmddhhnnss", value, names));
        }
    }
}

TEST(DateTimeTest, DateTimeToText_LeavesMidnightOut)
{
    const TLocaleNames names = EnglishNames();
    EXPECT_EQ(DateTimeToText(Make(2024, 3, 5), names), L"05/03/2024");
    EXPECT_EQ(DateTimeToText(Make(2024, 3, 5, 0, 0, 0, 500), names), L"05/03/2024");
    EXPECT_EQ(DateTimeToText(Make(2024, 3, 5, 0, 0, 1), names), L"05/03/2024 00:00:01");
}

TEST(DateTimeTest, TextToDateTime_RejectsWhatDoesNotRead)
{
    const TLocaleNames names = EnglishNames();
    const wchar_t* bad[] = {
        L"",           L"   ",   L"NULL",         L"31/02/2024", L"05/03/2024 25:00:00", L"05/03/2024 12:00:00 x",
        L"05-03-2024", L"05/03", L"05/03/2024 12"};
    for (const wchar_t* text : bad) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(text)));
        TDateTime value = 7;
        EXPECT_FALSE(TextToDateTime(text, value, names));
        EXPECT_EQ(value, 0.0);
    }
    TDateTime value = 0;
    ASSERT_TRUE(TextToDateTime(L"  5/3/24  ", value, names));
    EXPECT_EQ(FormatDateTime(L"yyyy-mm-dd", value, names), L"2024-03-05");
}

TEST(DateTimeTest, UserLocale_DefaultTextRoundTrips)
{
    const TDateTime value = Make(2024, 3, 5, 14, 7, 9);
    TDateTime back = 0;
    ASSERT_TRUE(TextToDateTime(DateTimeToText(value), back)) << ::testing::PrintToString(DateTimeToText(value));
    EXPECT_EQ(std::llround(back * 86400), std::llround(value * 86400));
    for (const auto& name : UserLocaleNames().LongMonths)
        EXPECT_FALSE(name.empty());
}

TEST(DateTimeTest, NowLocal_IsTheLocalClock)
{
    const std::time_t now = std::time(nullptr);
    const std::tm* parts = std::localtime(&now);
    ASSERT_NE(parts, nullptr);
    const std::tm local = *parts;
    const TDateTime expected =
        Make(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    EXPECT_NEAR(NowLocal(), expected, 3.0 / 86400.0);
}

} // namespace
} // namespace rivanome::vyx
