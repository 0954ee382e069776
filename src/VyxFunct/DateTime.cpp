/*
 * Converts between calendar fields and a date-time number, whose whole part counts days and whose
 * fraction is the time of day, and writes such a number out by a pattern. Encoding and decoding
 * use a pair of inverse day-count functions based on 1970-01-01, shifted by kEpochShift.
 * Formatting decodes the number once, then turns the pattern's tokens into text one after another.
 * The clock functions pass the system's local time through the same encoder.
 */
#include "VyxFunct/DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace rivanome::vyx
{
namespace
{

constexpr std::int64_t kMsPerDay = 86400000;
// Days from 1970-01-01 back to 1899-12-30, the date-time number's day 0.
constexpr std::int64_t kEpochShift = 25569;

bool IsLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Needs m in 1..12, since it indexes the table; EncodeDateTime tests the month before the day for
// this reason.
int DaysInMonth(int y, int m)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Pads but never cuts: 7 at width 2 gives "07", 12 at width 1 stays "12".
std::wstring Padded(int value, int width)
{
    std::wstring digits = std::to_wstring(value);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), L'0');
    return digits;
}

wchar_t AsciiUpper(wchar_t c)
{
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c;
}

bool IsAsciiLetter(wchar_t c)
{
    const wchar_t u = AsciiUpper(c);
    return u >= L'A' && u <= L'Z';
}

// One piece of a date-time pattern: a field letter with its run length, or literal text.
struct TToken
{
    wchar_t Field = 0; // upper-case Y M N D H S Z, or 0 for literal text
    int Count = 0;
    std::wstring Literal;
};

// Splits a pattern the way FormatDateTime reads it. An "m" run right after an hour field means minutes.
std::vector<TToken> Tokenize(std::wstring_view pattern)
{
    std::vector<TToken> tokens;
    // The last letter seen outside quotes, kept as typed rather than as resolved. In "hh:mm mm"
    // the first "mm" follows H and means minutes; it leaves M here, so the second means the month.
    wchar_t lastLetter = 0;
    // Adjacent literal pieces are joined into one token, so a new one starts only after a field.
    auto literal = [&tokens](std::wstring_view text) {
        if (tokens.empty() || tokens.back().Field != 0)
            tokens.push_back({});
        tokens.back().Literal.append(text);
    };
    std::size_t i = 0;
    while (i < pattern.size()) {
        const wchar_t c = pattern[i];
        if (c == L'\'' || c == L'"') {
            const std::size_t end = pattern.find(c, i + 1);
            // A quote that is never closed takes the rest of the pattern as literal text.
            const std::size_t stop = end == std::wstring_view::npos ? pattern.size() : end;
            literal(pattern.substr(i + 1, stop - i - 1));
            i = end == std::wstring_view::npos ? pattern.size() : end + 1;
            continue;
        }
        const wchar_t u = AsciiUpper(c);
        if (u == L'Y' || u == L'M' || u == L'D' || u == L'H' || u == L'N' || u == L'S' || u == L'Z') {
            std::size_t j = i + 1;
            // A run needs the same case throughout: "Mm" makes two fields of one letter each.
            while (j < pattern.size() && pattern[j] == c)
                ++j;
            const int count = static_cast<int>(j - i);
            wchar_t field = u;
            // Three or more letters still mean a month name, even after an hour.
            if (u == L'M' && lastLetter == L'H' && count <= 2)
                field = L'N';
            tokens.push_back({field, count, {}});
            lastLetter = u;
            i = j;
            continue;
        }
        // Another letter breaks the link to the hour, while punctuation and quoted text keep it.
        if (IsAsciiLetter(c))
            lastLetter = u;
        literal(pattern.substr(i, 1));
        ++i;
    }
    return tokens;
}

} // namespace

std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, which puts the leap day at the end of the year; January and
    // February belong to the year before. For 1970-01-01 this gives year 1969, era 4, yoe 369, doy
    // 306 and doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted first to round down and keep
    // yoe in 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& year, int& month, int& day)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days gathered within the era, so that dividing by 365 gives the year of
    // the era.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts from March as 0, so 10 and 11 are January and February, which the next line moves
    // into the following year.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

bool EncodeDateTime(const TLocalTime& parts, TDateTime& result)
{
    // Set before the checks, so a refused date leaves 0 in result.
    result = 0;
    if (parts.Year < 1 || parts.Year > 9999 || parts.Month < 1 || parts.Month > 12 || parts.Day < 1 ||
        parts.Day > DaysInMonth(parts.Year, parts.Month) || parts.Hour < 0 || parts.Hour > 23 || parts.Minute < 0 ||
        parts.Minute > 59 || parts.Second < 0 || parts.Second > 59 || parts.Millisecond < 0 || parts.Millisecond > 999)
        return false;
    const std::int64_t days =
        DaysFromCivil(parts.Year, static_cast<unsigned>(parts.Month), static_cast<unsigned>(parts.Day)) + kEpochShift;
    // At most 86399999 after the checks above, so the fraction stays below 1 and cannot spill into
    // the next day.
    const std::int64_t ms =
        ((static_cast<std::int64_t>(parts.Hour) * 60 + parts.Minute) * 60 + parts.Second) * 1000 + parts.Millisecond;
    const double time = static_cast<double>(ms) / static_cast<double>(kMsPerDay);
    // Before day 0 the number is negative while its fraction still counts forward from midnight.
    result = days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
    return true;
}

