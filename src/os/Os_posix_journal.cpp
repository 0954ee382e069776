// POSIX implementation of the journal services of Os.h: folders, file stamps, append-only files.
#include "os/Files.h"
#include "os/PosixFd.h"
#include "os/Text.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace rivanome::os
{
namespace
{

using posix::LastError;
using posix::RetryOnEintr;

bool IsFolder(const std::string& path)
{
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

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

bool GetFileStamp(std::wstring_view path, TFileStamp& stamp)
{
    struct stat st = {};
    if (path.empty() || ::stat(posix::NativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    stamp.Size = static_cast<std::uint64_t>(st.st_size);
    stamp.ModTime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool TAppendFile::Create(std::wstring_view path, std::error_code& ec)
{
    Close();
    ec.clear();
    const int fd = RetryOnEintr([&] {
        return ::open(posix::NativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    });
    if (fd < 0) {
        ec = LastError();
        return false;
    }
    fFile.Reset(fd);
    return true;
}

bool TAppendFile::OpenExisting(std::wstring_view path, std::error_code& ec)
{
    Close();
    ec.clear();
    struct stat st = {};
    const int fd = RetryOnEintr(
        [&] { return ::open(posix::NativePath(path).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK); });
    if (fd < 0) {
        ec = LastError();
        return false;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ec = S_ISREG(st.st_mode) ? LastError() : posix::NotRegularError(st.st_mode);
        ::close(fd);
        return false;
    }
    fFile.Reset(fd);
    return true;
}

bool TAppendFile::Append(std::string_view bytes, std::error_code& ec)
{
    ec.clear();
    if (!fFile.IsValid()) {
        ec = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(static_cast<int>(fFile.Get()), bytes.data() + done, bytes.size() - done);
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

bool TAppendFile::Sync(std::error_code& ec)
{
    ec.clear();
    if (!fFile.IsValid() || RetryOnEintr([&] { return ::fsync(static_cast<int>(fFile.Get())); }) != 0) {
        ec = !fFile.IsValid() ? std::make_error_code(std::errc::bad_file_descriptor) : LastError();
        return false;
    }
    return true;
}

void TAppendFile::Close()
{
    fFile.Reset();
}

} // namespace rivanome::os
