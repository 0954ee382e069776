// Preloaded into a process to make one folder behave like a network share: every file-system call on a path
// under the folder, or on a descriptor or directory stream opened there, first waits a fixed time, as a call
// that makes a round trip to a server does. Calls elsewhere (the program, its libraries, the terminal) are left
// alone. A listing waits once when opened and once per batch of entries, as a server returns them in batches.
//
//   RIVANOME_LATENCY_DIR     the folder (an absolute path, no symbolic links on the way); unset: no waits
//   RIVANOME_LATENCY_US      microseconds per waited call (default 1000)
//   RIVANOME_LATENCY_BATCH   directory entries per waited batch (default 128)
//   RIVANOME_LATENCY_REPORT  a file that gets, at exit, one line: "waits N" and the count of each kind
//
// Covers the C library's entry points: open/openat (and their 64-bit names), creat, fopen,
// stat/lstat/fstatat/statx/access (and the older __xstat names), the renames, unlink, mkdir, rmdir, opendir,
// fdopendir, readdir, getdents64, pathconf/statvfs; and on descriptors: read/pread/write/pwrite, fstat, flock,
// fcntl locks, fsync, ftruncate, close, closedir. lseek stays local, as on a share; dup and dup2 are not followed.
#ifdef _FORTIFY_SOURCE
#undef _FORTIFY_SOURCE
#endif

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace
{

// The kind passed to Wait picks the counter a wait is booked under; the length of the wait is the
// same for each kind. The values index gCounts and kKindNames, so they must run from 0 without
// gaps.
enum TKind : unsigned
{
    kStat,
    kOpen,
    kClose,
    kRead,
    kWrite,
    kLock,
    kRename,
    kList,
    kOther,
    // Not a kind but their number: it sizes both arrays and ends the loop in Report, so a new kind
    // goes before it.
    kKinds,
};
// Same order as TKind, because Report prints kKindNames[k] beside gCounts[k]. A kind added without
// a name here would leave a null pointer for the %s there.
constexpr const char* kKindNames[kKinds] = {"stat", "open",   "close", "read", "write",
                                            "lock", "rename", "list",  "other"};

// Descriptors from 65536 up have no slot in the tables below: MarkFd ignores them and IsRemoteFd
// calls them local, so they never wait.
constexpr int kMaxFd = 1 << 16;

// Filled once by Configure and only read afterwards, which is why its fields need no lock. The
// defaults hold for variables that are unset.
struct TConfig
{
    char Folder[PATH_MAX] = {};
    std::size_t FolderLength = 0;
    long Nanoseconds = 1000000;
    long Batch = 128;
    char Report[PATH_MAX] = {};
};

// This state needs no code to run at load time: it starts out as zeros and defaults. A call that
// arrives from another library's start-up code before Configure has run finds gActive false and
// passes straight through.
TConfig gConfig;
std::atomic<bool> gActive{false};
// One slot per descriptor number, nonzero while that number stands for something opened under the
// folder. Descriptor calls carry no path, so this mark is all they can go by.
std::atomic<std::uint8_t> gRemoteFds[kMaxFd];
// The readdir calls made so far on each descriptor's stream; WaitForEntry finds the batch borders
// from it.
std::atomic<long> gEntriesRead[kMaxFd];
std::atomic<long> gCounts[kKinds];

// F is a function type, such as int(int). RTLD_NEXT searches the libraries after this one, so it
// finds the C library's function; a plain lookup could return the wrapper here, which would then
// call itself without end.
template <typename F>
F* Next(const char* name)
{
    return reinterpret_cast<F*>(::dlsym(RTLD_NEXT, name));
}

// The real function of the same name, looked up once.
#define REAL(name, ...) static auto* const real = Next<__VA_ARGS__>(name)

// Wrappers call this before the real function, so the errno that function leaves is what the
// caller sees. A wait is counted even if the real call then fails, as a server must be asked to
// learn of the failure.
void Wait(TKind kind)
{
    gCounts[kind].fetch_add(1, std::memory_order_relaxed);
    struct timespec until = {};
    ::clock_gettime(CLOCK_MONOTONIC, &until);
    // Carries whole seconds over, since tv_nsec must stay below 1000000000. With the default wait,
    // 999500000 + 1000000 gives 1000500000: one second more and 500000 ns left. The division must
    // come before the remainder, which discards that second.
    until.tv_nsec += gConfig.Nanoseconds;
    until.tv_sec += until.tv_nsec / 1000000000;
    until.tv_nsec %= 1000000000;
    // The deadline is an absolute time, so a sleep cut short by a signal goes on to the same
    // moment and does not start over. clock_nanosleep returns the error number itself and does not
    // set errno.
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

// Compares text only: nothing is resolved or looked up, so the check itself makes no file-system
// call.
bool StartsWithFolder(const char* path)
{
    if (std::strncmp(path, gConfig.Folder, gConfig.FolderLength) != 0)
        return false;
    // A prefix match must end at a whole path component: with the folder /mnt/share, both
    // /mnt/share and /mnt/share/a match, but /mnt/share2 does not. The index is in range because
    // the first FolderLength characters were just found equal.
    const char next = path[gConfig.FolderLength];
    return next == '\0' || next == '/';
}

// Needs no look at gActive: a mark can only be set after IsRemoteAt has said yes, and that
// requires gActive.
bool IsRemoteFd(int fd)
{
    return fd >= 0 && fd < kMaxFd && gRemoteFds[fd].load(std::memory_order_relaxed) != 0;
}

// Sets or clears the mark. The entry count restarts too, because the kernel reuses descriptor
// numbers and a new listing must begin with a full batch.
void MarkFd(int fd, bool remote)
{
    if (fd >= 0 && fd < kMaxFd) {
        gRemoteFds[fd].store(remote ? 1 : 0, std::memory_order_relaxed);
        gEntriesRead[fd].store(0, std::memory_order_relaxed);
    }
}

// A path relative to dirFd (AT_FDCWD: the current folder) lies under the folder.
bool IsRemoteAt(int dirFd, const char* path)
{
    if (!gActive.load(std::memory_order_relaxed) || path == nullptr)
        return false;
    // An absolute path ignores dirFd, as it does in the real *at calls.
    if (path[0] == '/')
        return StartsWithFolder(path);
    // The directory's own mark decides. An empty path, as used with AT_EMPTY_PATH to mean dirFd
    // itself, also ends up here.
    if (dirFd != AT_FDCWD)
        return IsRemoteFd(dirFd);
    // For a path relative to the current folder, the current folder alone decides; the path is not
    // joined to it.
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr)
        return false;
    const std::size_t length = std::strlen(cwd);
    if (length + 1 < sizeof cwd) {
        cwd[length] = '/';
        cwd[length + 1] = '\0';
    }
    return StartsWithFolder(cwd);
}

bool IsRemote(const char* path)
{
    return IsRemoteAt(AT_FDCWD, path);
}

// Returns whether the descriptor was marked, so the closing calls know there is a mark to clear.
bool WaitIfRemoteFd(int fd, TKind kind)
{
    if (!IsRemoteFd(fd))
        return false;
    Wait(kind);
    return true;
}

// Reads the mode only when the flags promise one, since fetching an argument the caller did not
// pass is undefined. O_TMPFILE contains the O_DIRECTORY bit, so all its bits are compared; a plain
// nonzero test would take an O_DIRECTORY open for one with a mode.
int OpenFlagsMode(int flags, va_list args)
{
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        return va_arg(args, int);
    return 0;
}

// Marks local descriptors as well, as not remote, which wipes a mark left from an earlier use of
// the number. A failed open marks nothing, and its errno stays as the real call set it.
int AfterOpen(int fd, bool remote)
{
    if (fd >= 0)
        MarkFd(fd, remote);
    return fd;
}

// Runs when the library is loaded. If the folder is unset, relative or too long it returns early:
// no waits, and no report either, since Report then stays empty.
__attribute__((constructor)) void Configure()
{
    const char* folder = std::getenv("RIVANOME_LATENCY_DIR");
    if (folder == nullptr || folder[0] != '/' || std::strlen(folder) >= sizeof gConfig.Folder)
        return;
    std::strcpy(gConfig.Folder, folder);
    gConfig.FolderLength = std::strlen(folder);
    // Drops trailing slashes, so "/mnt/share/" becomes "/mnt/share". With the slash kept,
    // StartsWithFolder would look for the component border one character too late and miss the
    // files inside.
    while (gConfig.FolderLength > 1 && gConfig.Folder[gConfig.FolderLength - 1] == '/')
        gConfig.Folder[--gConfig.FolderLength] = '\0';
    // Microseconds to nanoseconds: "250" gives 250000. Text that is no number reads as 0, which
    // still counts each call but hardly delays it.
    if (const char* us = std::getenv("RIVANOME_LATENCY_US"))
        gConfig.Nanoseconds = std::atol(us) * 1000;
    // Only a positive batch is taken, because WaitForEntry divides by it.
    if (const char* batch = std::getenv("RIVANOME_LATENCY_BATCH"); batch != nullptr && std::atol(batch) > 0)
        gConfig.Batch = std::atol(batch);
    if (const char* report = std::getenv("RIVANOME_LATENCY_REPORT");
        report != nullptr && std::strlen(report) < sizeof gConfig.Report)
        std::strcpy(gConfig.Report, report);
    // Sleeps this short must not be rounded up by the default 50 us slack; threads made later inherit it.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    // Comes last: until it is set, IsRemoteAt answers no without looking at a half-filled gConfig.
    gActive.store(true);
}

// Writes a line such as "waits 3 stat 1 open 1 close 1 read 0" and so on through "other", zero
// counts included.
__attribute__((destructor)) void Report()
{
    if (gConfig.Report[0] == '\0')
        return;
    long total = 0;
    for (const auto& count : gCounts)
        total += count.load();
    char line[512];
    int length = std::snprintf(line, sizeof line, "waits %ld", total);
    // snprintf returns the length it wanted, not what fitted, so length can pass the end of the
    // buffer. The condition stops the loop before line + length and the remaining size go wrong.
    for (unsigned k = 0; k < kKinds && length > 0 && static_cast<std::size_t>(length) < sizeof line; ++k) {
        length += std::snprintf(line + length, sizeof line - static_cast<std::size_t>(length), " %s %ld", kKindNames[k],
                                gCounts[k].load());
    }
    // The real calls: the report file lies outside the folder, and this runs while the process ends.
    static auto* const realOpen = Next<int(const char*, int, ...)>("open");
    static auto* const realWrite = Next<ssize_t(int, const void*, size_t)>("write");
    static auto* const realClose = Next<int(int)>("close");
    // Appends, so several processes given the same report file each add their own line.
    const int fd = realOpen(gConfig.Report, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (length > 0 && static_cast<std::size_t>(length) < sizeof line - 1) {
        // The newline takes the place of the terminating zero; the write goes by length and needs
        // none.
        line[length++] = '\n';
        (void)!realWrite(fd, line, static_cast<std::size_t>(length));
    }
    realClose(fd);
}

} // namespace

extern "C" {

// Opening.

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int mode = OpenFlagsMode(flags, args);
    va_end(args);
    REAL("open", int(const char*, int, ...));
    // Decided once, before the real call, and used twice: for the wait and for the mark on the new
    // descriptor.
    const bool remote = IsRemote(path);
    if (remote)
        Wait(kOpen);
    // The mode is 0 when the caller gave none; the real open ignores it then.
    return AfterOpen(real(path, flags, mode), remote);
}

// Programs built for 64-bit file offsets call this name instead of open, so it needs a wrapper of
// its own.
int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int mode = OpenFlagsMode(flags, args);
    va_end(args);
    REAL("open64", int(const char*, int, ...));
    const bool remote = IsRemote(path);
    if (remote)
        Wait(kOpen);
    return AfterOpen(real(path, flags, mode), remote);
}