TLocalTime DecodeDateTime(TDateTime value)
{
    // A value no calendar holds reads as day 0, a Saturday, so callers can still index the day names.
    TLocalTime parts{1899, 12, 30, 0, 0, 0, 0, 7};
    // The limit also keeps the product below far inside the 64-bit range; NaN and infinity are
    // stopped before the rounding.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
        return parts;
    // Rounding to whole milliseconds before splitting lets a carry reach the day: a value a hair
    // below 1 becomes day 1 at 00:00, not day 0 at 24:00.
    const auto total = static_cast<std::int64_t>(std::llround(value * static_cast<double>(kMsPerDay)));
    // Truncation toward zero: -1.25 is day -1 at 06:00.
    const std::int64_t days = total / kMsPerDay;
    std::int64_t ms = (total < 0 ? -total : total) % kMsPerDay;
    std::int64_t year = 0;
    CivilFromDays(days - kEpochShift, year, parts.Month, parts.Day);
    parts.Year = static_cast<int>(year);
    parts.Millisecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    parts.Second = static_cast<int>(ms % 60);
    ms /= 60;
    parts.Minute = static_cast<int>(ms % 60);
    parts.Hour = static_cast<int>(ms / 60);
    // Day 0 was a Saturday.
    parts.DayOfWeek = static_cast<int>(((days + 6) % 7 + 7) % 7) + 1;
    return parts;
}

const TLocaleDateNames& UserLocaleNames()
{
    // Read on the first call and kept for the life of the process, so a later locale change is not
    // seen. The returned reference stays valid.
    static const TLocaleDateNames names = os::LocaleDateNames();
    return names;
}

std::wstring FormatDateTime(std::wstring_view pattern, TDateTime value, const TLocaleDateNames& names)
{
    // Month comes back in 1..12 and DayOfWeek in 1..7 with Sunday as 1, even for values out of
    // range, so the name lookups below need no check.
    const TLocalTime p = DecodeDateTime(value);
    std::wstring out;
    for (const TToken& token : Tokenize(pattern)) {
        const int n = token.Count;
        switch (token.Field) {
        case 0:
            out += token.Literal;
            break;
        case L'Y':
            // One or two letters give two digits, three or more give at least four: 2025 is "25"
            // or "2025".
            out += n <= 2 ? Padded(p.Year % 100, 2) : Padded(p.Year, 4);
            break;
        case L'M':
            if (n >= 4) {
                out += names.LongMonths[static_cast<std::size_t>(p.Month - 1)];
            } else if (n == 3) {
                out += names.ShortMonths[static_cast<std::size_t>(p.Month - 1)];
            } else {
                out += Padded(p.Month, n);
            }
            break;
        case L'D':
            if (n >= 4) {
                out += names.LongDays[static_cast<std::size_t>(p.DayOfWeek - 1)];
            } else if (n == 3) {
                out += names.ShortDays[static_cast<std::size_t>(p.DayOfWeek - 1)];
            } else {
                out += Padded(p.Day, n);
            }
            break;
        case L'H':
            out += Padded(p.Hour, n >= 2 ? 2 : 1);
            break;
        case L'N':
            out += Padded(p.Minute, n >= 2 ? 2 : 1);
            break;
        case L'S':
            out += Padded(p.Second, n >= 2 ? 2 : 1);
            break;
        case L'Z':
            // The letters set a minimum width, not a precision: 7 ms is "7", "07" or "007", and
            // 123 ms is "123" for any of them.
            out += Padded(p.Millisecond, n >= 3 ? 3 : n);
            break;
        default:
            break;
        }
    }
    return out;
}

TDateTime LocalTimeToDateTime(const TLocalTime& t)
{
    TLocalTime parts = t;
    // A leap second (second 60) is held at 59.
    parts.Second = t.Second > 59 ? 59 : t.Second;
    TDateTime result = 0;
    (void)EncodeDateTime(parts, result);
    // Parts the encoder refuses come back as 0, the value it sets on failure.
    return result;
}

TDateTime NowLocal()
{
    return LocalTimeToDateTime(os::LocalTimeNow());
}

TDateTime UnixMillisecondsToDateTime(std::int64_t milliseconds)
{
    // No time zone is applied, so the result is UTC: 43200000 ms gives 25569.5, noon on
    // 1970-01-01.
    return static_cast<double>(kEpochShift) + static_cast<double>(milliseconds) / static_cast<double>(kMsPerDay);
}

TClockReading SystemClockReading()
{
    TClockReading reading;
    reading.UtcMilliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Local time minus UTC, in days. The two clocks are read one after the other, so the
    // difference is slightly off; rounding to whole minutes removes that. Two hours ahead is about
    // 0.0833 days, which gives 120.
    const TDateTime offset = NowLocal() - UnixMillisecondsToDateTime(reading.UtcMilliseconds);
    reading.LocalOffsetMinutes = static_cast<std::int32_t>(std::llround(offset * 24 * 60));
    return reading;
}

} // namespace rivanome::vyx
