// Win32 implementation of the file services of Files.h.
#include "os/Files.h"
#include "os/internal/Win32Handle.h"

#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace rivanome::os
{
namespace
{

using win32::LastError;
using win32::OpenExistingDiskFile;
using win32::SystemError;
using win32::WriteAll;

DWORD AttributesOf(std::wstring_view path)
{
    if (path.empty())
        return INVALID_FILE_ATTRIBUTES;
    const std::wstring native = win32::ExtendedPath(path);
    return ::GetFileAttributesW(native.c_str());
}

// Opens the existing file with the given access and sharing and closes it at once. Only disk files
// qualify: a device name (CON, COM1, a pipe) is never an invoice and opening one may block.
bool ProbeOpen(std::wstring_view path, DWORD access, DWORD share)
{
    if (path.empty())
        return false;
    std::error_code ec;
    TFileHandle handle = OpenExistingDiskFile(path, access, share, ec);
    if (!handle.IsValid())
        return false;
    if ((access & GENERIC_WRITE) == 0)
        return true;
    // Wine running as root opens a read-only file for writing; Windows refuses. Check the attribute so
    // both agree.
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(handle.Get(), &info) != 0 &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
}

TFileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    return {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
            static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftCreationTime.dwHighDateTime) << 32) |
                                      info.ftCreationTime.dwLowDateTime)};
}

// Which file the name holds now, without following a link and without taking any sharing from its holders.
bool IdentityAt(std::wstring_view path, TFileIdentity& identity, std::error_code& ec)
{
    const std::wstring native = win32::ExtendedPath(path);
    const TFileHandle named(
        ::CreateFileW(native.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!named.IsValid() || ::GetFileInformationByHandle(named.Get(), &info) == 0) {
        ec = LastError();
        return false;
    }
    identity = IdentityOf(info);
    return true;
}

std::error_code MoveError(DWORD error)
{
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? std::make_error_code(std::errc::file_exists)
                                                                       : SystemError(error);
}

// Renames the open file itself, never replacing; false with the system's error where that fails.
bool MoveByHandle(HANDLE file, std::wstring_view to, DWORD& error)
{
    const std::size_t nameBytes = to.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(rename->FileName, to.data(), nameBytes);
    if (::SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(buffer.size())) != 0)
        return true;
    error = ::GetLastError();
    return false;
}

bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(win32::ExtendedPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsDelimiter(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

} // namespace

std::wstring_view PathDelimiters()
{
    return L"\\:";
}

wchar_t PathDelimiter()
{
    return L'\\';
}

bool FileNamesIgnoreCase()
{
    return true;
}

bool FileExists(std::wstring_view path)
{
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool EntryExists(std::wstring_view path)
{
    // A link's own attributes: a broken link is an entry too.
    return AttributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

bool SameStoredName(std::wstring_view a, std::wstring_view b)
{
    return a == b;
}

bool DirExists(std::wstring_view path)
{
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileIsReadOnly(std::wstring_view path)
{
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool CanOpenForWrite(std::wstring_view path)
{
    return ProbeOpen(path, GENERIC_WRITE, 0);
}

bool CanOpenForRead(std::wstring_view path)
{
    return ProbeOpen(path, GENERIC_READ, FILE_SHARE_READ);
}

bool MoveFileNoReplace(std::wstring_view from, std::wstring_view to, std::error_code& ec)
{
    ec.clear();
    const std::wstring src = win32::ExtendedPath(from);
    const std::wstring dst = win32::ExtendedPath(to);
    // Without MOVEFILE_REPLACE_EXISTING an existing target fails with ERROR_ALREADY_EXISTS.
    if (::MoveFileExW(src.c_str(), dst.c_str(), 0) != 0)
        return true;
    ec = MoveError(::GetLastError());
    return false;
}

bool MoveFileByReservation(std::wstring_view from, std::wstring_view to, std::error_code& ec)
{
    return MoveFileNoReplace(from, to, ec);
}

bool MoveFileByReservation(std::wstring_view from, std::wstring_view to, std::error_code& ec,
                           const std::function<void()>& afterReserve)
{
    if (afterReserve)
        afterReserve();
    return MoveFileNoReplace(from, to, ec);
}

std::size_t MaxNameBytes(std::wstring_view /*folder*/)
{
    return 0;
}

bool TReadStream::Open(std::wstring_view path, std::error_code& ec)
{
    Close();
    ec.clear();
    TFileHandle handle = OpenExistingDiskFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, ec);
    if (!handle.IsValid())
        return false;
    fHandle = std::move(handle);
    return true;
}

bool TReadStream::OpenExclusive(std::wstring_view path, bool& readable)
{
    Close();
    readable = false;
    if (path.empty())
        return false;
    std::error_code ec;
    // Shared for deletion only: nobody else reads or writes it while it is held, and a move by name still works.
    TFileHandle handle = OpenExistingDiskFile(path, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, ec);
    if (!handle.IsValid()) {
        // Writable but not readable: the probe passes on its own handle, and the caller's read says why it fails.
        return static_cast<DWORD>(ec.value()) == ERROR_ACCESS_DENIED && ProbeOpen(path, GENERIC_WRITE, 0);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(handle.Get(), &info) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
        return false;
    fHandle = std::move(handle);
    fIdentity = IdentityOf(info);
    fStamp = {(static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
              static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                        info.ftLastWriteTime.dwLowDateTime),
              fIdentity};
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
        ec = SystemError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (!fIdentity.Known()) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (::GetFileInformationByHandle(fHandle.Get(), &info) == 0) {
            ec = LastError();
            return false;
        }
        fIdentity = IdentityOf(info);
    }
    TFileIdentity named;
    if (!IdentityAt(from, named, ec))
        return false;
    // Something else at the name means another program moved our file: it is not the one that was read.
    if (!(named == fIdentity)) {
        ec = FileSwappedError();
        return false;
    }
    return true;
}

bool TReadStream::MoveCheckedNoReplace(std::wstring_view from, std::wstring_view to, std::error_code& ec,
                                       bool /*confirm*/)
{
    ec.clear();
    if (!IsOpen()) {
        ec = SystemError(ERROR_INVALID_HANDLE);
        return false;
    }
    DWORD error = 0;
    if (MoveByHandle(fHandle.Get(), win32::ExtendedPath(to), error))
        return true;
    const auto holdsFile = [this](std::wstring_view name) {
        TFileIdentity named;
        std::error_code ignored;
        return IdentityAt(name, named, ignored) && named == fIdentity;
    };
    // File systems that cannot rename an open file by its handle answer so; then the move by name, which our
    // own handle allows, as it shares deletion.
    if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION &&
        error != ERROR_CALL_NOT_IMPLEMENTED) {
        ec = MoveError(error);
    } else if (MoveFileNoReplace(from, to, ec)) {
        // By name: another program may have put its own file there since the check.
        if (holdsFile(to))
            return true;
        std::error_code back;
        (void)MoveFileNoReplace(to, from, back);
        ec = FileSwappedError();
        return false;
    }
    // A reply lost on the way (a share retrying a rename that was done): the names say it moved.
    const DWORD fromAttributes = ::GetFileAttributesW(win32::ExtendedPath(from).c_str());
    if (ec == FileSwappedError() || fromAttributes != INVALID_FILE_ATTRIBUTES ||
        ::GetLastError() != ERROR_FILE_NOT_FOUND || !holdsFile(to))
        return false;
    ec.clear();
    return true;
}

bool TReadStream::ConfirmMove(std::wstring_view /*from*/, std::wstring_view /*to*/, std::error_code& ec, bool /*seen*/)
{
    ec.clear();
    return true;
}

std::ptrdiff_t TReadStream::ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::error_code& ec)
{
    ec.clear();
    if (!IsOpen()) {
        ec = std::error_code(ERROR_INVALID_HANDLE, std::system_category());
        return -1;
    }
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        constexpr std::size_t kMaxChunk = 1U << 30;
        const DWORD chunk = static_cast<DWORD>(size - done < kMaxChunk ? size - done : kMaxChunk);
        const std::uint64_t at = offset + done;
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at & 0xFFFFFFFFU);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD count = 0;
        if (::ReadFile(fHandle.Get(), out + done, chunk, &count, &position) == 0) {
            if (::GetLastError() == ERROR_HANDLE_EOF)
                break;
            ec = LastError();
            return -1;
        }
        if (count == 0)
            break;
        done += count;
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
        ec = SystemError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    // Read sharing only: a file another program is writing fails at once rather than being read half-done.
    TFileHandle file = OpenExistingDiskFile(path, GENERIC_READ, FILE_SHARE_READ, ec);
    if (!file.IsValid()) {
        // Windows refuses a folder as "access denied"; say what it is, as on POSIX.
        if (ec.value() == ERROR_ACCESS_DENIED && DirExists(path))
            ec = std::make_error_code(std::errc::is_a_directory);
        return false;
    }
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(file.Get(), &size) == 0) {
        ec = LastError();
        return false;
    }
    if (size.QuadPart < 0 || static_cast<unsigned long long>(size.QuadPart) > maxBytes) {
        ec = std::make_error_code(std::errc::file_too_large);
        return false;
    }
    std::string out;
    char chunk[65536];
    for (;;) {
        DWORD n = 0;
        if (::ReadFile(file.Get(), chunk, sizeof chunk, &n, nullptr) == 0) {
            ec = LastError();
            return false;
        }
        if (n == 0)
            break;
        // The file may have grown since its size was read.
        if (out.size() + n > maxBytes) {
            ec = std::make_error_code(std::errc::file_too_large);
            return false;
        }
        out.append(chunk, n);
    }
    bytes = std::move(out);
    return true;
}

