/*
 * Expands %NAME% macros by running a fixed series of passes over one string: environment
 * references, special folders and the host address, the executable and disk serial, the launcher
 * folders, and last the date and time. Each pass works on the output of the one before, so a macro
 * inside an inserted value can still be replaced by a later pass. What the passes need from the
 * machine comes through the members of TMacroContext, which the default constructor binds to the
 * real system. Folders, names and serials are fetched only once their macro has been found, so a
 * plain text costs no system query.
 */
#include "VyxFunct/PathMacros.h"

#include "VyxFunct/LauncherDir.h"
#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Files.h"
#include "os/System.h"
#include "os/Text.h"

namespace rivanome::vyx
{
namespace
{

// A row is applied once per text: if the environment pass leaves "%Public%;%Public%" as it is,
// only the first of the two is replaced by this table.
struct TFirstOccurrenceMacro
{
    std::wstring_view Macro;
    int Csidl;
    bool ParentFolder; // insert the folder part of the special folder, trailing delimiter included
};

constexpr TFirstOccurrenceMacro kFirstOccurrenceMacros[] = {
    {L"%ProgramData%", os::kCsidlCommonAppData, false},
    {L"%Public%", os::kCsidlCommonDocuments, true},
    {L"%LocalAppData%", os::kCsidlLocalAppData, false},
};

// Both percent signs belong to the key, so "%dd%" does not match inside "%ddd%" and the rows need
// no sorting by length. Letter case is ignored in the search, so "%DD%" works like "%dd%".
struct TDateMacro
{
    std::wstring_view Macro;
    std::wstring_view Pattern;
};

// "%MINUTES%" gives the month: a lone "mm" is the month, and that is what users of the macro have.
constexpr TDateMacro kDateMacros[] = {
    {L"%YEAR%", L"yyyy"},
    {L"%MONTH%", L"mm"},
    {L"%DAY%", L"dd"},
    {L"%DATE-ISO%", L"yyyy-mm-dd"},
    {L"%HOURS%", L"hh"},
    {L"%MINUTES%", L"mm"},
    {L"%SECONDS%", L"ss"},
    {L"%dd%", L"dd"},
    {L"%ddd%", L"ddd"},
    {L"%dddd%", L"dddd"},
    {L"%mm%", L"mm"},
    {L"%mmm%", L"mmm"},
    {L"%mmmm%", L"mmmm"},
    {L"%yy%", L"yy"},
    {L"%yyyy%", L"yyyy"},
    {L"%hh%", L"hh"},
    {L"%nn%", L"nn"},
    {L"%ss%", L"ss"},
    {L"%zz%", L"zz"},
    {L"%zzz%", L"zzz"},
    {L"%yyyymmdd%", L"yyyymmdd"},
};

bool HasPercent(std::wstring_view text)
{
    return text.find(L'%') != std::wstring_view::npos;
}

// Replaces every occurrence, asking for the value only when the macro is there.
template <typename TValue>
void ReplaceMacro(std::wstring& text, std::wstring_view macro, TValue value)
{
    // value() runs at most once per call and its text serves every occurrence. The inserted text
    // is not searched again for the same macro, so a value that contains its own macro cannot
    // loop.
    if (ContainsIgnoreCase(text, macro))
        text = ReplaceAllIgnoreCase(text, macro, value());
}

std::wstring ExpandEnvironment(std::wstring_view text, const TMacroContext& context)
{
    // The native call receives only the text, so on this branch context.FindEnvVar is not
    // consulted.
    if (context.EnvironmentExpansion == TEnvironmentExpansion::kPlatform && os::HasNativeEnvironmentExpansion())
        return os::ExpandEnvironmentNative(text);
    return ExpandEnvironmentText(text, context);
}

std::wstring DownloadsFolder(const TMacroContext& context)
{
    // Where USERPROFILE is not set (POSIX), the home folder stands for it.
    std::wstring profile;
    // HOME is asked only when USERPROFILE is undefined. With neither, the literal reference goes
    // into the path, so the result shows what was missing instead of naming a folder at the root.
    if (!context.FindEnvVar(L"USERPROFILE", profile) && !context.FindEnvVar(L"HOME", profile))
        profile = L"%USERPROFILE%";
    return profile + os::PathDelimiter() + L"Downloads";
}

} // namespace

// Calling an empty std::function throws std::bad_function_call, so every function member is bound
// here. The other two members have their defaults in the class.
TMacroContext::TMacroContext()
    : FindEnvVar(os::FindEnvVar), SpecialFolder(GetSpecialFolder), IPAddress(GetIPAddress),
      DiskSerialNumber(GetDiskSerialNumber), ExePath(os::GetExePath), Now(NowLocal)
{
}

const TMacroContext& DefaultMacroContext()
{
    // Built at the first call, which C++ guarantees to happen once even with several threads. The
    // reference stays valid until the program exits.
    static const TMacroContext context;
    return context;
}

// One pass from left to right that pairs each "%" with the next one; inserted values are not
// scanned again. In "50% of %HOME%" the first pair is at 2 and 7 with the name " of ", so it is
// copied as written. The scan goes on at 8, where the last "%" finds no partner, and HOME is not
// expanded.
std::wstring ExpandEnvironmentText(std::wstring_view text, const TMacroContext& context)
{
    std::wstring out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find(L'%', at);
        if (open == std::wstring_view::npos) {
            out.append(text.substr(at));
            break;
        }
        out.append(text.substr(at, open - at));
        const std::size_t close = text.find(L'%', open + 1);
        if (close == std::wstring_view::npos) {
            out.append(text.substr(open));
            break;
        }
        std::wstring value;
        const std::wstring_view name = text.substr(open + 1, close - open - 1);
        // "%%" gives an empty name: it is not looked up, and both signs are copied.
        if (!name.empty() && context.FindEnvVar(name, value)) {
            out.append(value);
        } else {
            out.append(text.substr(open, close - open + 1));
        }
        at = close + 1;
    }
    return out;
}

