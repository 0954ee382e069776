#ifndef RIVANOME_VYXFUNCT_PATHMACROS_H
#define RIVANOME_VYXFUNCT_PATHMACROS_H

#include "VyxFunct/DateTime.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Expansion of path macros: environment variables, special folders, the executable, the disk serial, the
// download folder, the launcher's folders and the date and time of the call.
namespace rivanome::vyx
{

// Who expands the environment references of a text.
enum class TEnvironmentExpansion
{
    // The platform's own expansion of the process environment where it has one (Windows), so references
    // resolve exactly as in every other program there; elsewhere ExpandEnvironmentText over FindEnvVar.
    kPlatform,
    // Always ExpandEnvironmentText over FindEnvVar: for a context with an environment of its own.
    kOwn,
};

// Everything the expansion reads from the machine. The default-constructed context reads the real
// environment, folders, host address, disk, executable and clock; tests replace single members (and one
// that replaces FindEnvVar sets EnvironmentExpansion to kOwn, or Windows would still read the process's).
struct TMacroContext
{
    TMacroContext();

    TEnvironmentExpansion EnvironmentExpansion = TEnvironmentExpansion::kPlatform;
    // The variable's value, name matched ignoring case; false when it is not defined.
    std::function<bool(std::wstring_view name, std::wstring& value)> FindEnvVar;
    std::function<std::wstring(int csidl)> SpecialFolder;
    std::function<std::wstring()> IPAddress;
    std::function<std::wstring()> DiskSerialNumber;
    // Full path of the running executable.
    std::function<std::wstring()> ExePath;
    std::function<TDateTime()> Now;
    // Day and month names; nullptr means the user's locale as read at start.
    const TLocaleDateNames* LocaleNames = nullptr;
};

// The production context, built once.
const TMacroContext& DefaultMacroContext();

// Replaces the macros of text; never fails: what cannot be obtained becomes empty text and a macro that
// nothing handles stays as written. A text without "%" comes back unchanged.
std::wstring ExpandPathMacros(std::wstring_view text);
std::wstring ExpandPathMacros(std::wstring_view text, const TMacroContext& context);

// Replaces each %NAME% whose variable is defined by its value; an undefined %NAME% stays as written and
// the scan goes on after its closing "%"; a "%" without a closing one is copied with the rest.
std::wstring ExpandEnvironmentText(std::wstring_view text, const TMacroContext& context);

// The special folder's path without a trailing delimiter; empty text when it cannot be obtained.
std::wstring GetSpecialFolder(int csidl);
// The local host's first IPv4 address as dotted text; on failure empty text and the trace line
// "Errore in GetIPAddress " followed by the reason.
std::wstring GetIPAddress();
// The serial of the first fixed drive's volume as "XXXX-XXXX" in upper-case hex; "0000-0000" on failure.
std::wstring GetDiskSerialNumber();
// Formats a volume serial as "XXXX-XXXX".
std::wstring FormatDiskSerial(std::uint32_t serial);
std::wstring GetFirstFixedDrive();
std::wstring GetWindowsDir();
// The executable's name part, extension included; empty text when unknown.
std::wstring GetExeName();

// The executable's folder with its trailing delimiter, and its name, as the context sees them.
std::wstring ContextExeDir(const TMacroContext& context);
std::wstring ContextExeName(const TMacroContext& context);

} // namespace rivanome::vyx

#endif
