// POSIX implementation of the journal services of Files.h: folders, file stamps, append-only files.
#include "os/Files.h"
#include "os/PosixFd.h"
#include "os/Text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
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
    stamp.Identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

namespace
{

// The reserve and the mapped window grow by this much: a journal line is some 200 bytes.
constexpr std::uint64_t kReserveStep = std::uint64_t{64} << 10;

bool WriteZeros(int fd, std::uint64_t offset, std::uint64_t count)
{
    static const char kZeros[kReserveStep] = {};
    while (count > 0) {
        const ssize_t n = ::pwrite(fd, kZeros, count < kReserveStep ? count : kReserveStep, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        offset += static_cast<std::uint64_t>(n);
        count -= static_cast<std::uint64_t>(n);
    }
    return true;
}

} // namespace

bool TAppendFile::Create(std::wstring_view path, std::error_code& ec)
{
    Close();
    ec.clear();
    const int fd = RetryOnEintr(
        [&] { return ::open(posix::NativePath(path).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600); });
    if (fd < 0) {
        ec = LastError();
        return false;
    }
    fFile.Reset(fd);
    fMapping = true;
    fPositioned = true;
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

bool TAppendFile::AppendMapped(std::string_view& bytes)
{
    const int fd = static_cast<int>(fFile.Get());
    while (!bytes.empty()) {
        if (fView == nullptr || fEnd >= fViewStart + fViewSize) {
            Unmap();
            const std::uint64_t start = fEnd / kReserveStep * kReserveStep;
            // Space is reserved by writing zeros, not left as a hole: a full disk then fails this write rather
            // than raising a signal at the first store into the mapping.
            const std::uint64_t limit = start + kReserveStep;
            const std::uint64_t from = fReserved > fEnd ? fReserved : fEnd;
            if (from < limit && !WriteZeros(fd, from, limit - from)) {
                // The zeros written so far are reserve all the same.
                struct stat st = {};
                if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > fEnd)
                    fReserved = static_cast<std::uint64_t>(st.st_size);
                return false;
            }
            if (fReserved < limit)
                fReserved = limit;
            void* view =
                ::mmap(nullptr, kReserveStep, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(start));
            if (view == MAP_FAILED)
                return false;
            fView = static_cast<char*>(view);
            fViewStart = start;
            fViewSize = kReserveStep;
        }
        const std::size_t room = static_cast<std::size_t>(fViewStart + fViewSize - fEnd);
        const std::size_t n = bytes.size() < room ? bytes.size() : room;
        std::memcpy(fView + (fEnd - fViewStart), bytes.data(), n);
        fEnd += n;
        bytes.remove_prefix(n);
    }
    return true;
}

bool TAppendFile::Append(std::string_view bytes, std::error_code& ec)
{
    ec.clear();
    if (!fFile.IsValid()) {
        ec = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    if (fMapping && !AppendMapped(bytes)) {
        Unmap();
        fMapping = false;
    }
    const int fd = static_cast<int>(fFile.Get());
    // A created file is written at fEnd, before any reserve; an opened one at its end, by O_APPEND.
    while (!bytes.empty()) {
        const ssize_t n = fPositioned ? ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(fEnd))
                                      : ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ec = LastError();
            return false;
        }
        fEnd += static_cast<std::uint64_t>(n);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void TAppendFile::Unmap()
{
    if (fView != nullptr)
        ::munmap(fView, fViewSize);
    fView = nullptr;
    fViewSize = 0;
}

void TAppendFile::CutReserve()
{
    Unmap();
    if (fReserved <= fEnd)
        return;
    // Only while the file still ends where the reserve put it: what another writer has added since stays.
    struct stat st = {};
    if (::fstat(static_cast<int>(fFile.Get()), &st) == 0 && static_cast<std::uint64_t>(st.st_size) == fReserved)
        (void)RetryOnEintr([&] { return ::ftruncate(static_cast<int>(fFile.Get()), static_cast<off_t>(fEnd)); });
    fReserved = 0;
}

bool TAppendFile::Sync(std::error_code& ec)
{
    ec.clear();
    if (!fFile.IsValid()) {
        ec = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    // The reserve goes first so that the durable file ends with the last record; fsync also writes the pages
    // stored to through the mapping.
    CutReserve();
    if (RetryOnEintr([&] { return ::fsync(static_cast<int>(fFile.Get())); }) != 0) {
        ec = LastError();
        return false;
    }
    return true;
}

void TAppendFile::Close()
{
    if (fFile.IsValid())
        CutReserve();
    fFile.Reset();
    fMapping = false;
    fPositioned = false;
    fEnd = 0;
    fReserved = 0;
}

} // namespace rivanome::os
