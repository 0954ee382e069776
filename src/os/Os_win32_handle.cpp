// Win32 implementation of the internal handle helpers of Win32Handle.h.
#include "os/Win32Handle.h"

#include <windows.h>

#include <string>
#include <type_traits>

namespace rivanome::os::win32
{

static_assert(std::is_same_v<HANDLE, void*> && std::is_same_v<DWORD, unsigned long>,
              "Win32Handle.h spells HANDLE and DWORD without <windows.h>");

std::error_code SystemError(unsigned long code)
{
    return {static_cast<int>(code), std::system_category()};
}

std::error_code LastError()
{
    return SystemError(::GetLastError());
}

bool TScopedHandle::Close()
{
    if (!IsValid())
        return true;
    const bool ok = ::CloseHandle(fHandle) != 0;
    fHandle = Invalid();
    return ok;
}

TScopedHandle OpenExistingDiskFile(std::wstring_view path, unsigned long access, unsigned long share,
                                   std::error_code& ec)
{
    const std::wstring native(path);
    TScopedHandle handle(
        ::CreateFileW(native.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.IsValid()) {
        ec = LastError();
        return handle;
    }
    if (::GetFileType(handle.Get()) != FILE_TYPE_DISK) {
        ec = SystemError(ERROR_BAD_DEVICE);
        return TScopedHandle(TScopedHandle::Invalid());
    }
    return handle;
}

} // namespace rivanome::os::win32