std::wstring ExpandPathMacros(std::wstring_view text)
{
    return ExpandPathMacros(text, DefaultMacroContext());
}

std::wstring ExpandPathMacros(std::wstring_view text, const TMacroContext& context)
{
    // Returning here also skips the TrimRight below, so trailing blanks are lost only from a text
    // that has a "%".
    if (!HasPercent(text))
        return std::wstring(text);

    // The environment comes first, so a variable named like one of our macros wins. No length limit.
    std::wstring result = TrimRight(ExpandEnvironment(text, context));

    for (const TFirstOccurrenceMacro& row : kFirstOccurrenceMacros) {
        // Searched anew for every row, because the replacement before it may have moved all later
        // positions.
        const std::size_t at = FindIgnoreCase(result, row.Macro);
        if (at == std::wstring::npos)
            continue;
        const std::wstring folder = context.SpecialFolder(row.Csidl);
        // The folder comes without a trailing delimiter, so FolderPart drops its last component:
        // "C:\Users\Public\Documents" gives "C:\Users\Public\". An empty folder stays empty, and
        // the macro simply disappears.
        result.replace(at, row.Macro.size(), row.ParentFolder ? FolderPart(folder) : folder);
    }

    ReplaceMacro(result, L"%APPDATA%", [&] { return context.SpecialFolder(os::kCsidlAppData); });
    ReplaceMacro(result, L"%SYSTEM%", [&] { return context.SpecialFolder(os::kCsidlSystem); });
    ReplaceMacro(result, L"%IPADDRESS%", [&] { return context.IPAddress(); });
    ReplaceMacro(result, L"%DESKTOP%", [&] { return context.SpecialFolder(os::kCsidlDesktopDirectory); });
    ReplaceMacro(result, L"%DOCUMENTS%", [&] { return context.SpecialFolder(os::kCsidlPersonal); });

    // Each ReplaceMacro upper-cases the whole text to search it, so one scan for "%" can save this
    // entire group.
    if (HasPercent(result)) {
        // The forms followed by a delimiter come first: the folder's own trailing delimiter absorbs it.
        const std::wstring delimiter(1, os::PathDelimiter());
        const auto exeDir = [&] { return ContextExeDir(context); };
        // With the executable "C:\App\run.exe", "%EXEPATH%\data" becomes "C:\App\" + "data". Were
        // the bare macro replaced first, the delimiter would be doubled: "C:\App\\data".
        ReplaceMacro(result, L"%EXEPATH%" + delimiter, exeDir);
        ReplaceMacro(result, L"%EXEPATH%", exeDir);
        ReplaceMacro(result, L"%EXEDIR%" + delimiter, exeDir);
        ReplaceMacro(result, L"%EXEDIR%", exeDir);
        ReplaceMacro(result, L"%EXENAME%", [&] { return ContextExeName(context); });
        ReplaceMacro(result, L"%EXENAME-NOEXT%", [&] {
            const std::wstring name = ContextExeName(context);
            // ExtensionPart returns the tail of name, so the subtraction cannot go below zero.
            // "setup.v2.exe" has 12 characters, less 4 for ".exe", which leaves "setup.v2"; a name
            // without a dot is kept whole.
            return name.substr(0, name.size() - ExtensionPart(name).size());
        });
        ReplaceMacro(result, L"%HDSERIALNUMBER%", [&] { return context.DiskSerialNumber(); });
    }

    ReplaceMacro(result, L"%DOWNLOADS%", [&] { return DownloadsFolder(context); });
    ReplaceMacro(result, L"%SERVERDIR%", [&] { return GetServerDir(ContextExeDir(context), context); });
    ReplaceMacro(result, L"%LOCALDIR%", [&] { return GetLocalDir(L"", context); });

    if (HasPercent(result)) {
        // The clock is read once for all rows, so "%HOURS%" and "%SECONDS%" in one text describe
        // the same moment.
        const TDateTime now = context.Now();
        const TLocaleDateNames& names = context.LocaleNames != nullptr ? *context.LocaleNames : UserLocaleNames();
        for (const TDateMacro& row : kDateMacros)
            ReplaceMacro(result, row.Macro, [&] { return FormatDateTime(row.Pattern, now, names); });
    }
    return result;
}

