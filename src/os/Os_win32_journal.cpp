// Win32 implementation of the journal services of Files.h and System.h: folders, file stamps, append-only
// files.
#include "os/Files.h"
#include "os/System.h"
#include "os/Win32Handle.h"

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

bool GetFileStamp(std::wstring_view path, TFileStamp& stamp)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (path.empty() || ::GetFileAttributesExW(std::wstring(path).c_str(), GetFileExInfoStandard, &data) == 0 ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    stamp.Size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp.ModTime = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                              data.ftLastWriteTime.dwLowDateTime);
    return true;
}

namespace
{

std::intptr_t OpenForAppend(std::wstring_view path, DWORD disposition, std::error_code& ec)
{
    const HANDLE handle = ::CreateFileW(std::wstring(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                        disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        ec = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? std::make_error_code(std::errc::file_exists)
                                                                         : SystemError(error);
        return -1;
    }
    return reinterpret_cast<std::intptr_t>(handle);
}

} // namespace

bool TAppendFile::Create(std::wstring_view path, std::error_code& ec)
{
    Close();
    ec.clear();
    fFile.Reset(OpenForAppend(path, CREATE_NEW, ec));
    return fFile.IsValid();
}

bool TAppendFile::OpenExisting(std::wstring_view path, std::error_code& ec)
{
    Close();
    ec.clear();
    fFile.Reset(OpenForAppend(path, OPEN_EXISTING, ec));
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
        if (::WriteFile(reinterpret_cast<HANDLE>(fFile.Get()), bytes.data() + done, chunk, &written, nullptr) == 0) {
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
    if (!fFile.IsValid() || ::FlushFileBuffers(reinterpret_cast<HANDLE>(fFile.Get())) == 0) {
        ec = !fFile.IsValid() ? SystemError(ERROR_INVALID_HANDLE) : LastError();
        return false;
    }
    return true;
}

void TAppendFile::Close()
{
    fFile.Reset();
}

} // namespace rivanome::os
