#ifndef RIVANOME_OS_INTERNAL_POSIXFD_H
#define RIVANOME_OS_INTERNAL_POSIXFD_H

#include "os/Files.h"
#include "os/Text.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>

// Internal to the OS layer's POSIX files: the native path, errno as error_code, and the one way they open
// regular files.
namespace rivanome::os::posix
{

// Every path goes to the kernel through here: lossless UTF-8, so undecodable names come back as they were.
inline std::string NativePath(std::wstring_view path)
{
    return WideToUtf8(path);
}

inline std::error_code LastError()
{
    return {errno, std::generic_category()};
}

// Repeats a system call that a signal interrupted. Not for close(): see TFileHandleTraits::Close.
template <typename TCall>
auto RetryOnEintr(TCall call)
{
    auto result = call();
    while (result == -1 && errno == EINTR)
        result = call();
    return result;
}

// The error for an entry that is not a regular file.
inline std::error_code NotRegularError(mode_t mode)
{
    return std::make_error_code(S_ISDIR(mode) ? std::errc::is_a_directory : std::errc::no_such_device);
}

// Opens a regular file without blocking and returns its descriptor (status, when asked, gets its fstat).
// Looks before opening: even opening a FIFO or a device wakes or affects whoever is at its other end (a
// watchdog arms, a tape rewinds). Checks again on the descriptor, since the entry may be replaced in between.
// On failure the owner holds nothing and ec says why.
inline TFileHandle OpenRegularNoBlock(const std::string& native, int flags, std::error_code& ec,
                                      struct stat* status = nullptr)
{
    struct stat st = {};
    if (::stat(native.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        ec = NotRegularError(st.st_mode);
        return TFileHandle();
    }
    TFileHandle fd(RetryOnEintr([&] { return ::open(native.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }));
    if (!fd.IsValid()) {
        ec = LastError();
        return fd;
    }
    if (::fstat(fd.Get(), &st) != 0) {
        ec = LastError();
        return TFileHandle();
    }
    if (!S_ISREG(st.st_mode)) {
        ec = NotRegularError(st.st_mode);
        return TFileHandle();
    }
    if (status != nullptr)
        *status = st;
    return fd;
}

} // namespace rivanome::os::posix

#endif
