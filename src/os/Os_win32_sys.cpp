// Win32 implementation of the environment, special folders, host address, volume serial, whole-file and
// profile-file services of Os.h.
#include "os/Os.h"

// The handle helpers need <windows.h> before them.
// clang-format off
#include <windows.h>
#include "os/Win32Handle.h"
// clang-format on

#include <cstring>
#include <shlobj.h>
#include <string>
#include <utility>
#include <vector>
#include <winsock.h>

namespace rivanome::os
{
namespace
{

using win32::LastError;
using win32::OpenExistingDiskFile;
using win32::SystemError;
using win32::TScopedHandle;

// Winsock stays loaded only for one lookup.
class TWinsock
{
public:
    TWinsock() : fStarted(::WSAStartup(MAKEWORD(1, 1), &fData) == 0) {}
    ~TWinsock()
    {
        if (fStarted)
            ::WSACleanup();
    }
    TWinsock(const TWinsock&) = delete;
    TWinsock& operator=(const TWinsock&) = delete;
    bool Started() const { return fStarted; }

private:
    WSADATA fData{};
    bool fStarted;
};

bool IsFixedDrive(const std::wstring& root)
{
    return ::GetDriveTypeW(root.c_str()) == DRIVE_FIXED;
}

bool WriteAll(HANDLE handle, std::string_view bytes, std::error_code& ec)
{
    std::size_t done = 0;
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

} // namespace

bool HasNativeEnvironmentExpansion()
{
    return true;
}

std::wstring ExpandEnvironmentNative(std::wstring_view text)
{
    const std::wstring source(text);
    std::wstring buffer(source.size() + 256, L'\0');
    // The service reports the size it needs, NUL included; a variable may change between two calls, so
    // ask again until the text fits.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (buffer.size() > MAXDWORD)
            return {};
        const DWORD n = ::ExpandEnvironmentStringsW(source.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        if (n <= buffer.size()) {
            buffer.resize(n - 1);
            return buffer;
        }
        buffer.assign(n, L'\0');
    }
    return {};
}

bool FindEnvVar(std::wstring_view name, std::wstring& value)
{
    if (name.empty() || name.find(L'=') != std::wstring_view::npos)
        return false;
    const std::wstring native(name);
    std::wstring buffer(256, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD n = ::GetEnvironmentVariableW(native.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            // 0 is also the length of a variable set to empty text.
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                return false;
            value.clear();
            return true;
        }
        if (n < buffer.size()) {
            buffer.resize(n);
            value = std::move(buffer);
            return true;
        }
        buffer.resize(n);
    }
}

std::wstring GetSpecialFolderPath(int csidl)
{
    wchar_t buffer[MAX_PATH + 1] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer)))
        return {};
    return std::wstring(buffer);
}

std::wstring GetLocalIPv4Address(std::error_code& ec)
{
    ec.clear();
    const TWinsock winsock;
    if (!winsock.Started()) {
        ec = SystemError(static_cast<DWORD>(::WSAGetLastError()));
        return {};
    }
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) {
        ec = SystemError(static_cast<DWORD>(::WSAGetLastError()));
        return {};
    }
    const hostent* entry = ::gethostbyname(host);
    if (entry == nullptr) {
        ec = SystemError(static_cast<DWORD>(::WSAGetLastError()));
        return {};
    }
    if (entry->h_addrtype != AF_INET || entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr) {
        ec = SystemError(WSANO_DATA);
        return {};
    }
    in_addr address{};
    std::memcpy(&address, entry->h_addr_list[0], sizeof address);
    const char* text = ::inet_ntoa(address);
    if (text == nullptr) {
        ec = SystemError(WSANO_DATA);
        return {};
    }
    return Utf8ToWide(text);
}

bool GetVolumeSerial(std::wstring_view root, std::uint32_t& serial, std::error_code& ec)
{
    ec.clear();
    const std::wstring native(root);
    DWORD value = 0;
    if (::GetVolumeInformationW(native.c_str(), nullptr, 0, &value, nullptr, nullptr, nullptr, 0) == 0) {
        ec = LastError();
        return false;
    }
    serial = value;
    return true;
}

std::wstring GetWindowsFolder()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const UINT n = ::GetWindowsDirectoryW(buffer, static_cast<UINT>(std::size(buffer)));
    if (n == 0 || n >= std::size(buffer))
        return {};
    return std::wstring(buffer, n);
}

std::wstring GetFirstFixedDriveRoot()
{
    const std::wstring c = L"C:\\";
    if (IsFixedDrive(c))
        return c;
    const std::wstring windows = GetWindowsFolder();
    const std::wstring windowsRoot = windows.size() >= 2 && windows[1] == L':' ? windows.substr(0, 2) + L"\\" : c;
    if (IsFixedDrive(windowsRoot))
        return windowsRoot;
    for (wchar_t letter = L'D'; letter <= L'Y'; ++letter) {
        const std::wstring root = std::wstring(1, letter) + L":\\";
        if (IsFixedDrive(root))
            return root;
    }
    return windowsRoot;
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
    TScopedHandle file(OpenExistingDiskFile(path, GENERIC_READ, FILE_SHARE_READ, ec));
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
    const std::wstring target(path);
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
    TScopedHandle file(created);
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

bool HasProfileFunctions()
{
    return true;
}

std::vector<std::wstring> ReadProfileSectionLines(std::wstring_view path, std::wstring_view section)
{
    const std::wstring file(path);
    const std::wstring name(section);
    // The section comes as strings each ended by a NUL, the list by a second NUL. A result cut to fit the
    // buffer has the buffer's size less two: grow and read again.
    std::wstring buffer(4096, L'\0');
    DWORD n = 0;
    for (;;) {
        n = ::GetPrivateProfileSectionW(name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()), file.c_str());
        if (n + 2 < buffer.size() || buffer.size() > MAXDWORD / 2)
            break;
        buffer.assign(buffer.size() * 2, L'\0');
    }
    buffer.resize(n);
    std::vector<std::wstring> lines;
    std::wstring_view rest(buffer);
    while (!rest.empty()) {
        const std::size_t end = rest.find(L'\0');
        lines.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end == std::wstring_view::npos ? rest.size() : end + 1);
    }
    return lines;
}

std::wstring_view NativeLineBreak()
{
    return L"\r\n";
}

} // namespace rivanome::os
