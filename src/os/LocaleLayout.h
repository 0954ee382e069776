#ifndef RIVANOME_OS_LOCALELAYOUT_H
#define RIVANOME_OS_LOCALELAYOUT_H

#include <string>
#include <string_view>

// Inside the OS layer (and its tests): the conversions behind TLocaleDateNames' default layouts. Each is
// implemented by its own platform's file only.
namespace rivanome::os
{

// POSIX: a strftime layout (nl_langinfo D_FMT, T_FMT) in FormatDateTime's pattern letters. Years always get
// four digits and hours the 24-hour clock; AM/PM and zone parts are dropped. Empty text for a conversion
// it does not know.
std::wstring LayoutFromStrftime(std::string_view layout);
// Windows: a locale layout (LOCALE_SSHORTDATE, LOCALE_STIMEFORMAT: d M y g H h m s t, '...' literals) in
// FormatDateTime's pattern letters, by the same rules.
std::wstring LayoutFromLocale(std::wstring_view layout);

} // namespace rivanome::os

#endif