bool WriteWholeFile(std::wstring_view path, std::string_view bytes, std::error_code& ec)
{
    ec.clear();
    if (path.empty()) {
        ec = SystemError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    const std::wstring target = win32::ExtendedPath(path);
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            ec = SystemError(ERROR_DIRECTORY);
            return false;
        }
        // Windows refuses to replace a read-only file; Wine running as root would not, so check here.
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            ec = SystemError(ERROR_ACCESS_DENIED);
            return false;
        }
    }
    std::wstring temp;
    HANDLE created = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
        temp = target + L"." + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(attempt) + L".tmp";
        created = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
            ec = LastError();
            return false;
        }
    }
    if (created == INVALID_HANDLE_VALUE) {
        ec = SystemError(ERROR_FILE_EXISTS);
        return false;
    }
    TFileHandle file(created);
    bool ok = WriteAll(file.Get(), bytes, ec);
    if (ok && ::FlushFileBuffers(file.Get()) == 0) {
        ec = LastError();
        ok = false;
    }
    if (!file.Close() && ok) {
        ec = LastError();
        ok = false;
    }
    // Replacing is intended here: the new file takes the old one's place in one step.
    if (ok && ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        ec = LastError();
        ok = false;
    }
    if (!ok)
        ::DeleteFileW(temp.c_str());
    return ok;
}

std::wstring_view NativeLineBreak()
{
    return L"\r\n";
}

bool CreateFolders(std::wstring_view folder, std::error_code& ec)
{
    ec.clear();
    std::wstring path(folder);
    while (path.size() > 3 && IsDelimiter(path.back()))
        path.pop_back();
    if (path.empty()) {
        ec = SystemError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (IsFolder(path))
        return true;
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash != std::wstring::npos && slash > 0 && !CreateFolders(path.substr(0, slash), ec))
        return false;
    if (::CreateDirectoryW(win32::ExtendedPath(path).c_str(), nullptr) == 0 && !IsFolder(path)) {
        ec = LastError();
        return false;
    }
    return true;
}

bool RemoveFile(std::wstring_view path, std::error_code& ec)
{
    ec.clear();
    if (::DeleteFileW(win32::ExtendedPath(path).c_str()) == 0) {
        ec = LastError();
        return false;
    }
    return true;
}

std::int64_t FileTimeNow()
{
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
}

bool GetFileStamp(std::wstring_view path, TFileStamp& stamp)
{
    if (path.empty())
        return false;
    // Attributes only: such a handle opens even while another program holds the file without sharing. A link
    // is not followed.
    const TFileHandle handle(::CreateFileW(
        win32::ExtendedPath(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!handle.IsValid() || ::GetFileInformationByHandle(handle.Get(), &info) == 0 ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return false;
    stamp.Size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    stamp.ModTime = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                              info.ftLastWriteTime.dwLowDateTime);
    stamp.Identity = {info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                      static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftCreationTime.dwHighDateTime) << 32) |
                                                info.ftCreationTime.dwLowDateTime)};
    return true;
}

} // namespace rivanome::os
