// POSIX implementation of the held append-only files of Files.h.
#include "os/Files.h"
#include "os/Text.h"
#include "os/internal/PosixFd.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace rivanome::os
{
namespace
{

using posix::LastError;
using posix::RetryOnEintr;

// True where the call answered 0; else false with ec set from errno.
bool Succeeded(int result, std::error_code& ec)
{
    ec = result == 0 ? std::error_code() : LastError();
    return result == 0;
}

// A writer's hold: a lock that ends with the process, so a killed run never leaves its journal held.
bool Hold(int fd, std::error_code& ec)
{
    const bool held = Succeeded(RetryOnEintr([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }), ec);
    ec =
        ec == std::errc::resource_unavailable_try_again ? std::make_error_code(std::errc::device_or_resource_busy) : ec;
    return held;
}

} // namespace

bool TAppendFile::Create(std::wstring_view path, std::string_view firstRecord, std::error_code& ec)
{
    Close();
    // A file-size limit then fails the write with EFBIG, as a full disk does, instead of killing the process.
    (void)::signal(SIGXFSZ, SIG_IGN);
    // Written and held under another name first, then linked under its own: a reader that finds the name finds
    // the first record and the hold with it. A link never replaces what holds the name.
    const std::string target = posix::NativePath(path);
    std::string temp;
    TFileHandle fd(posix::CreateFileBeside(target, 0600, temp));
    bool made = Succeeded(fd.IsValid() ? 0 : -1, ec) && Hold(fd.Get(), ec) &&
                posix::WriteAll(fd.Get(), firstRecord, ec) && Succeeded(::fdatasync(fd.Get()), ec);
    if (made && !Succeeded(::link(temp.c_str(), target.c_str()), ec)) // a file system without hard links: a move
        made = ec != std::errc::file_exists && MoveFileNoReplace(Utf8ToWide(temp), path, ec);
    if (fd.IsValid())
        ::unlink(temp.c_str());
    // The new entry made durable with its folder.
    const std::string folder = target.substr(0, target.rfind('/') + 1) + ".";
    const TFileHandle dir(made ? ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
    if (made && (!Succeeded(dir.IsValid() ? 0 : -1, ec) || !Succeeded(::fsync(dir.Get()), ec))) {
        ::unlink(target.c_str());
        made = false;
    }
    fFile = made ? std::move(fd) : TFileHandle();
    return made;
}

bool TAppendFile::OpenHeld(std::wstring_view path, std::error_code& ec, bool create)
{
    ec.clear();
    fFile =
        posix::OpenRegularNoBlock(posix::NativePath(path), O_RDWR | O_APPEND | (create ? O_CREAT | O_NOFOLLOW : 0), ec);
    if (fFile.IsValid() && !Hold(fFile.Get(), ec))
        Close();
    return fFile.IsValid();
}

// A closed file fails as the system fails a descriptor that is none (EBADF).
bool TAppendFile::Append(std::string_view bytes, std::error_code& ec)
{
    return posix::WriteAll(fFile.Get(), bytes, ec);
}

bool TAppendFile::Sync(std::error_code& ec)
{
    return Succeeded(RetryOnEintr([&] { return ::fdatasync(fFile.Get()); }), ec);
}

} // namespace rivanome::os
