// POSIX implementation of the file services of Files.h.
#include "os/Files.h"
#include "os/internal/PosixFd.h"

#include <cerrno>
#include <cstdint>
#include <cstdio> // renameat2
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace rivanome::os
{
namespace
{

using posix::CreateFileBeside;
using posix::LastError;
using posix::NativePath;
using posix::NotRegularError;
using posix::OpenRegularNoBlock;
using posix::RetryOnEintr;
using posix::WriteAll;

// Opens the path and takes a non-blocking flock of the given kind. Only regular files qualify.
bool ProbeOpen(std::wstring_view path, int mode, int lockKind)
{
    if (path.empty())
        return false;
    std::error_code ec;
    struct stat st = {};
    TFileHandle fd = OpenRegularNoBlock(NativePath(path), mode, ec, &st);
    if (!fd.IsValid())
        return false;
    // The read-only attribute is the owner-write bit; root would otherwise open such a file anyway.
    if (mode != O_RDONLY && (st.st_mode & S_IWUSR) == 0)
        return false;
    return RetryOnEintr([&] { return ::flock(fd.Get(), lockKind | LOCK_NB); }) == 0;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

TFileIdentity IdentityOf(const struct stat& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::int64_t Nanoseconds(const struct statx_timestamp& t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The stamp of what path names relative to dirfd (statx flags: AT_EMPTY_PATH for dirfd itself), with the
// birth time where the file system keeps one; mode receives the entry's kind and bits.
bool StampAt(int dirfd, const char* path, int flags, TFileStamp& stamp, unsigned& mode)
{
    struct statx sx = {};
    if (::statx(dirfd, path, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return false;
    stamp.Size = sx.stx_size;
    stamp.ModTime = Nanoseconds(sx.stx_mtime);
    stamp.Identity = {static_cast<std::uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor)), sx.stx_ino,
                      (sx.stx_mask & STATX_BTIME) != 0 ? Nanoseconds(sx.stx_btime) : 0};
    mode = sx.stx_mode;
    return true;
}

// The exclusive create is atomic on every file system, NFS included: once it succeeds the name is ours. The
// reservation stays open and locked until the rename, so another run's write probe leaves it alone, and it is
// checked to be still ours just before the rename, so nothing that took its place is ever replaced. Never
// link + unlink: a concurrent run can make the unlink remove another file.
bool MoveByReservation(const std::string& src, const std::string& dst, std::error_code& ec,
                       const std::function<void()>& afterReserve)
{
    const TFileHandle fd(
        RetryOnEintr([&] { return ::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); }));
    if (!fd.IsValid()) {
        ec = LastError();
        return false;
    }
    struct stat reserved = {};
    if (::fstat(fd.Get(), &reserved) != 0) {
        ec = LastError();
        ::unlink(dst.c_str());
        return false;
    }
    // A probe that opened it first holds the lock only while it reads nothing and lets go: the name is ours
    // by the create whichever way this goes.
    (void)RetryOnEintr([&] { return ::flock(fd.Get(), LOCK_EX | LOCK_NB); });
    if (afterReserve)
        afterReserve();
    struct stat now = {};
    if (::lstat(dst.c_str(), &now) != 0 || !SameFile(now, reserved)) {
        // Moved away by another program: what the name holds now is not ours to replace or remove.
        ec = FileSwappedError();
        return false;
    }
    // Replacing is intended here, and only here: the name holds our own empty reservation.
    if (RetryOnEintr([&] { return ::rename(src.c_str(), dst.c_str()); }) == 0)
        return true;
    ec = LastError();
    // Remove the reservation only while the name still is it: a rename that did happen but reported an error
    // (an NFS retry) has put the source there, and that must stay.
    if (::lstat(dst.c_str(), &now) == 0 && SameFile(now, reserved))
        ::unlink(dst.c_str());
    return false;
}

// The second way, for anything but a folder: reserve the target, then rename over the reservation.
bool MoveNonFolderByReservation(const std::string& src, const std::string& dst, std::error_code& ec,
                                const std::function<void()>& afterReserve)
{
    struct stat source = {};
    if (::lstat(src.c_str(), &source) != 0) {
        ec = LastError();
        return false;
    }
    if (S_ISDIR(source.st_mode)) {
        ec = std::make_error_code(std::errc::is_a_directory);
        return false;
    }
    return MoveByReservation(src, dst, ec, afterReserve);
}

bool MoveNames(const std::string& src, const std::string& dst, std::error_code& ec)
{
#if defined(RENAME_NOREPLACE)
    if (RetryOnEintr([&] { return ::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE); }) == 0)
        return true;
    // Some file systems (older NFS, FUSE, CIFS) refuse the flag itself; only then take the second way.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        ec = LastError();
        return false;
    }
#endif
    return MoveNonFolderByReservation(src, dst, ec, {});
}

bool IsFolder(const std::string& path)
{
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::wstring_view PathDelimiters()
{
    return L"/";
}

wchar_t PathDelimiter()
{
    return L'/';
}

bool FileNamesIgnoreCase()
{
    return false;
}

bool FileExists(std::wstring_view path)
{
    if (path.empty())
        return false;
    struct stat st = {};
    return ::stat(NativePath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool EntryExists(std::wstring_view path)
{
    if (path.empty())
        return false;
    struct stat st = {};
    return ::lstat(NativePath(path).c_str(), &st) == 0;
}

bool SameStoredName(std::wstring_view a, std::wstring_view b)
{
    if (a == b)
        return true;
    // Different wide names can be stored alike only through characters outside ASCII (an unpaired surrogate).
    return !(IsAscii(a) && IsAscii(b)) && NativePath(a) == NativePath(b);
}

bool DirExists(std::wstring_view path)
{
    if (path.empty())
        return false;
    struct stat st = {};
    return ::stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileIsReadOnly(std::wstring_view path)
{
    if (path.empty())
        return false;
    struct stat st = {};
    return ::stat(NativePath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

bool CanOpenForWrite(std::wstring_view path)
{
    return ProbeOpen(path, O_WRONLY, LOCK_EX);
}

bool CanOpenForRead(std::wstring_view path)
{
    return ProbeOpen(path, O_RDONLY, LOCK_SH);
}

bool MoveFileNoReplace(std::wstring_view from, std::wstring_view to, std::error_code& ec)
{
    ec.clear();
    return MoveNames(NativePath(from), NativePath(to), ec);
}

bool MoveFileByReservation(std::wstring_view from, std::wstring_view to, std::error_code& ec)
{
    return MoveFileByReservation(from, to, ec, {});
}

bool MoveFileByReservation(std::wstring_view from, std::wstring_view to, std::error_code& ec,
                           const std::function<void()>& afterReserve)
{
    ec.clear();
    return MoveNonFolderByReservation(NativePath(from), NativePath(to), ec, afterReserve);
}

std::size_t MaxNameBytes(std::wstring_view folder)
{
    constexpr std::size_t kUsualNameMax = 255;
    const std::string native = NativePath(folder.empty() ? std::wstring_view(L".") : folder);
    const long limit = ::pathconf(native.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : kUsualNameMax;
}

bool GetFileStamp(std::wstring_view path, TFileStamp& stamp)
{
    unsigned mode = 0;
    return !path.empty() && StampAt(AT_FDCWD, NativePath(path).c_str(), AT_SYMLINK_NOFOLLOW, stamp, mode) &&
           S_ISREG(mode);
}

std::int64_t FileTimeNow()
{
    struct timespec now = {};
    (void)::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool TFileHandleTraits::Close(TValue fd)
{
    return ::close(fd) == 0;
}

bool TReadStream::Open(std::wstring_view path, std::error_code& ec)
{
    Close();
    ec.clear();
    struct stat st = {};
    TFileHandle fd = OpenRegularNoBlock(NativePath(path), O_RDONLY, ec, &st);
    if (!fd.IsValid())
        return false;
    fHandle = std::move(fd);
    fSize = static_cast<std::uint64_t>(st.st_size);
    fIdentity = IdentityOf(st);
    return true;
}

bool TReadStream::OpenExclusive(std::wstring_view path, bool& readable)
{
    Close();
    readable = false;
    if (path.empty())
        return false;
    const std::string native = NativePath(path);
    // Looks before opening: a FIFO or device is never opened, as opening one wakes whoever is at its other end.
    // A link is not followed: what the name holds is what would move. The read-only attribute is checked here
    // too (root would open such a file anyway), and again below.
    struct stat st = {};
    if (::lstat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0)
        return false;
    constexpr int kFlags = O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;
    TFileHandle fd(RetryOnEintr([&] { return ::open(native.c_str(), O_RDWR | kFlags); }));
    if (!fd.IsValid() && errno == EACCES) {
        // Writable but not readable: the probe passes on its own handle, and the caller's read says why it fails.
        TFileHandle writeOnly(RetryOnEintr([&] { return ::open(native.c_str(), O_WRONLY | kFlags); }));
        return writeOnly.IsValid() && RetryOnEintr([&] { return ::flock(writeOnly.Get(), LOCK_EX | LOCK_NB); }) == 0;
    }
    if (!fd.IsValid() || RetryOnEintr([&] { return ::flock(fd.Get(), LOCK_EX | LOCK_NB); }) != 0)
        return false;
    // What is kept comes from the file opened: the name may have been given to another entry since the look.
    unsigned mode = 0;
    if (!StampAt(fd.Get(), "", AT_EMPTY_PATH, fStamp, mode) || !S_ISREG(mode) || (mode & S_IWUSR) == 0)
        return false;
    fHandle = std::move(fd);
    fSize = fStamp.Size;
    fIdentity = fStamp.Identity;
    fHaveStamp = true;
    readable = true;
    return true;
}

bool TReadStream::MoveNoReplace(std::wstring_view from, std::wstring_view to, std::error_code& ec)
{
    return NameHoldsFile(from, ec) && MoveCheckedNoReplace(from, to, ec);
}

bool TReadStream::NameHoldsFile(std::wstring_view from, std::error_code& ec)
{
    ec.clear();
    if (!IsOpen()) {
        ec = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    struct stat now = {};
    if (::lstat(NativePath(from).c_str(), &now) != 0) {
        ec = LastError();
        return false;
    }
    // Held by us, the file cannot be moved by another run of the program; anything else at the name means
    // another program moved it, and the file there was never read.
    if (!(IdentityOf(now) == fIdentity)) {
        ec = FileSwappedError();
        return false;
    }
    return true;
}

bool TReadStream::MoveCheckedNoReplace(std::wstring_view from, std::wstring_view to, std::error_code& ec, bool confirm)
{
    ec.clear();
    if (!IsOpen()) {
        ec = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    const std::string src = NativePath(from);
    if (!MoveNames(src, NativePath(to), ec)) {
        // A reply lost on the way (a share retrying a rename that was done): the names say it moved.
        struct stat st = {};
        std::error_code look;
        if (ec == FileSwappedError() || ::lstat(src.c_str(), &st) == 0 || errno != ENOENT || !NameHoldsFile(to, look))
            return false;
        ec.clear();
        return true;
    }
    // The rename went by name: another program may have put its own file there since the check.
    return !confirm || ConfirmMove(from, to, ec);
}

bool TReadStream::ConfirmMove(std::wstring_view from, std::wstring_view to, std::error_code& ec, bool seen)
{
    ec.clear();
    if (seen || NameHoldsFile(to, ec))
        return true;
    std::error_code back;
    (void)MoveNames(NativePath(to), NativePath(from), back);
    ec = FileSwappedError();
    return false;
}

std::ptrdiff_t TReadStream::ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::error_code& ec)
{
    ec.clear();
    if (!IsOpen()) {
        ec = std::make_error_code(std::errc::bad_file_descriptor);
        return -1;
    }
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    // A short count is no end (network file systems, signals): read on until the size seen at open or 0.
    // A size of 0 proves nothing (procfs and some FUSE files say 0 and hold data), so such a file reads to 0.
    while (done < size && (fSize == 0 || offset + done < fSize)) {
        const ssize_t n = ::pread(fHandle.Get(), out + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ec = LastError();
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::ptrdiff_t>(done);
}

void TReadStream::Close()
{
    fHandle.Reset();
    fIdentity = {};
    fSize = kUnknownSize;
    fHaveStamp = false;
}

bool ReadWholeFile(std::wstring_view path, std::size_t maxBytes, std::string& bytes, std::error_code& ec)
{
    ec.clear();
    bytes.clear();
    if (path.empty()) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return false;
    }
    TFileHandle fd = OpenRegularNoBlock(NativePath(path), O_RDONLY, ec);
    if (!fd.IsValid())
        return false;
    // A writer holding an exclusive lock means the contents are in flux: fail rather than wait.
    if (RetryOnEintr([&] { return ::flock(fd.Get(), LOCK_SH | LOCK_NB); }) != 0) {
        ec = LastError();
        return false;
    }
    std::string out;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ec = LastError();
            return false;
        }
        if (n == 0)
            break;
        if (out.size() + static_cast<std::size_t>(n) > maxBytes) {
            ec = std::make_error_code(std::errc::file_too_large);
            return false;
        }
        out.append(chunk, static_cast<std::size_t>(n));
    }
    bytes = std::move(out);
    return true;
}

bool WriteWholeFile(std::wstring_view path, std::string_view bytes, std::error_code& ec)
{
    ec.clear();
    if (path.empty()) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return false;
    }
    const std::string target = NativePath(path);
    struct stat existing = {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        ec = NotRegularError(existing.st_mode);
        return false;
    }
    // The read-only attribute is the owner-write bit; root would otherwise replace such a file anyway.
    if (exists && (existing.st_mode & S_IWUSR) == 0) {
        ec = std::make_error_code(std::errc::permission_denied);
        return false;
    }
    // A new file gets 0666 less the umask, applied by the kernel; a replaced one keeps its exact mode.
    std::string temp;
    TFileHandle fd(CreateFileBeside(target, exists ? existing.st_mode & 07777 : 0666, temp));
    if (!fd.IsValid()) {
        ec = LastError();
        return false;
    }
    bool ok = true;
    if (exists && ::fchmod(fd.Get(), existing.st_mode & 07777) != 0) {
        ec = LastError();
        ok = false;
    }
    ok = ok && WriteAll(fd.Get(), bytes, ec);
    if (ok && RetryOnEintr([&] { return ::fsync(fd.Get()); }) != 0) {
        ec = LastError();
        ok = false;
    }
    if (!fd.Close() && ok) {
        ec = LastError();
        ok = false;
    }
    // Replacing is intended here: the new file takes the old one's place in one step.
    if (ok && RetryOnEintr([&] { return ::rename(temp.c_str(), target.c_str()); }) != 0) {
        ec = LastError();
        ok = false;
    }
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

std::wstring_view NativeLineBreak()
{
    return L"\n";
}

bool CreateFolders(std::wstring_view folder, std::error_code& ec)
{
    ec.clear();
    std::string path = posix::NativePath(folder);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty()) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return false;
    }
    if (IsFolder(path))
        return true;
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !CreateFolders(Utf8ToWide(path.substr(0, slash)), ec))
        return false;
    // The journal may hold the names of the user's files: private to the user.
    if (::mkdir(path.c_str(), 0700) != 0 && !(errno == EEXIST && IsFolder(path))) {
        ec = LastError();
        return false;
    }
    return true;
}

bool RemoveFile(std::wstring_view path, std::error_code& ec)
{
    ec.clear();
    if (::unlink(posix::NativePath(path).c_str()) != 0) {
        ec = LastError();
        return false;
    }
    return true;
}

} // namespace rivanome::os
