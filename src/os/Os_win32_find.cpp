// Win32 implementation of the file finder's services of Os.h: directory enumeration, folder identity,
// the local clock and the locale's date names.
#include "os/LocaleLayout.h"
#include "os/Os.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace rivanome::os
{
namespace
{

class TScopedFind
{
public:
    explicit TScopedFind(HANDLE handle) : fHandle(handle) {}
    ~TScopedFind()
    {
        if (fHandle != INVALID_HANDLE_VALUE)
            ::FindClose(fHandle);
    }
    TScopedFind(const TScopedFind&) = delete;
    TScopedFind& operator=(const TScopedFind&) = delete;
    HANDLE Get() const { return fHandle; }

private:
    HANDLE fHandle;
};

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

std::wstring LocaleText(LCTYPE item)
{
    wchar_t buffer[128] = {};
    const int n = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, item, buffer, static_cast<int>(std::size(buffer)));
    return n > 1 ? std::wstring(buffer, static_cast<std::size_t>(n - 1)) : std::wstring();
}

void AppendLiteral(std::wstring& out, std::wstring_view text)
{
    if (text.empty())
        return;
    const bool needsQuotes = std::any_of(text.begin(), text.end(), [](wchar_t c) {
        return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'"' || c == L'\'';
    });
    if (!needsQuotes) {
        out += text;
        return;
    }
    const wchar_t quote = text.find(L'"') == std::wstring_view::npos ? L'"' : L'\'';
    out += quote;
    out += text;
    out += quote;
}

} // namespace

std::wstring LayoutFromLocale(std::wstring_view layout)
{
    std::wstring out;
    std::wstring literal;
    auto flush = [&]() {
        AppendLiteral(out, literal);
        literal.clear();
    };
    std::size_t i = 0;
    while (i < layout.size()) {
        const wchar_t c = layout[i];
        if (c == L'\'') {
            // '' inside or outside a quoted run is one quote character.
            std::size_t j = i + 1;
            while (j < layout.size()) {
                if (layout[j] == L'\'') {
                    if (j + 1 < layout.size() && layout[j + 1] == L'\'') {
                        literal.push_back(L'\'');
                        j += 2;
                        continue;
                    }
                    break;
                }
                literal.push_back(layout[j++]);
            }
            i = j + 1;
            continue;
        }
        std::size_t j = i + 1;
        while (j < layout.size() && layout[j] == c)
            ++j;
        const std::size_t count = j - i;
        std::wstring piece;
        bool field = true;
        switch (c) {
        case L'd':
            piece.assign(std::min<std::size_t>(count, 4), L'd');
            break;
        case L'M':
            piece.assign(std::min<std::size_t>(count, 4), L'm');
            break;
        case L'y':
            piece = L"yyyy";
            break;
        case L'H':
        case L'h':
            piece = L"hh";
            break;
        case L'm':
            piece = L"nn";
            break;
        case L's':
            piece = L"ss";
            break;
        case L'g':
        case L't':
            break;
        default:
            field = false;
            break;
        }
        if (!field) {
            literal.append(count, c);
        } else if (!piece.empty()) {
            flush();
            out += piece;
        }
        i = j;
    }
    flush();
    // Dropping an AM/PM or era part leaves its blank behind.
    while (!out.empty() && out.back() == L' ')
        out.pop_back();
    while (!out.empty() && out.front() == L' ')
        out.erase(0, 1);
    return out;
}

namespace
{

constexpr int kKnownAttributes =
    kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrVolumeLabel | kAttrDirectory | kAttrArchive;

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
        names.ShortMonths[i] = LocaleText(static_cast<LCTYPE>(LOCALE_SABBREVMONTHNAME1 + i));
        names.LongMonths[i] = LocaleText(static_cast<LCTYPE>(LOCALE_SMONTHNAME1 + i));
    }
    // Windows counts the days from Monday (DAYNAME1) to Sunday (DAYNAME7); ours start on Sunday.
    for (std::size_t i = 0; i < 7; ++i) {
        const std::size_t fromMonday = (i + 6) % 7;
        names.ShortDays[i] = LocaleText(static_cast<LCTYPE>(LOCALE_SABBREVDAYNAME1 + fromMonday));
        names.LongDays[i] = LocaleText(static_cast<LCTYPE>(LOCALE_SDAYNAME1 + fromMonday));
    }
    names.ShortDateFormat = LayoutFromLocale(LocaleText(LOCALE_SSHORTDATE));
    names.LongTimeFormat = LayoutFromLocale(LocaleText(LOCALE_STIMEFORMAT));
    return names;
}

bool GetFolderId(std::wstring_view folder, TFolderId& id)
{
    id = {};
    if (folder.empty())
        return false;
    const std::wstring native(folder);
    // Backup semantics is what lets CreateFileW open a folder; no access right is needed to read its id.
    const HANDLE handle =
        ::CreateFileW(native.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok =
        ::GetFileInformationByHandle(handle, &info) != 0 && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    ::CloseHandle(handle);
    if (!ok)
        return false;
    id.Volume = info.dwVolumeSerialNumber;
    id.Node = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

bool TFindHandle::First(std::wstring_view pathPattern, int attrMask, TFindEntry& entry, int options)
{
    Close();
    const std::size_t cut = pathPattern.find_last_of(PathDelimiters());
    const std::wstring_view pattern = cut == std::wstring_view::npos ? pathPattern : pathPattern.substr(cut + 1);
    if (pattern.empty())
        return false;

    // The platform matches the pattern, with its own rules (short names included).
    const std::wstring native(pathPattern);
    WIN32_FIND_DATAW data{};
    TScopedFind find(::FindFirstFileW(native.c_str(), &data));
    if (find.Get() == INVALID_HANDLE_VALUE)
        return false;

    const int excluded = (kAttrHidden | kAttrSystem | kAttrDirectory) & ~attrMask;
    const bool details = (options & kFindWithTimes) != 0;
    const bool dirsOnly = (options & kFindDirectoriesOnly) != 0;
    std::vector<TSortable> found;
    do {
        const std::wstring_view name(data.cFileName);
        if (name == L"." || name == L"..")
            continue;
        const int attr = static_cast<int>(data.dwFileAttributes) & kKnownAttributes;
        if ((attr & excluded) != 0 || (dirsOnly && (attr & kAttrDirectory) == 0))
            continue;
        TSortable candidate;
        candidate.Entry.Name = std::wstring(name);
        candidate.Entry.Attr = attr;
        if (details)
            (void)ToLocalTime(data.ftLastWriteTime, candidate.Entry.LastWrite);
        candidate.Key = UpperCase(candidate.Entry.Name);
        found.push_back(std::move(candidate));
    } while (::FindNextFileW(find.Get(), &data) != 0);

    return Begin(found, entry);
}

} // namespace rivanome::os
