#ifndef RIVANOME_OS_WIN32HANDLE_H
#define RIVANOME_OS_WIN32HANDLE_H

#include <cstdint>
#include <string_view>
#include <system_error>

// Internal to the Win32 files of the OS layer: a handle owner, Win32 codes as error_code, and the one way
// they open existing disk files. Implemented in Os_win32_handle.cpp. Written without <windows.h>, which no
// header includes: a HANDLE is a void* and a DWORD an unsigned long (checked there).
namespace rivanome::os::win32
{

std::error_code SystemError(unsigned long code);
// The calling thread's last Win32 error.
std::error_code LastError();

class TScopedHandle
{
public:
    // INVALID_HANDLE_VALUE.
    static void* Invalid() { return reinterpret_cast<void*>(static_cast<std::intptr_t>(-1)); }

    explicit TScopedHandle(void* handle) : fHandle(handle) {}
    ~TScopedHandle() { (void)Close(); }
    TScopedHandle(const TScopedHandle&) = delete;
    TScopedHandle& operator=(const TScopedHandle&) = delete;
    TScopedHandle(TScopedHandle&& other) noexcept : fHandle(other.Release()) {}
    TScopedHandle& operator=(TScopedHandle&&) = delete;
    void* Get() const { return fHandle; }
    bool IsValid() const { return fHandle != Invalid() && fHandle != nullptr; }
    // Hands the handle to the caller, who closes it.
    void* Release()
    {
        void* handle = fHandle;
        fHandle = Invalid();
        return handle;
    }
    // Closes now; false when closing failed (for a written file: the data may not have reached the disk).
    bool Close();

private:
    void* fHandle;
};

// Opens an existing disk file with the given access and sharing. A device name (CON, COM1, a pipe) is never
// a file of ours and opening one may block: it fails with ERROR_BAD_DEVICE. On failure the owner holds an
// invalid handle and ec says why.
TScopedHandle OpenExistingDiskFile(std::wstring_view path, unsigned long access, unsigned long share,
                                   std::error_code& ec);

} // namespace rivanome::os::win32

#endif
