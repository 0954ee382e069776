// Win32 implementation of the journal services of Files.h and System.h: folders, file stamps, held append-only
// files.
#include "os/Files.h"
#include "os/System.h"
#include "os/internal/Win32Handle.h"

#include <windows.h>

#include <algorithm>
#include <shlobj.h>
#include <string>

namespace rivanome::os
{
namespace
{

using win32::LastError;
using win32::SystemError;

bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsDelimiter(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

} // namespace

std::wstring JournalFolder()
{
    // %LOCALAPPDATA% as the variable says (what users and tests can point elsewhere), else the shell's folder.
    std::wstring local;
    if (!FindEnvVar(L"LOCALAPPDATA", local) || local.empty())
        local = GetSpecialFolderPath(CSIDL_LOCAL_APPDATA);
    return local.empty() ? std::wstring() : local + L"\\Rivanome";
}

std::wstring SettingsFolder()
{
    std::wstring roaming;
    if (!FindEnvVar(L"APPDATA", roaming) || roaming.empty())
        roaming = GetSpecialFolderPath(CSIDL_APPDATA);
    return roaming.empty() ? std::wstring() : roaming + L"\\Rivanome";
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
    if (::CreateDirectoryW(path.c_str(), nullptr) == 0 && !IsFolder(path)) {
        ec = LastError();
        return false;
    }
    return true;
}

bool RemoveFile(std::wstring_view path, std::error_code& ec)
{
    ec.clear();
    if (::DeleteFileW(std::wstring(path).c_str()) == 0) {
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
    const TFileHandle handle(::CreateFileW(std::wstring(path).c_str(), FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                           nullptr));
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

namespace
{

// A journal's handle reads and appends, and shares reading only: while it is open no other writer gets in and
// a reader asking for the usual sharing fails, which tells it the journal is being written.
TFileHandle OpenJournal(std::wstring_view path, DWORD disposition, std::error_code& ec)
{
    TFileHandle handle(::CreateFileW(std::wstring(path).c_str(), FILE_READ_DATA | FILE_APPEND_DATA, FILE_SHARE_READ,
                                     nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.IsValid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            ec = std::make_error_code(std::errc::file_exists);
        } else if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
            ec = std::make_error_code(std::errc::device_or_resource_busy);
        } else {
            ec = SystemError(error);
        }
    }
    return handle;
}

} // namespace

bool TAppendFile::Create(std::wstring_view path, std::string_view firstRecord, std::error_code& ec)
{
    Close();
    ec.clear();
    // The name appears with the handle's sharing in place, so a reader meeting it before the first record is
    // written is told it is held, never that it is empty.
    fFile = OpenJournal(path, CREATE_NEW, ec);
    if (!fFile.IsValid())
        return false;
    if (!Append(firstRecord, ec) || !Sync(ec)) {
        Close();
        (void)::DeleteFileW(std::wstring(path).c_str());
        return false;
    }
    return true;
}

bool TAppendFile::OpenHeld(std::wstring_view path, std::error_code& ec, bool create)
{
    Close();
    ec.clear();
    fFile = OpenJournal(path, create ? OPEN_ALWAYS : OPEN_EXISTING, ec);
    return fFile.IsValid();
}

bool TAppendFile::Append(std::string_view bytes, std::error_code& ec)
{
    ec.clear();
    if (!fFile.IsValid()) {
        ec = SystemError(ERROR_INVALID_HANDLE);
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        if (::WriteFile(fFile.Get(), bytes.data() + done, chunk, &written, nullptr) == 0) {
            ec = LastError();
            return false;
        }
        done += written;
    }
    return true;
}

bool TAppendFile::Sync(std::error_code& ec)
{
    ec.clear();
    if (!fFile.IsValid() || ::FlushFileBuffers(fFile.Get()) == 0) {
        ec = !fFile.IsValid() ? SystemError(ERROR_INVALID_HANDLE) : LastError();
        return false;
    }
    return true;
}

} // namespace rivanome::os
