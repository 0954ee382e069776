#ifndef RIVANOME_OS_WIN32HANDLE_H
#define RIVANOME_OS_WIN32HANDLE_H

// Internal to the Win32 files of the OS layer, after <windows.h>: a handle owner, Win32 codes as
// error_code, and the one way they open existing disk files.
#include <string>
#include <string_view>
#include <system_error>

namespace rivanome::os::win32
{

inline std::error_code SystemError(DWORD code)
{
    return {static_cast<int>(code), std::system_category()};
}

inline std::error_code LastError()
{
    return SystemError(::GetLastError());
}

class TScopedHandle
{
public:
    explicit TScopedHandle(HANDLE handle) : fHandle(handle) {}
    ~TScopedHandle() { Close(); }
    TScopedHandle(const TScopedHandle&) = delete;
    TScopedHandle& operator=(const TScopedHandle&) = delete;
    TScopedHandle(TScopedHandle&& other) noexcept : fHandle(other.Release()) {}
    TScopedHandle& operator=(TScopedHandle&&) = delete;
    HANDLE Get() const { return fHandle; }
    bool IsValid() const { return fHandle != INVALID_HANDLE_VALUE && fHandle != nullptr; }
    // Hands the handle to the caller, who closes it.
    HANDLE Release()
    {
        HANDLE handle = fHandle;
        fHandle = INVALID_HANDLE_VALUE;
        return handle;
    }
    // Closes now; false when closing failed (for a written file: the data may not have reached the disk).
    bool Close()
    {
        if (!IsValid())
            return true;
        const bool ok = ::CloseHandle(fHandle) != 0;
        fHandle = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE fHandle;
};

// Opens an existing disk file with the given access and sharing. A device name (CON, COM1, a pipe) is never
// a file of ours and opening one may block: it fails with ERROR_BAD_DEVICE. On failure the owner holds an
// invalid handle and ec says why.
inline TScopedHandle OpenExistingDiskFile(std::wstring_view path, DWORD access, DWORD share, std::error_code& ec)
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
        return TScopedHandle(INVALID_HANDLE_VALUE);
    }
    return handle;
}

} // namespace rivanome::os::win32

#endif
