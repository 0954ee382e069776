// POSIX implementation of the journal services of Files.h: folders, file stamps, held append-only files.
#include "os/Files.h"
#include "os/Text.h"
#include "os/internal/PosixFd.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

// Makes a new entry of the folder durable.
void SyncFolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    TFileHandle fd(RetryOnEintr([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (fd.IsValid())
        (void)RetryOnEintr([&] { return ::fsync(fd.Get()); });
}

} // namespace

bool TAppendFile::Create(std::wstring_view path, std::string_view firstRecord, std::error_code& ec)
{
    Close();
    ec.clear();
    const std::string target = posix::NativePath(path);
    const std::size_t slash = target.rfind('/');
    // Written and held under a hidden name first, then linked under its own: a reader that finds the name
    // finds the first record and the hold with it. A link never replaces what holds the name.
    std::string temp =
        target.substr(0, slash == std::string::npos ? 0 : slash + 1) + ".new-" + std::to_string(::getpid()) + "-XXXXXX";
    TFileHandle fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.IsValid()) {
        ec = LastError();
        return false;
    }
    const bool written = ::fchmod(fd.Get(), 0600) == 0 && Hold(fd.Get(), ec) && WriteAll(fd.Get(), firstRecord, ec) &&
                         RetryOnEintr([&] { return ::fsync(fd.Get()); }) == 0;
    if (!written && !ec)
        ec = LastError();
    bool linked = written && ::link(temp.c_str(), target.c_str()) == 0;
    if (written && !linked) {
        ec = LastError();
        // A file system without hard links: a move that never replaces keeps the file and its hold as well.
        if (ec != std::errc::file_exists)
            linked = MoveFileNoReplace(Utf8ToWide(temp), path, ec);
    }
    ::unlink(temp.c_str());
    if (!linked)
        return false;
    SyncFolderOf(target);
    // Read-write from mkostemp, as the mapping needs; records go through the mapping from the end of the first.
    fFile = std::move(fd);
    fEnd = firstRecord.size();
    fMapped = true;
    return true;
}

bool TAppendFile::OpenHeld(std::wstring_view path, std::error_code& ec)
{
    Close();
    ec.clear();
    TFileHandle fd = posix::OpenRegularNoBlock(posix::NativePath(path), O_RDWR | O_APPEND, ec);
    if (!fd.IsValid() || !Hold(fd.Get(), ec))
        return false;
    fFile = std::move(fd);
    return true;
}

bool TAppendFile::ReadAll(std::size_t maxBytes, std::string& bytes, std::error_code& ec)
{
    ec.clear();
    bytes.clear();
    const int fd = fFile.Get();
    char chunk[65536];
    for (std::uint64_t offset = 0;;) {
        ssize_t n = ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ec = LastError();
            bytes.clear();
            return false;
        }
        if (n == 0)
            return true;
        // While records go through the mapping, the file goes on with its room: the records end at fEnd.
        if (fMapped && offset + static_cast<std::uint64_t>(n) >= fEnd) {
            n = static_cast<ssize_t>(fEnd - std::min(offset, fEnd));
            if (n == 0)
                return true;
        }
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            ec = std::make_error_code(std::errc::file_too_large);
            bytes.clear();
            return false;
        }
        bytes.append(chunk, static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
}

