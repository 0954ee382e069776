#ifndef RIVANOME_OS_INTERNAL_WIN32HANDLE_H
#define RIVANOME_OS_INTERNAL_WIN32HANDLE_H

#include "os/Files.h"

#include <string>
#include <string_view>
#include <system_error>

// Internal to the OS layer's Win32 files: Win32 codes as error_code, and the one way they open existing disk
// files. Implemented in Os_win32_handle.cpp. Written without <windows.h>, which no header includes: a HANDLE
// is a void* and a DWORD an unsigned long (checked there).
namespace rivanome::os::win32
{

std::error_code SystemError(unsigned long code);
// The calling thread's last Win32 error.
std::error_code LastError();

// The path as Win32 calls take it beyond MAX_PATH: a path too long for the classic limit becomes its full
// "\\?\" form ("\\?\UNC\server\share\..." for a share), which every Windows 10 and 11 takes whatever its
// long-path setting; a shorter path, one already in that form or one GetFullPathNameW refuses stays as given.
std::wstring ExtendedPath(std::wstring_view path);

// Opens an existing disk file with the given access and sharing. A device name (CON, COM1, a pipe) is never
// a file of ours and opening one may block: it fails with ERROR_BAD_DEVICE. On failure the owner holds no
// handle and ec says why.
TFileHandle OpenExistingDiskFile(std::wstring_view path, unsigned long access, unsigned long share,
                                 std::error_code& ec);

// Writes every byte to the handle, in pieces the call takes; false with ec set when a write fails.
bool WriteAll(void* handle, std::string_view bytes, std::error_code& ec);

} // namespace rivanome::os::win32

#endif
