// POSIX implementation of Find.h (directory enumeration, folder identity) and Clock.h (the local clock, the
// locale's date names).
#include "os/Clock.h"
#include "os/Find.h"
#include "os/Text.h"
#include "os/internal/FindScan.h"
#include "os/internal/PosixFd.h"
#include "os/internal/WildMatch.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace rivanome::os
{
namespace
{

// A directory stream, ended by closedir.
struct TDirTraits
{
    using TValue = DIR*;
    static constexpr TValue Invalid() { return nullptr; }
    static constexpr bool IsValid(TValue dir) { return dir != nullptr; }
    static bool Close(TValue dir) { return ::closedir(dir) == 0; }
};
using TScopedDir = TUniqueHandle<TDirTraits>;

bool ToLocalTime(std::time_t seconds, long nanoseconds, TLocalTime& out)
{
    out = {};
    struct tm parts = {};
    if (::localtime_r(&seconds, &parts) == nullptr)
        return false;
    const int year = parts.tm_year + 1900;
    if (year < 1 || year > 9999)
        return false;
    out.Year = year;
    out.Month = parts.tm_mon + 1;
    out.Day = parts.tm_mday;
    out.Hour = parts.tm_hour;
    out.Minute = parts.tm_min;
    out.Second = parts.tm_sec;
    out.Millisecond = static_cast<int>(nanoseconds / 1000000);
    out.DayOfWeek = parts.tm_wday + 1;
    return true;
}

// Opens a folder for reading its entries. A path longer than PATH_MAX, which a deep search reaches, is opened
// in pieces each shorter than that, every piece relative to the folder before it. -1 with errno on failure.
int OpenFolder(const std::string& path)
{
    // O_NONBLOCK: a FIFO named like a folder must not stall the search; O_DIRECTORY refuses it anyway.
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC;
    int folder = posix::RetryOnEintr([&] { return ::open(path.c_str(), kFlags); });
    if (folder >= 0 || errno != ENAMETOOLONG)
        return folder;
    folder = AT_FDCWD;
    for (std::size_t from = 0; from < path.size();) {
        std::size_t to = path.size();
        if (to - from >= PATH_MAX) {
            // Each piece ends after a delimiter; a single name that long names nothing.
            to = path.rfind('/', from + PATH_MAX - 2);
            if (to == std::string::npos || to < from) {
                if (folder != AT_FDCWD)
                    ::close(folder);
                errno = ENAMETOOLONG;
                return -1;
            }
            ++to;
        }
        const std::string piece = path.substr(from, to - from);
        const int next = posix::RetryOnEintr([&] { return ::openat(folder, piece.c_str(), kFlags); });
        const int error = errno;
        if (folder != AT_FDCWD)
            ::close(folder);
        if (next < 0) {
            errno = error;
            return -1;
        }
        folder = next;
        from = to;
    }
    return folder;
}

// Keeps the default name when the locale gives none.
void TakeLangInfo(std::wstring& name, nl_item item)
{
    const char* text = ::nl_langinfo(item);
    if (text != nullptr && *text != '\0')
        name = Utf8ToWide(text);
}

} // namespace

TLocalTime LocalTimeNow()
{
    struct timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    TLocalTime result;
    (void)ToLocalTime(now.tv_sec, now.tv_nsec, result);
    return result;
}

TLocaleDateNames LocaleDateNames()
{
    static constexpr nl_item kShortMonths[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                                 ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
    static constexpr nl_item kLongMonths[12] = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                                MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
    static constexpr nl_item kShortDays[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
    static constexpr nl_item kLongDays[7] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
    TLocaleDateNames names;
    for (std::size_t i = 0; i < 12; ++i) {
        TakeLangInfo(names.ShortMonths[i], kShortMonths[i]);
        TakeLangInfo(names.LongMonths[i], kLongMonths[i]);
    }
    for (std::size_t i = 0; i < 7; ++i) {
        TakeLangInfo(names.ShortDays[i], kShortDays[i]);
        TakeLangInfo(names.LongDays[i], kLongDays[i]);
    }
    return names;
}

bool GetFolderId(std::wstring_view folder, TFolderId& id)
{
    id = {};
    if (folder.empty())
        return false;
    struct stat st = {};
    const std::string native = posix::NativePath(folder);
    if (::stat(native.c_str(), &st) != 0) {
        // A folder deeper than PATH_MAX still has its identity, so links never loop there either.
        if (errno != ENAMETOOLONG)
            return false;
        const TFileHandle fd(OpenFolder(native));
        if (!fd.IsValid() || ::fstat(fd.Get(), &st) != 0)
            return false;
    }
    if (!S_ISDIR(st.st_mode))
        return false;
    id.Volume = static_cast<std::uint64_t>(st.st_dev);
    id.Node = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

namespace
{

// The entry's hidden, directory and system bits, from its status where details are asked for or its type is
// not told (which then is filled in).
int KindOf(DIR* dir, const struct dirent& item, bool details, struct stat& st, bool& haveStat)
{
    int attr = item.d_name[0] == '.' ? kAttrHidden : 0;
    const unsigned char type = item.d_type;
    if (details || type == DT_LNK || type == DT_UNKNOWN) {
        // Follows links; a dangling link counts as a system entry.
        haveStat = ::fstatat(::dirfd(dir), item.d_name, &st, 0) == 0;
        if (haveStat && S_ISDIR(st.st_mode)) {
            attr |= kAttrDirectory;
        } else if (!haveStat || !S_ISREG(st.st_mode)) {
            attr |= kAttrSystem;
        }
    } else if (type == DT_DIR) {
        attr |= kAttrDirectory;
    } else if (type != DT_REG) {
        attr |= kAttrSystem;
    }
    return attr;
}

} // namespace

void detail::ScanFolder(std::wstring_view /*pathPattern*/, std::wstring_view folder, std::wstring_view pattern,
                        int attrMask, int options, TFoundEntries& found, std::error_code& error)
{
    const std::string native = folder.empty() ? std::string(".") : posix::NativePath(folder);
    TFileHandle fd(OpenFolder(native));
    if (!fd.IsValid()) {
        if (errno != ENOENT && errno != ENOTDIR)
            error = posix::LastError();
        return;
    }
    // The directory stream owns the descriptor once it is made.
    TScopedDir dir(::fdopendir(fd.Get()));
    if (!dir.IsValid()) {
        error = posix::LastError();
        return;
    }
    (void)fd.Release();

    const bool matchAll = pattern == L"*.*" || pattern == L"*";
    const std::wstring upperPattern = UpperCase(pattern);
    const int excluded = (kAttrHidden | kAttrSystem | kAttrDirectory) & ~attrMask;
    const bool details = (options & kFindWithTimes) != 0;
    const bool dirsOnly = (options & kFindDirectoriesOnly) != 0;
    const bool needKey = !matchAll || (options & kFindAnyOrder) == 0;
    std::wstring wideName;
    std::wstring key;

    // readdir tells its end from a failure only by errno.
    errno = 0;
    for (const struct dirent* item = ::readdir(dir.Get()); item != nullptr; errno = 0, item = ::readdir(dir.Get())) {
        const char* name = item->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        wideName = Utf8ToWide(name);
        if (needKey) {
            key.resize(wideName.size());
            std::transform(wideName.begin(), wideName.end(), key.begin(), UpperChar);
        }
        if (!matchAll && !WildMatch(upperPattern, key))
            continue;

        struct stat st = {};
        bool haveStat = false;
        int attr = KindOf(dir.Get(), *item, details, st, haveStat);
        if ((attr & excluded) != 0 || (dirsOnly && (attr & kAttrDirectory) == 0))
            continue;
        TLocalTime lastWrite;
        if (haveStat) {
            if ((st.st_mode & S_IWUSR) == 0)
                attr |= kAttrReadOnly;
            (void)ToLocalTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec, lastWrite);
        }
        found.Add(wideName, key, attr, lastWrite);
    }
    if (errno != 0)
        error = posix::LastError();
}

} // namespace rivanome::os