// Differs from open in judging a relative path by dirFd, so a file opened through a marked
// directory is marked in turn.
int openat(int dirFd, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int mode = OpenFlagsMode(flags, args);
    va_end(args);
    REAL("openat", int(int, const char*, int, ...));
    const bool remote = IsRemoteAt(dirFd, path);
    if (remote)
        Wait(kOpen);
    return AfterOpen(real(dirFd, path, flags, mode), remote);
}

int openat64(int dirFd, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int mode = OpenFlagsMode(flags, args);
    va_end(args);
    REAL("openat64", int(int, const char*, int, ...));
    const bool remote = IsRemoteAt(dirFd, path);
    if (remote)
        Wait(kOpen);
    return AfterOpen(real(dirFd, path, flags, mode), remote);
}

// Waits and marks through open, so nothing is counted here.
int creat(const char* path, mode_t mode)
{
    return open(path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

// The C library opens the file internally, not through the open above, so the wait and the mark
// have to be made here. The mark goes on the descriptor behind the stream.
FILE* fopen(const char* path, const char* mode)
{
    REAL("fopen", FILE * (const char*, const char*));
    const bool remote = IsRemote(path);
    if (remote)
        Wait(kOpen);
    FILE* file = real(path, mode);
    if (file != nullptr)
        MarkFd(::fileno(file), remote);
    return file;
}

FILE* fopen64(const char* path, const char* mode)
{
    REAL("fopen64", FILE * (const char*, const char*));
    const bool remote = IsRemote(path);
    if (remote)
        Wait(kOpen);
    FILE* file = real(path, mode);
    if (file != nullptr)
        MarkFd(::fileno(file), remote);
    return file;
}

// Status by path.

#define PATH_CALL(name, kind, ret, params, args, pathArg)                                                              \
    ret name params                                                                                                    \
    {                                                                                                                  \
        REAL(#name, ret params);                                                                                       \
        if (IsRemote(pathArg))                                                                                         \
            Wait(kind);                                                                                                \
        return real args;                                                                                              \
    }

// As PATH_CALL, with the directory descriptor a relative path starts from. params supplies both
// the signature and the type for the lookup; args keeps its parentheses, so "real args" becomes a
// call such as real(dirFd, path, flags).
#define AT_CALL(name, kind, ret, params, args, dirArg, pathArg)                                                        \
    ret name params                                                                                                    \
    {                                                                                                                  \
        REAL(#name, ret params);                                                                                       \
        if (IsRemoteAt(dirArg, pathArg))                                                                               \
            Wait(kind);                                                                                                \
        return real args;                                                                                              \
    }

// Lookups count as "stat", even access, readlink and statvfs; calls that change something count as
// "other".
PATH_CALL(stat, kStat, int, (const char* path, struct stat* buf), (path, buf), path)
PATH_CALL(lstat, kStat, int, (const char* path, struct stat* buf), (path, buf), path)
PATH_CALL(stat64, kStat, int, (const char* path, struct stat64* buf), (path, buf), path)
PATH_CALL(lstat64, kStat, int, (const char* path, struct stat64* buf), (path, buf), path)
PATH_CALL(__xstat, kStat, int, (int ver, const char* path, struct stat* buf), (ver, path, buf), path)
PATH_CALL(__lxstat, kStat, int, (int ver, const char* path, struct stat* buf), (ver, path, buf), path)
PATH_CALL(__xstat64, kStat, int, (int ver, const char* path, struct stat64* buf), (ver, path, buf), path)
PATH_CALL(__lxstat64, kStat, int, (int ver, const char* path, struct stat64* buf), (ver, path, buf), path)
PATH_CALL(access, kStat, int, (const char* path, int mode), (path, mode), path)
PATH_CALL(pathconf, kStat, long, (const char* path, int name), (path, name), path)
PATH_CALL(statvfs, kStat, int, (const char* path, struct statvfs* buf), (path, buf), path)
PATH_CALL(statvfs64, kStat, int, (const char* path, struct statvfs64* buf), (path, buf), path)
PATH_CALL(readlink, kStat, ssize_t, (const char* path, char* buf, size_t size), (path, buf, size), path)
PATH_CALL(unlink, kOther, int, (const char* path), (path), path)
PATH_CALL(rmdir, kOther, int, (const char* path), (path), path)
PATH_CALL(mkdir, kOther, int, (const char* path, mode_t mode), (path, mode), path)
PATH_CALL(chmod, kOther, int, (const char* path, mode_t mode), (path, mode), path)
PATH_CALL(truncate, kOther, int, (const char* path, off_t length), (path, length), path)
AT_CALL(fstatat, kStat, int, (int dirFd, const char* path, struct stat* buf, int flags), (dirFd, path, buf, flags),
        dirFd, path)
AT_CALL(fstatat64, kStat, int, (int dirFd, const char* path, struct stat64* buf, int flags), (dirFd, path, buf, flags),
        dirFd, path)
AT_CALL(__fxstatat, kStat, int, (int ver, int dirFd, const char* path, struct stat* buf, int flags),
        (ver, dirFd, path, buf, flags), dirFd, path)
AT_CALL(__fxstatat64, kStat, int, (int ver, int dirFd, const char* path, struct stat64* buf, int flags),
        (ver, dirFd, path, buf, flags), dirFd, path)
AT_CALL(statx, kStat, int, (int dirFd, const char* path, int flags, unsigned mask, struct statx* buf),
        (dirFd, path, flags, mask, buf), dirFd, path)
AT_CALL(faccessat, kStat, int, (int dirFd, const char* path, int mode, int flags), (dirFd, path, mode, flags), dirFd,
        path)
AT_CALL(unlinkat, kOther, int, (int dirFd, const char* path, int flags), (dirFd, path, flags), dirFd, path)
AT_CALL(mkdirat, kOther, int, (int dirFd, const char* path, mode_t mode), (dirFd, path, mode), dirFd, path)

// Renames: one round trip when either name lies under the folder.

int rename(const char* from, const char* to)
{
    REAL("rename", int(const char*, const char*));
    // One test for both names, so a rename inside the folder waits once and not twice.
    if (IsRemote(from) || IsRemote(to))
        Wait(kRename);
    return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    REAL("renameat", int(int, const char*, int, const char*));
    // Each name is judged against its own directory descriptor.
    if (IsRemoteAt(fromDir, from) || IsRemoteAt(toDir, to))
        Wait(kRename);
    return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    REAL("renameat2", int(int, const char*, int, const char*, unsigned));
    if (IsRemoteAt(fromDir, from) || IsRemoteAt(toDir, to))
        Wait(kRename);
    return real(fromDir, from, toDir, to, flags);
}

// Like rename, one wait for two names, but counted under "other".
int link(const char* from, const char* to)
{
    REAL("link", int(const char*, const char*));
    if (IsRemote(from) || IsRemote(to))
        Wait(kOther);
    return real(from, to);
}

// Descriptors opened under the folder.

#define FD_CALL(name, kind, ret, params, args, fdArg)                                                                  \
    ret name params                                                                                                    \
    {                                                                                                                  \
        REAL(#name, ret params);                                                                                       \
        WaitIfRemoteFd(fdArg, kind);                                                                                   \
        return real args;                                                                                              \
    }

// These go by the mark alone. Syncing and truncating count as writes.
FD_CALL(read, kRead, ssize_t, (int fd, void* buf, size_t size), (fd, buf, size), fd)
FD_CALL(pread, kRead, ssize_t, (int fd, void* buf, size_t size, off_t offset), (fd, buf, size, offset), fd)
FD_CALL(pread64, kRead, ssize_t, (int fd, void* buf, size_t size, off64_t offset), (fd, buf, size, offset), fd)
FD_CALL(write, kWrite, ssize_t, (int fd, const void* buf, size_t size), (fd, buf, size), fd)
FD_CALL(pwrite, kWrite, ssize_t, (int fd, const void* buf, size_t size, off_t offset), (fd, buf, size, offset), fd)
FD_CALL(pwrite64, kWrite, ssize_t, (int fd, const void* buf, size_t size, off64_t offset), (fd, buf, size, offset), fd)
FD_CALL(fstat, kStat, int, (int fd, struct stat* buf), (fd, buf), fd)
FD_CALL(fstat64, kStat, int, (int fd, struct stat64* buf), (fd, buf), fd)
FD_CALL(__fxstat, kStat, int, (int ver, int fd, struct stat* buf), (ver, fd, buf), fd)
FD_CALL(__fxstat64, kStat, int, (int ver, int fd, struct stat64* buf), (ver, fd, buf), fd)
FD_CALL(fstatvfs, kStat, int, (int fd, struct statvfs* buf), (fd, buf), fd)
FD_CALL(fpathconf, kStat, long, (int fd, int name), (fd, name), fd)
FD_CALL(flock, kLock, int, (int fd, int operation), (fd, operation), fd)
FD_CALL(fsync, kWrite, int, (int fd), (fd), fd)
FD_CALL(fdatasync, kWrite, int, (int fd), (fd), fd)
FD_CALL(ftruncate, kWrite, int, (int fd, off_t length), (fd, length), fd)
FD_CALL(fchmod, kOther, int, (int fd, mode_t mode), (fd, mode), fd)

int fcntl(int fd, int command, ...)
{
    va_list args;
    va_start(args, command);
    // Fetched as a pointer because the lock commands pass a struct flock*; the real fcntl
    // interprets it according to the command.
    void* argument = va_arg(args, void*);
    va_end(args);
    REAL("fcntl", int(int, int, ...));
    // Only the lock commands wait; reading or setting descriptor flags, for example, passes
    // without one.
    switch (command) {
    case F_SETLK:
    case F_SETLKW:
    case F_GETLK:
    case F_OFD_SETLK:
    case F_OFD_SETLKW:
    case F_OFD_GETLK:
        WaitIfRemoteFd(fd, kLock);
        break;
    default:
        break;
    }
    const int result = real(fd, command, argument);
    // A duplicate made this way refers to the same open file, so it inherits the mark. The command
    // must be checked as well: for others, such as F_GETFL, a result of 0 or more is not a
    // descriptor.
    if (result >= 0 && (command == F_DUPFD || command == F_DUPFD_CLOEXEC))
        MarkFd(result, IsRemoteFd(fd));
    return result;
}

// Goes through fcntl above, so locks are counted once and duplicates marked under either name.
int fcntl64(int fd, int command, ...)
{
    va_list args;
    va_start(args, command);
    void* argument = va_arg(args, void*);
    va_end(args);
    return fcntl(fd, command, argument);
}

int close(int fd)
{
    REAL("close", int(int));
    // The mark is cleared before the real close. Once that returns, another thread's open may be
    // given the same number, and clearing afterwards would erase the new file's mark.
    if (WaitIfRemoteFd(fd, kClose))
        MarkFd(fd, false);
    return real(fd);
}

int fclose(FILE* file)
{
    REAL("fclose", int(FILE*));
    // The descriptor is read first, as the stream is gone after the real fclose. A stream without
    // one, such as a memory stream, gives -1 and counts as local.
    const int fd = file != nullptr ? ::fileno(file) : -1;
    if (WaitIfRemoteFd(fd, kClose))
        MarkFd(fd, false);
    return real(file);
}

// Listings: the open, then one round trip per batch of entries and one for the end.

DIR* opendir(const char* path)
{
    REAL("opendir", DIR * (const char*));
    const bool remote = IsRemote(path);
    if (remote)
        Wait(kList);
    DIR* dir = real(path);
    // The stream's descriptor carries the mark, which is how readdir and closedir recognise it.
    // Marking also zeroes the entry count, so the first readdir waits.
    if (dir != nullptr)
        MarkFd(::dirfd(dir), remote);
    return dir;
}

// Adds no wait: the descriptor keeps the mark from its opening, and the readdir calls on the
// stream wait because of it.
DIR* fdopendir(int fd)
{
    REAL("fdopendir", DIR * (int));
    return real(fd);
}

namespace
{

void WaitForEntry(DIR* dir)
{
    const int fd = dir != nullptr ? ::dirfd(dir) : -1;
    if (!IsRemoteFd(fd))
        return;
    // fetch_add returns the count before this call, so with a batch of 128 the calls numbered 1,
    // 129 and 257 wait. A folder of 300 files takes 303 calls, with "." and ".." and the final
    // null, and so three waits.
    if (gEntriesRead[fd].fetch_add(1, std::memory_order_relaxed) % gConfig.Batch == 0)
        Wait(kList);
}

} // namespace

struct dirent* readdir(DIR* dir)
{
    REAL("readdir", struct dirent * (DIR*));
    WaitForEntry(dir);
    return real(dir);
}

// Shares the per-descriptor count with readdir, so mixing the two names does not add batches.
struct dirent64* readdir64(DIR* dir)
{
    REAL("readdir64", struct dirent64 * (DIR*));
    WaitForEntry(dir);
    return real(dir);
}

// One call already returns a whole buffer of entries, so each waits and the batch setting plays no
// part.
ssize_t getdents64(int fd, void* buf, size_t size)
{
    REAL("getdents64", ssize_t(int, void*, size_t));
    WaitIfRemoteFd(fd, kList);
    return real(fd, buf, size);
}

int closedir(DIR* dir)
{
    REAL("closedir", int(DIR*));
    // Taken before the real closedir frees the stream; the mark is cleared ahead of it for the
    // same reason as in close.
    const int fd = ::dirfd(dir);
    if (WaitIfRemoteFd(fd, kClose))
        MarkFd(fd, false);
    return real(dir);
}

} // extern "C"
