#ifndef RIVANOME_VYXFUNCT_DATETIME_H
#define RIVANOME_VYXFUNCT_DATETIME_H

#include "os/Clock.h"

#include <cstdint>
#include <string>
#include <string_view>

// The date-time number: days since 1899-12-30, the fraction being the local time of day.
namespace rivanome::vyx
{

using TDateTime = double;

// The date-time parts, as the OS layer's clock gives them.
using os::TLocalTime;
// Day and month names for the pattern letters mmm, mmmm, ddd, dddd.
using os::TLocaleDateNames;

// Parts -> number; false when a part is out of range (the result is then 0).
[[nodiscard]] bool EncodeDateTime(const TLocalTime& parts, TDateTime& result);
// Number -> parts with the day of the week, to the millisecond (rounded); day 0 for a value no calendar
// holds.
// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d);
void CivilFromDays(std::int64_t z, std::int64_t& year, int& month, int& day);

TLocalTime DecodeDateTime(TDateTime value);

// The names read once from the process locale (after os::InitLocale); English names when it has none.
const TLocaleDateNames& UserLocaleNames();

// Formats value with the pattern letters yyyy yy m mm mmm mmmm d dd ddd dddd h hh n nn s ss z zz zzz; text
// in single or double quotes is copied as it stands; any other character is copied.
std::wstring FormatDateTime(std::wstring_view pattern, TDateTime value,
                            const TLocaleDateNames& names = UserLocaleNames());

// The local wall-clock time now, to the millisecond.
TDateTime NowLocal();
// Milliseconds since 1970-01-01 (from 1899-12-30 on) as a number.
TDateTime UnixMillisecondsToDateTime(std::int64_t milliseconds);

// One reading of the clock: UTC, and the local zone's offset from it.
struct TClockReading
{
    std::int64_t UtcMilliseconds = 0; // since 1970-01-01
    std::int32_t LocalOffsetMinutes = 0;
};
// The system clock now, the offset to the nearest minute.
TClockReading SystemClockReading();
// A local time from the OS layer as a number; 0 when its year is unknown (0) or it is no valid date.
TDateTime LocalTimeToDateTime(const TLocalTime& t);

} // namespace rivanome::vyx

#endif
