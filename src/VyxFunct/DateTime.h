#ifndef RIVANOME_VYXFUNCT_DATETIME_H
#define RIVANOME_VYXFUNCT_DATETIME_H

#include "os/Find.h"
#include "os/Text.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The date-time number: days since 1899-12-30, the fraction being the local time of day.
namespace rivanome::vyx
{

using TDateTime = double;

struct TDateTimeParts
{
    int Year = 1899;
    int Month = 12;
    int Day = 30;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
    int DayOfWeek = 0; // 1 = Sunday ... 7 = Saturday; filled by DecodeDateTime
};

// Parts -> number; false when a part is out of range (the result is then 0).
[[nodiscard]] bool EncodeDateTime(const TDateTimeParts& parts, TDateTime& result);
// Number -> parts, to the millisecond (rounded).
TDateTimeParts DecodeDateTime(TDateTime value);

// Day and month names of the user's locale (index 0 = January / Sunday); English until filled in.
struct TLocaleNames
{
    std::array<std::wstring, 12> ShortMonths = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                                L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
    std::array<std::wstring, 12> LongMonths = {L"January",   L"February", L"March",    L"April",
                                               L"May",       L"June",     L"July",     L"August",
                                               L"September", L"October",  L"November", L"December"};
    std::array<std::wstring, 7> ShortDays = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
    std::array<std::wstring, 7> LongDays = {L"Sunday",   L"Monday", L"Tuesday", L"Wednesday",
                                            L"Thursday", L"Friday", L"Saturday"};
    std::wstring ShortDateFormat = L"dd/mm/yyyy"; // pattern letters as FormatDateTime takes them
    std::wstring LongTimeFormat = L"hh:nn:ss";
};
// The names read once from the process locale (after os::InitLocale); English names when it has none.
const TLocaleNames& UserLocaleNames();

// Formats value with the pattern letters yyyy yy m mm mmm mmmm d dd ddd dddd h hh n nn s ss z zz zzz; text
// in single or double quotes is copied as it stands; any other character is copied.
std::wstring FormatDateTime(std::wstring_view pattern, TDateTime value, const TLocaleNames& names = UserLocaleNames());

// The default date-time text: short date, a blank and the long time; the time is left out when it is
// exactly midnight to the second.
std::wstring DateTimeToText(TDateTime value, const TLocaleNames& names = UserLocaleNames());
// The reverse of DateTimeToText; false when the text does not read as a date-time.
[[nodiscard]] bool TextToDateTime(std::wstring_view text, TDateTime& result,
                                  const TLocaleNames& names = UserLocaleNames());

// The local wall-clock time now, to the millisecond.
TDateTime NowLocal();
// A local time from the OS layer as a number; 0 when its year is unknown (0) or it is no valid date.
TDateTime LocalTimeToDateTime(const os::TLocalTime& t);

} // namespace rivanome::vyx

#endif
