#ifndef RIVANOME_OS_POSIXFD_H
#define RIVANOME_OS_POSIXFD_H

// Internal to the POSIX files of the OS layer: a file descriptor owner, errno as error_code, and the one way
// they open files.
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace rivanome::os::posix
{

inline std::error_code LastError()
{
    return {errno, std::generic_category()};
}

// Repeats a system call that a signal interrupted. Not for close(): Linux has released the descriptor even
// when close reports EINTR.
template <typename TCall>
auto RetryOnEintr(TCall call)
{
    auto result = call();
    while (result == -1 && errno == EINTR)
        result = call();
    return result;
}

class TScopedFd
{
public:
    explicit TScopedFd(int fd) : fFd(fd) {}
    ~TScopedFd()
    {
        if (fFd >= 0)
            ::close(fFd);
    }
    TScopedFd(const TScopedFd&) = delete;
    TScopedFd& operator=(const TScopedFd&) = delete;
    int Get() const { return fFd; }
    // Hands the descriptor to the caller, who closes it.
    int Release()
    {
        const int fd = fFd;
        fFd = -1;
        return fd;
    }

private:
    int fFd;
};

// The error for an entry that is not a regular file.
inline std::error_code NotRegularError(mode_t mode)
{
    return std::make_error_code(S_ISDIR(mode) ? std::errc::is_a_directory : std::errc::no_such_device);
}

// Opens a regular file without blocking and returns its descriptor (status, when asked, gets its fstat).
// Looks before opening: even opening a FIFO or a device wakes or affects whoever is at its other end (a
// watchdog arms, a tape rewinds). Checks again on the descriptor, since the entry may be replaced in between.
// On failure returns -1 and fills ec.
inline int OpenRegularNoBlock(const std::string& native, int flags, std::error_code& ec, struct stat* status = nullptr)
{
    struct stat st = {};
    if (::stat(native.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        ec = NotRegularError(st.st_mode);
        return -1;
    }
    const int fd = RetryOnEintr([&] { return ::open(native.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
    if (fd < 0) {
        ec = LastError();
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        ec = LastError();
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ec = NotRegularError(st.st_mode);
        ::close(fd);
        return -1;
    }
    if (status != nullptr)
        *status = st;
    return fd;
}

} // namespace rivanome::os::posix

#endif
