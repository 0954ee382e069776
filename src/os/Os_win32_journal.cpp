// Win32 implementation of the held append-only files of Files.h.
#include "os/Files.h"
#include "os/internal/Win32Handle.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace rivanome::os
{
namespace
{

using win32::LastError;
using win32::SystemError;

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
