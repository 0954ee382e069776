#ifndef RIVANOME_OS_CLOCK_H
#define RIVANOME_OS_CLOCK_H

#include <array>
#include <string>

// The local clock and the day and month names of the user's locale. Implemented in Os_posix_find.cpp /
// Os_win32_find.cpp, beside the file times that share the conversion to local time.
namespace rivanome::os
{

// A local wall-clock time in parts; Year 0 means "unknown". DayOfWeek is 1 = Sunday ... 7 = Saturday where
// it is filled in, else 0.
struct TLocalTime
{
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
    int DayOfWeek = 0;
};

// The local wall-clock time now, to the millisecond.
TLocalTime LocalTimeNow();

// Day and month names (index 0 = January / Sunday).
struct TLocaleDateNames
{
    std::array<std::wstring, 12> ShortMonths = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                                L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
    std::array<std::wstring, 12> LongMonths = {L"January",   L"February", L"March",    L"April",
                                               L"May",       L"June",     L"July",     L"August",
                                               L"September", L"October",  L"November", L"December"};
    std::array<std::wstring, 7> ShortDays = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
    std::array<std::wstring, 7> LongDays = {L"Sunday",   L"Monday", L"Tuesday", L"Wednesday",
                                            L"Thursday", L"Friday", L"Saturday"};
};
// The names of the user's locale; a name the locale does not give keeps its English default.
TLocaleDateNames LocaleDateNames();

} // namespace rivanome::os

#endif