std::wstring GetSpecialFolder(int csidl)
{
    return os::GetSpecialFolderPath(csidl);
}

std::wstring GetIPAddress()
{
    std::error_code ec;
    std::wstring address = os::GetLocalIPv4Address(ec);
    // The empty address is what counts as failure; ec only supplies the reason for the trace.
    if (address.empty())
        DebugTrace(L"Errore in GetIPAddress " + os::ErrorText(ec));
    return address;
}

std::wstring FormatDiskSerial(std::uint32_t serial)
{
    // Each half is padded on its own, so the text is always nine characters: 0x1A2B003C splits
    // into 0x1A2B and 0x3C and gives "1A2B-003C".
    return UpperHex(serial >> 16, 4) + L"-" + UpperHex(serial & 0xFFFFu, 4);
}

std::wstring GetDiskSerialNumber()
{
    std::uint32_t serial = 0;
    std::error_code ec;
    // The reset yields "0000-0000" whatever the failed call left in serial.
    if (!os::GetVolumeSerial(GetFirstFixedDrive(), serial, ec))
        serial = 0;
    return FormatDiskSerial(serial);
}

std::wstring GetFirstFixedDrive()
{
    return os::GetFirstFixedDriveRoot();
}

std::wstring GetWindowsDir()
{
    return os::GetWindowsFolder();
}

std::wstring GetExeName()
{
    return NamePart(os::GetExePath());
}

// Reads the path through the context, so a replaced ExePath changes the macros too, whereas
// GetExeName and GetExeDir ask the system directly.
std::wstring ContextExeDir(const TMacroContext& context)
{
    return FolderPart(context.ExePath());
}

std::wstring ContextExeName(const TMacroContext& context)
{
    return NamePart(context.ExePath());
}

} // namespace rivanome::vyx
