// Win32 implementation of Find.h (directory enumeration, folder identity) and Clock.h (the local clock, the
// locale's date names).
#include "os/Clock.h"
#include "os/Find.h"
#include "os/Text.h"
#include "os/internal/FindScan.h"
#include "os/internal/Win32Handle.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace rivanome::os
{
namespace
{

// A FindFirstFileW search, ended by FindClose.
struct TFindTraits
{
    using TValue = HANDLE;
    static TValue Invalid() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(TValue handle) { return handle != INVALID_HANDLE_VALUE; }
    static bool Close(TValue handle) { return ::FindClose(handle) != 0; }
};
using TScopedFind = TUniqueHandle<TFindTraits>;

bool FromSystemTime(const SYSTEMTIME& st, TLocalTime& out)
{
    out = {};
    if (st.wYear < 1 || st.wYear > 9999)
        return false;
    out.Year = st.wYear;
    out.Month = st.wMonth;
    out.Day = st.wDay;
    out.Hour = st.wHour;
    out.Minute = st.wMinute;
    out.Second = st.wSecond;
    out.Millisecond = st.wMilliseconds;
    out.DayOfWeek = st.wDayOfWeek + 1;
    return true;
}

// UTC file time to local wall-clock time by the time-zone rules in force on that date, as localtime does.
bool ToLocalTime(const FILETIME& utc, TLocalTime& out)
{
    out = {};
    SYSTEMTIME utcParts{};
    SYSTEMTIME localParts{};
    if (::FileTimeToSystemTime(&utc, &utcParts) == 0 ||
        ::SystemTimeToTzSpecificLocalTime(nullptr, &utcParts, &localParts) == 0)
        return false;
    return FromSystemTime(localParts, out);
}

// Keeps the default name when the locale gives none.
void TakeLocaleText(std::wstring& name, LCTYPE item)
{
    wchar_t buffer[128] = {};
    const int n = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, item, buffer, static_cast<int>(std::size(buffer)));
    if (n > 1)
        name.assign(buffer, static_cast<std::size_t>(n - 1));
}

} // namespace

TLocalTime LocalTimeNow()
{
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    TLocalTime result;
    (void)FromSystemTime(now, result);
    return result;
}

TLocaleDateNames LocaleDateNames()
{
    TLocaleDateNames names;
    for (std::size_t i = 0; i < 12; ++i) {
        TakeLocaleText(names.ShortMonths[i], static_cast<LCTYPE>(LOCALE_SABBREVMONTHNAME1 + i));
        TakeLocaleText(names.LongMonths[i], static_cast<LCTYPE>(LOCALE_SMONTHNAME1 + i));
    }
    // Windows counts the days from Monday (DAYNAME1) to Sunday (DAYNAME7); ours start on Sunday.
    for (std::size_t i = 0; i < 7; ++i) {
        const std::size_t fromMonday = (i + 6) % 7;
        TakeLocaleText(names.ShortDays[i], static_cast<LCTYPE>(LOCALE_SABBREVDAYNAME1 + fromMonday));
        TakeLocaleText(names.LongDays[i], static_cast<LCTYPE>(LOCALE_SDAYNAME1 + fromMonday));
    }
    return names;
}

bool GetFolderId(std::wstring_view folder, TFolderId& id)
{
    id = {};
    if (folder.empty())
        return false;
    const std::wstring native = win32::ExtendedPath(folder);
    // Backup semantics is what lets CreateFileW open a folder; no access right is needed to read its id.
    const TFileHandle handle(::CreateFileW(native.c_str(), FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.IsValid())
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(handle.Get(), &info) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return false;
    id.Volume = info.dwVolumeSerialNumber;
    id.Node = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

void detail::ScanFolder(std::wstring_view pathPattern, std::wstring_view /*folder*/, std::wstring_view /*pattern*/,
                        int attrMask, int options, TFoundEntries& found, std::error_code& error)
{
    // The platform matches the pattern, with its own rules (short names included).
    const std::wstring native = win32::ExtendedPath(pathPattern);
    WIN32_FIND_DATAW data{};
    TScopedFind find(::FindFirstFileW(native.c_str(), &data));
    if (!find.IsValid()) {
        const DWORD code = ::GetLastError();
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND && code != ERROR_NO_MORE_FILES &&
            code != ERROR_DIRECTORY && code != ERROR_INVALID_NAME)
            error = std::error_code(static_cast<int>(code), std::system_category());
        return;
    }

    const int excluded = (kAttrHidden | kAttrSystem | kAttrDirectory) & ~attrMask;
    const bool details = (options & kFindWithTimes) != 0;
    const bool dirsOnly = (options & kFindDirectoriesOnly) != 0;
    const bool sorted = (options & kFindAnyOrder) == 0;
    std::wstring key;
    do {
        const std::wstring_view name(data.cFileName);
        if (name == L"." || name == L"..")
            continue;
        const int attr = static_cast<int>(data.dwFileAttributes) & kAttrKnown;
        if ((attr & excluded) != 0 || (dirsOnly && (attr & kAttrDirectory) == 0))
            continue;
        TLocalTime lastWrite;
        if (details)
            (void)ToLocalTime(data.ftLastWriteTime, lastWrite);
        if (sorted)
            key = UpperCase(name);
        found.Add(name, key, attr, lastWrite);
    } while (::FindNextFileW(find.Get(), &data) != 0);
    if (::GetLastError() != ERROR_NO_MORE_FILES)
        error = std::error_code(static_cast<int>(::GetLastError()), std::system_category());
}

} // namespace rivanome::os