bool TAppendFile::MapWindow(std::size_t need, std::error_code& ec)
{
    // The room is reserved a megabyte at a time (thousands of records), and mapped in smaller windows: a
    // sync beside the writer then finds most of the records it writes out no longer mapped, so it need not
    // take them back from the writer's mapping (a page table change, and a fault on the next write).
    constexpr std::uint64_t kRoomBytes = std::uint64_t{1} << 20;
    constexpr std::size_t kWindowBytes = std::size_t{128} << 10;
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::uint64_t start = fEnd / page * page;
    if (fWindow != nullptr) {
        ::munmap(fWindow, fWindowSize);
        fWindow = nullptr;
        fWindowSize = 0;
    }
    const std::size_t size =
        std::max<std::size_t>(kWindowBytes, static_cast<std::size_t>((fEnd - start + need + page - 1) / page * page));
    // The file grows by the room (its new part reads as NULs) before the mapping may touch it, with its
    // blocks reserved: a full disk then fails here, not as a fault on a write to the mapping.
    if (start + size > fRoomEnd) {
        const std::uint64_t room = std::max<std::uint64_t>(kRoomBytes, size);
        if (RetryOnEintr([&] {
                return ::fallocate(fFile.Get(), 0, static_cast<off_t>(start), static_cast<off_t>(room));
            }) != 0) {
            ec = LastError();
            return false;
        }
        fRoomEnd = start + room;
    }
    void* window = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fFile.Get(), static_cast<off_t>(start));
    if (window == MAP_FAILED) {
        ec = LastError();
        return false;
    }
    // The room is only ever written: no read-ahead on its faults, which would fill pages past the records
    // that the cut at the end only throws away.
    (void)::madvise(window, size, MADV_RANDOM);
    fWindow = static_cast<char*>(window);
    fWindowStart = start;
    fWindowSize = size;
    return true;
}

bool TAppendFile::Unmap(std::error_code& ec)
{
    if (!fMapped)
        return true;
    if (fWindow != nullptr) {
        ::munmap(fWindow, fWindowSize);
        fWindow = nullptr;
        fWindowSize = 0;
    }
    // Cut to the records: what lies past them is the mapping's room, all NULs.
    if (fRoomEnd != 0 && RetryOnEintr([&] { return ::ftruncate(fFile.Get(), static_cast<off_t>(fEnd)); }) != 0) {
        ec = LastError();
        return false;
    }
    fRoomEnd = 0;
    return true;
}

bool TAppendFile::Append(std::string_view bytes, std::error_code& ec)
{
    ec.clear();
    if (!fFile.IsValid()) {
        ec = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    if (fMapped) {
        if (fWindow == nullptr || fEnd + bytes.size() > fWindowStart + fWindowSize) {
            if (!MapWindow(bytes.size(), ec)) {
                // No mapping to be had: plain writes at the end of the records from here on.
                std::error_code cut;
                if (!Unmap(cut))
                    return false;
                fMapped = false;
                if (::lseek(fFile.Get(), static_cast<off_t>(fEnd), SEEK_SET) < 0) {
                    ec = LastError();
                    return false;
                }
                ec.clear();
                return WriteAll(fFile.Get(), bytes, ec);
            }
        }
        std::memcpy(fWindow + (fEnd - fWindowStart), bytes.data(), bytes.size());
        fEnd += bytes.size();
        return true;
    }
    // A file opened to add to it (undo's records): its end, wherever another writer left it.
    return WriteAll(fFile.Get(), bytes, ec);
}

bool TAppendFile::Sync(std::error_code& ec)
{
    ec.clear();
    // Cut to the records first; the data sync then writes the mapping's pages with the rest.
    return Unmap(ec) && SyncRecords(ec);
}

bool TAppendFile::SyncRecords(std::error_code& ec) const
{
    ec.clear();
    // The mapping's pages are the file's page cache: a data sync writes what was copied to them so far.
    if (!fFile.IsValid() || RetryOnEintr([&] { return ::fdatasync(fFile.Get()); }) != 0) {
        ec = fFile.IsValid() ? LastError() : std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    return true;
}

void TAppendFile::ReadAhead(std::uint64_t offset, std::size_t size) const
{
    // The room reads as NULs: its pages are made in memory, with no disk read, and the writer's faults on them
    // then only mark them written.
    if (fFile.IsValid())
        (void)::posix_fadvise(fFile.Get(), static_cast<off_t>(offset), static_cast<off_t>(size), POSIX_FADV_WILLNEED);
}

void TAppendFile::Close()
{
    if (fFile.IsValid()) {
        std::error_code ec;
        (void)Unmap(ec);
    }
    fMapped = false;
    fRoomEnd = 0;
    fEnd = 0;
    fFile.Reset();
}

} // namespace rivanome::os
