// Win32 implementation of the internal helpers of internal/Win32Handle.h and of the file handle's close.
#include "os/Files.h"
#include "os/internal/Win32Handle.h"

#include <windows.h>

#include <string>
#include <type_traits>

namespace rivanome::os
{

// Gives the file code its Win32 groundwork: error codes, long paths, opening and writing.
// OpenExistingDiskFile passes a path through ExtendedPath before CreateFileW sees it, and failures
// come back as system-category codes built by SystemError. LastError reads the thread's last
// error, so it must run before another API call can change it.
static_assert(std::is_same_v<HANDLE, TFileHandleTraits::TValue> && std::is_same_v<DWORD, unsigned long>,
              "Files.h and Win32Handle.h spell HANDLE and DWORD without <windows.h>");

bool TFileHandleTraits::Close(TValue handle)
{
    return ::CloseHandle(handle) != 0;
}

std::error_code win32::SystemError(unsigned long code)
{
    return {static_cast<int>(code), std::system_category()};
}

std::error_code win32::LastError()
{
    return SystemError(::GetLastError());
}

std::wstring win32::ExtendedPath(std::wstring_view path)
{
    // The classic limit less room for an 8.3 name, as CreateDirectoryW counts it: below it every call works.
    constexpr std::size_t kClassicLimit = MAX_PATH - 12;
    // MAX_PATH is 260, so the limit is 248: 247 characters pass unchanged, even as a relative
    // path, while 248 are expanded.
    if (path.size() < kClassicLimit || path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\"))
        return std::wstring(path);
    // The prefixed form is taken literally: "/", "." and ".." must be resolved first, as the full path does.
    const std::wstring given(path);
    std::wstring full(given.size() + MAX_PATH, L'\0');
    DWORD n = ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // A buffer that is too small yields the size needed, terminator included; success yields the
    // length without it.
    if (n >= full.size()) {
        full.resize(n);
        n = ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    if (n == 0 || n >= full.size())
        return given;
    full.resize(n);
    // A share such as \\server\share\a becomes \\?\UNC\server\share\a, so its two leading
    // backslashes are dropped.
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// Sets ec only on failure; a successful open leaves its old value.
TFileHandle win32::OpenExistingDiskFile(std::wstring_view path, unsigned long access, unsigned long share,
                                        std::error_code& ec)
{
    const std::wstring native = ExtendedPath(path);
    TFileHandle handle(
        ::CreateFileW(native.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.IsValid()) {
        ec = LastError();
        return handle;
    }
    if (::GetFileType(handle.Get()) != FILE_TYPE_DISK) {
        ec = SystemError(ERROR_BAD_DEVICE);
        return {};
    }
    return handle;
}

bool win32::WriteAll(HANDLE handle, std::string_view bytes, std::error_code& ec)
{
    std::size_t done = 0;
    // WriteFile takes a 32-bit count, so 2.5 GiB goes out in at least three calls; empty input
    // succeeds without one.
    while (done < bytes.size()) {
        constexpr std::size_t kMaxChunk = 1U << 30;
        const DWORD chunk = static_cast<DWORD>(bytes.size() - done < kMaxChunk ? bytes.size() - done : kMaxChunk);
        DWORD written = 0;
        if (::WriteFile(handle, bytes.data() + done, chunk, &written, nullptr) == 0) {
            ec = LastError();
            return false;
        }
        done += written;
    }
    return true;
}

} // namespace rivanome::os
