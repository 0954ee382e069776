// Win32 implementation of the held append-only files of Files.h.
#include "os/Files.h"
#include "os/internal/Win32Handle.h"

#include <windows.h>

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
    const DWORD error = handle.IsValid() ? ERROR_SUCCESS : ::GetLastError();
    ec = error == ERROR_SUCCESS                                        ? std::error_code()
         : error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? std::make_error_code(std::errc::file_exists)
         : error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION
             ? std::make_error_code(std::errc::device_or_resource_busy)
             : SystemError(error);
    return handle;
}

bool Usable(const TFileHandle& file, std::error_code& ec)
{
    ec = file.IsValid() ? std::error_code() : SystemError(ERROR_INVALID_HANDLE);
    return file.IsValid();
}

} // namespace

bool TAppendFile::Create(std::wstring_view path, std::string_view firstRecord, std::error_code& ec)
{
    // The name appears with the handle's sharing in place, so a reader meeting it before the first record is
    // written is told it is held, never that it is empty.
    fFile = OpenJournal(path, CREATE_NEW, ec);
    if (fFile.IsValid() && (!Append(firstRecord, ec) || !Sync(ec))) {
        Close();
        (void)::DeleteFileW(std::wstring(path).c_str());
    }
    return fFile.IsValid();
}

bool TAppendFile::OpenHeld(std::wstring_view path, std::error_code& ec, bool create)
{
    fFile = OpenJournal(path, create ? OPEN_ALWAYS : OPEN_EXISTING, ec);
    return fFile.IsValid();
}

bool TAppendFile::Append(std::string_view bytes, std::error_code& ec)
{
    return Usable(fFile, ec) && win32::WriteAll(fFile.Get(), bytes, ec);
}

bool TAppendFile::Sync(std::error_code& ec)
{
    if (Usable(fFile, ec) && ::FlushFileBuffers(fFile.Get()) == 0)
        ec = LastError();
    return !ec;
}

} // namespace rivanome::os
