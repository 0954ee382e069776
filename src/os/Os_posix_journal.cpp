// POSIX implementation of the held append-only files of Files.h.
#include "os/Files.h"
#include "os/Text.h"
#include "os/internal/PosixFd.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace rivanome::os
{
namespace
{

using posix::LastError;
using posix::RetryOnEintr;

// A writer's hold: a lock that ends with the process, so a killed run never leaves its journal held.
bool Hold(int fd, std::error_code& ec)
{
    if (RetryOnEintr([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0)
        return true;
    ec = errno == EWOULDBLOCK ? std::make_error_code(std::errc::device_or_resource_busy) : LastError();
    return false;
}

bool WriteAll(int fd, std::string_view bytes, std::error_code& ec)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ec = LastError();
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool SyncFd(int fd, std::error_code& ec)
{
    if (RetryOnEintr([&] { return ::fdatasync(fd); }) == 0)
        return true;
    ec = LastError();
    return false;
}

// Makes a new entry of the folder durable.
bool SyncFolderOf(const std::string& path, std::error_code& ec)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const TFileHandle fd(RetryOnEintr([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!fd.IsValid()) {
        ec = LastError();
        return false;
    }
    return RetryOnEintr([&] { return ::fsync(fd.Get()); }) == 0 || (ec = LastError(), false);
}

} // namespace

bool TAppendFile::Create(std::wstring_view path, std::string_view firstRecord, std::error_code& ec)
{
    Close();
    ec.clear();
    // A file-size limit then fails the write with EFBIG, as a full disk does, instead of killing the process.
    (void)::signal(SIGXFSZ, SIG_IGN);
    const std::string target = posix::NativePath(path);
    const std::size_t slash = target.rfind('/');
    // Written and held under a hidden name first, then linked under its own: a reader that finds the name
    // finds the first record and the hold with it. A link never replaces what holds the name.
    std::string temp =
        target.substr(0, slash == std::string::npos ? 0 : slash + 1) + ".new-" + std::to_string(::getpid()) + "-XXXXXX";
    TFileHandle fd(::mkostemp(temp.data(), O_CLOEXEC | O_APPEND));
    if (!fd.IsValid()) {
        ec = LastError();
        return false;
    }
    bool made = Hold(fd.Get(), ec) && WriteAll(fd.Get(), firstRecord, ec) && SyncFd(fd.Get(), ec);
    if (made && ::link(temp.c_str(), target.c_str()) != 0) {
        ec = LastError();
        // A file system without hard links: a move that never replaces keeps the file and its hold as well.
        made = ec != std::errc::file_exists && MoveFileNoReplace(Utf8ToWide(temp), path, ec);
    }
    ::unlink(temp.c_str());
    if (!made || !SyncFolderOf(target, ec)) {
        if (made)
            ::unlink(target.c_str());
        return false;
    }
    fFile = std::move(fd);
    return true;
}

bool TAppendFile::OpenHeld(std::wstring_view path, std::error_code& ec, bool create)
{
    Close();
    ec.clear();
    const std::string native = posix::NativePath(path);
    TFileHandle fd = create ? TFileHandle(RetryOnEintr([&] {
        return ::open(native.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    }))
                            : posix::OpenRegularNoBlock(native, O_RDWR | O_APPEND, ec);
    if (!fd.IsValid() && !ec)
        ec = LastError();
    if (!fd.IsValid() || !Hold(fd.Get(), ec))
        return false;
    fFile = std::move(fd);
    return true;
}

bool TAppendFile::Append(std::string_view bytes, std::error_code& ec)
{
    ec.clear();
    if (!fFile.IsValid()) {
        ec = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    return WriteAll(fFile.Get(), bytes, ec);
}

bool TAppendFile::Sync(std::error_code& ec)
{
    ec.clear();
    if (!fFile.IsValid()) {
        ec = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    return SyncFd(fFile.Get(), ec);
}

} // namespace rivanome::os
