#ifndef RIVANOME_VYXFUNCT_LAUNCHERDIR_H
#define RIVANOME_VYXFUNCT_LAUNCHERDIR_H

#include "VyxFunct/PathMacros.h"

#include <string>
#include <string_view>

// The launcher's "ServerDir" and "LocalDir" settings, looked up in its configuration file (which its
// redirect file may move) and its batch file.
namespace rivanome::vyx
{

// The folder for key ("ServerDir" or "LocalDir"), ending in a delimiter, or empty text when no value is
// found. Never fails; traces each holding conditional line and the result. While a lookup for a key is in
// progress on this thread, a nested lookup for the same key (a value naming its own macro) gives empty text.
std::wstring GetLauncherDir(std::wstring_view key, std::wstring_view baseFolder,
                            const TMacroContext& context = DefaultMacroContext());
std::wstring GetServerDir(std::wstring_view baseFolder, const TMacroContext& context = DefaultMacroContext());
std::wstring GetLocalDir(std::wstring_view baseFolder, const TMacroContext& context = DefaultMacroContext());
// The configuration folder, ending in a delimiter: the redirect file's folder when it names an existing one,
// else baseFolder (the executable's folder when baseFolder is empty).
std::wstring GetConfigDir(std::wstring_view baseFolder, const TMacroContext& context = DefaultMacroContext());

} // namespace rivanome::vyx

#endif
