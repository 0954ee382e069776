#ifndef RIVANOME_OS_INTERNAL_POSIXFD_H
#define RIVANOME_OS_INTERNAL_POSIXFD_H

#include "os/Files.h"
#include "os/Text.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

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
// On failure the owner holds nothing and ec says why. A file the flags ask to create gets mode 0600.
inline TFileHandle OpenRegularNoBlock(const std::string& native, int flags, std::error_code& ec,
                                      struct stat* status = nullptr)
{
    struct stat st = {};
    if (::stat(native.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        ec = NotRegularError(st.st_mode);
        return TFileHandle();
    }
    TFileHandle fd(
        RetryOnEintr([&] { return ::open(native.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600); }));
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

// Writes every byte, going on after a short write or a signal.
inline bool WriteAll(int fd, std::string_view bytes, std::error_code& ec)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ec = LastError();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Creates a new file beside target, named target + "." + six letters or digits, with the mode asked (less the
// umask); -1 with errno when no name is free or creating fails.
inline int CreateFileBeside(const std::string& target, mode_t mode, std::string& temp)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<std::uint64_t> sequence{0};
    std::uint64_t seed = (static_cast<std::uint64_t>(::getpid()) << 32) ^
                         static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::uint64_t n = seed ^ (++sequence * 0x9E3779B97F4A7C15ULL);
        temp = target + ".";
        for (int i = 0; i < 6; ++i, n /= 36)
            temp.push_back(kLetters[n % 36]);
        const int fd =
            RetryOnEintr([&] { return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode); });
        if (fd >= 0 || errno != EEXIST)
            return fd;
        seed = seed * 6364136223846793005ULL + 1;
    }
    errno = EEXIST;
    return -1;
}

} // namespace rivanome::os::posix

#endif
