#ifndef RIVANOME_OS_POSIXFD_H
#define RIVANOME_OS_POSIXFD_H

// Internal to the POSIX files of the OS layer: a file descriptor owner and errno as error_code.
#include <cerrno>
#include <system_error>
#include <unistd.h>

namespace rivanome::os::posix
{

inline std::error_code LastError()
{
    return {errno, std::generic_category()};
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

} // namespace rivanome::os::posix

#endif
