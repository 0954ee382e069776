#ifndef RIVANOME_OS_SYSTEM_H
#define RIVANOME_OS_SYSTEM_H

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// System services: the process (executable, current folder, debug channel), environment, special folders,
// host address, volumes and the INI profile functions. Implemented in Os_posix_sys.cpp / Os_win32_sys.cpp
// (JournalFolder and SettingsFolder on Windows in Os_win32_sys.cpp).
namespace rivanome::os
{

// Full path of the running executable; empty text when it cannot be obtained.
std::wstring GetExePath();
// The process's current directory, without a trailing delimiter (but "/" for the root).
std::wstring GetCurrentDir();

// Sends one line to the debug-output channel (POSIX: standard error).
void WriteDebugLine(std::wstring_view line);

// The value of the environment variable, its name matched ignoring letter case as on Windows (on POSIX
// an exact match wins over one differing in case). False when no such variable is defined.
[[nodiscard]] bool FindEnvVar(std::wstring_view name, std::wstring& value);

// True where the platform has its own expansion of environment references (Windows:
// ExpandEnvironmentStringsW); elsewhere the libraries expand them themselves.
bool HasNativeEnvironmentExpansion();
// The text with its environment references expanded by the platform, as long as the result needs; empty
// text when the expansion fails. Only where HasNativeEnvironmentExpansion().
std::wstring ExpandEnvironmentNative(std::wstring_view text);

// Shell special folders by CSIDL number, the ones the program names. POSIX maps documents and desktop to the
// XDG user dirs, application data to the XDG config home and local application data to the XDG data home;
// the others have no POSIX analogue.
inline constexpr int kCsidlPersonal = 5;
inline constexpr int kCsidlDesktopDirectory = 16;
inline constexpr int kCsidlAppData = 26;
inline constexpr int kCsidlLocalAppData = 28;
inline constexpr int kCsidlCommonAppData = 35;
inline constexpr int kCsidlSystem = 37;
inline constexpr int kCsidlCommonDocuments = 46;

// Path of a shell special folder by CSIDL number, without a trailing delimiter; on POSIX any number without
// a mapping above has no analogue. Empty text when the folder cannot be obtained.
std::wstring GetSpecialFolderPath(int csidl);

// The folder of the run journals, not created: POSIX $XDG_STATE_HOME/rivanome or ~/.local/state/rivanome;
// Windows %LOCALAPPDATA%\Rivanome (the variable, else the shell's local application data folder). Empty text
// when it cannot be obtained.
std::wstring JournalFolder();
// The user's folder for the program's settings, not created: POSIX $XDG_CONFIG_HOME or ~/.config; Windows
// %APPDATA%\Rivanome (the variable, else the shell's application data folder). Empty text when it cannot be
// obtained.
std::wstring SettingsFolder();
// The local host's first IPv4 address as dotted text; on failure empty text, with ec saying why.
std::wstring GetLocalIPv4Address(std::error_code& ec);

// Serial number of the volume whose root folder is given (POSIX: the low 32 bits of its file system id).
// On failure returns false, leaves serial alone and fills ec.
[[nodiscard]] bool GetVolumeSerial(std::wstring_view root, std::uint32_t& serial, std::error_code& ec);

// The Windows folder, e.g. "C:\Windows" (POSIX: "/").
std::wstring GetWindowsFolder();
// Root of the first fixed drive: "C:\" when fixed, else the Windows folder's drive when fixed, else the
// first fixed of D: to Y:, else the Windows folder's drive (POSIX: "/").
std::wstring GetFirstFixedDriveRoot();

// True where the platform has INI profile functions (Windows); elsewhere the libraries read the file.
bool HasProfileFunctions();
// The lines of an INI file's section as the platform's profile functions give them (Windows:
// GetPrivateProfileSectionW), in file order and not yet parsed; a missing file or section gives none.
// Only where HasProfileFunctions().
std::vector<std::wstring> ReadProfileSectionLines(std::wstring_view path, std::wstring_view section);

} // namespace rivanome::os

#endif
