/*
 * Resolves a launcher key to a folder in stages. The configuration folder is settled first, since
 * a redirect file may move it; then the INI section is searched, and the batch file is asked only
 * if that gave nothing. Values travel through these stages with their macros unexpanded, and
 * GetLauncherDir expands the winner at the end. Expansion can lead back into a lookup, so the keys
 * in progress are kept per thread and a repeated one is cut short.
 */
#include "VyxFunct/LauncherDir.h"

#include "VyxFunct/IniFile.h"
#include "VyxFunct/TextFile.h"
#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Files.h"
#include "os/Text.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace rivanome::vyx
{
namespace
{

constexpr std::wstring_view kRedirectFileName = L"RedirectVyxConfigurazione.ini";
constexpr std::wstring_view kConfigFileName = L"VyxConfigurazione.ini";
constexpr std::wstring_view kConfigSection = L"lumetra_connect";
constexpr std::wstring_view kBatchFileName = L"Vyx_Launcher.bat";
constexpr std::wstring_view kPlainPrefix = L"VYXLauncher_";
// Only the start of an entry's name is compared with this, so conditional lines can differ in
// their endings. They need to: entries sharing one name all carry the first one's value.
constexpr std::wstring_view kConditionPrefix = L"VYXLauncher_If_";

// Keys whose lookup runs on this thread. A launcher value that names its own macro would start the same
// lookup again without end; the nested one gives empty text instead.
thread_local std::vector<std::wstring> tLookupsInProgress;

// Marks a key as being looked up for as long as the guard lives. Keys are held in upper case, so
// spellings that differ only in case count as the same lookup.
class TLookupGuard
{
public:
    explicit TLookupGuard(std::wstring_view key) : fKey(os::UpperCase(key))
    {
        fNested = std::find(tLookupsInProgress.begin(), tLookupsInProgress.end(), fKey) != tLookupsInProgress.end();
        if (!fNested)
            tLookupsInProgress.push_back(fKey);
    }
    ~TLookupGuard()
    {
        // Only the guard that added the key removes it. Guards are locals that end in reverse
        // order, so the last element is its own; a copied guard would remove one too many.
        if (!fNested)
            tLookupsInProgress.pop_back();
    }
    TLookupGuard(const TLookupGuard&) = delete;
    TLookupGuard& operator=(const TLookupGuard&) = delete;
    bool Nested() const { return fNested; }

private:
    std::wstring fKey;
    bool fNested = false;
};

// A conditional line: "IF Left=Right THEN Key=Folder". True with folder set when it names key and holds.
bool ConditionHolds(std::wstring_view line, std::wstring_view key, const TMacroContext& context, std::wstring& folder)
{
    // The key is part of the marker, so a line meant for another key is left before its condition
    // is expanded.
    const std::wstring marker = L" THEN " + std::wstring(key) + L"=";
    const std::size_t at = FindIgnoreCase(line, marker);
    if (at == std::wstring::npos)
        return false;
    // The first two characters hold the word IF and are not read.
    const std::wstring_view head = line.substr(0, at + 1);
    const std::wstring condition =
        ExpandPathMacros(Trim(head.size() > 2 ? head.substr(2) : std::wstring_view()), context);
    // Macros are expanded before the split, so a side whose macro gives nothing is empty here and
    // the condition fails instead of matching another empty side.
    std::wstring left = TextBeforeChar(condition, L'=');
    std::wstring right = TextAfterChar(condition, L'=');
    if (left.empty() || right.empty())
        return false;
    // A trailing "*" compares only the text before a side's first "*".
    if (TextEndsWith(left, L"*")) {
        // For "AB*=ABCD" left becomes AB and right is cut to AB, so they match. A shorter right
        // side such as A is left whole and differs. A lone "*" cuts both sides to nothing and so
        // matches whatever the other side holds.
        left = TextBeforeChar(left, L'*');
        right = right.substr(0, left.size());
    }
    if (TextEndsWith(right, L"*")) {
        right = TextBeforeChar(right, L'*');
        left = left.substr(0, right.size());
    }
    if (!SameText(left, right))
        return false;
    folder = std::wstring(line.substr(at + marker.size()));
    return true;
}

std::wstring ValueFromConfig(std::wstring_view key, std::wstring_view baseFolder, const TMacroContext& context)
{
    const std::wstring iniPath = GetConfigDir(baseFolder, context) + std::wstring(kConfigFileName);
    if (!os::FileExists(iniPath))
        return {};
    // A read error is swallowed: the lookup goes on without the file.
    const std::vector<std::pair<std::wstring, std::wstring>> entries = ReadIniSection(iniPath, kConfigSection);
    const std::wstring plainName = std::wstring(kPlainPrefix) + std::wstring(key);
    std::wstring result;
    for (const auto& [name, value] : entries) {
        if (SameText(name, plainName)) {
            result = value;
            break;
        }
    }
    // There is no break, so the last holding line wins over earlier ones and over the plain entry.
    // If its folder is empty it clears the result, which sends the caller on to the batch file.
    for (const auto& [name, value] : entries) {
        if (!TextStartsWith(name, kConditionPrefix))
            continue;
        std::wstring folder;
        if (ConditionHolds(value, key, context, folder)) {
            result = folder;
            DebugTrace(L"Get" + std::wstring(key) + L" , considera valida la riga: " + value);
        }
    }
    return result;
}

std::wstring ValueFromBatch(std::wstring_view key, std::wstring_view baseFolder)
{
    // The batch file is sought in baseFolder itself; the redirect file has no influence here.
    const std::wstring batPath = IncludeTrailingDelimiter(baseFolder) + std::wstring(kBatchFileName);
    if (!os::FileExists(batPath))
        return {};
    std::vector<std::wstring> lines;
    std::error_code ec;
    if (!ReadTextFileLines(batPath, lines, ec))
        return {};
    const std::wstring prefix = L"set " + std::wstring(key) + L"=";
    // The prefix must open the line, so an indented "set" is passed over. The first match ends the
    // search even when its value is empty.
    for (const std::wstring& line : lines) {
        if (TextStartsWith(line, prefix))
            return Trim(TextAfterChar(line, L'='));
    }
    return {};
}

} // namespace

std::wstring GetConfigDir(std::wstring_view baseFolder, const TMacroContext& context)
{
    const std::wstring base = baseFolder.empty() ? ContextExeDir(context) : IncludeTrailingDelimiter(baseFolder);
    std::wstring result = base;
    const std::wstring redirectPath = std::wstring(base).append(kRedirectFileName);
    // Having no redirect file is an ordinary case and leaves no trace; one that opens but cannot
    // be read is traced, and base is used.
    if (os::CanOpenForRead(redirectPath)) {
        std::vector<std::wstring> lines;
        std::error_code ec;
        if (!ReadTextFileLines(redirectPath, lines, ec)) {
            DebugTrace(os::ErrorText(ec));
        } else {
            std::wstring line;
            // Only the first line that is neither empty nor a comment counts. If it names no
            // existing folder, later lines are not tried and base stays.
            for (const std::wstring& candidate : lines) {
                if (!candidate.empty() && !TextStartsWith(candidate, L";")) {
                    line = candidate;
                    break;
                }
            }
            line = ExpandPathMacros(DeleteControlChars(Trim(line)), context);
            if (!os::DirExists(line)) {
                DebugTrace(L"*** non esiste cartella \"" + line + L"\"");
                line.clear();
            }
            if (!line.empty())
                result = line;
        }
    }
    return IncludeTrailingDelimiter(result);
}

std::wstring GetLauncherDir(std::wstring_view key, std::wstring_view baseFolder, const TMacroContext& context)
{
    // Must live until the return, because the configuration search and each expansion below can
    // start a nested lookup.
    const TLookupGuard guard(key);
    if (guard.Nested())
        return {};

    std::wstring result = ValueFromConfig(key, baseFolder, context);
    if (result.empty())
        result = ValueFromBatch(key, baseFolder);

    // A value written with %PROGRAMFILES% finds the folder in whichever Program Files holds it, the 32-bit
    // one first.
    if (!result.empty() && ContainsIgnoreCase(result, L"%PROGRAMFILES%")) {
        const std::wstring expanded = ExpandPathMacros(result, context);
        if (os::DirExists(expanded)) {
            result = expanded;
        } else {
            const std::wstring alternative =
                ExpandPathMacros(ReplaceAllIgnoreCase(result, L"%PROGRAMFILES%", L"%ProgramW6432%"), context);
            // If neither folder exists, result still holds the macro and the expansion below
            // yields the first form: a missing folder is returned, not turned into empty text.
            if (os::DirExists(alternative))
                result = alternative;
        }
    }
    // A value that expands to nothing names no folder; a delimiter alone would make it the root.
    if (!result.empty()) {
        result = ExpandPathMacros(result, context);
        if (!result.empty())
            result = IncludeTrailingDelimiter(result);
    }

    DebugTrace(L"Get" + std::wstring(key) + L", Result \"" + result + L"\"");
    return result;
}

// The key text forms the names searched for: entry "VYXLauncher_ServerDir", marker " THEN
// ServerDir=" and batch line "set ServerDir=".
std::wstring GetServerDir(std::wstring_view baseFolder, const TMacroContext& context)
{
    return GetLauncherDir(L"ServerDir", baseFolder, context);
}

// Its key is guarded separately from ServerDir, so one value may refer to the other; if both do,
// the lookup that returns to the first key gives empty text and ends the chain.
std::wstring GetLocalDir(std::wstring_view baseFolder, const TMacroContext& context)
{
    return GetLauncherDir(L"LocalDir", baseFolder, context);
}

} // namespace rivanome::vyx
