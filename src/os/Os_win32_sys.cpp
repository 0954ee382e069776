// Win32 implementation of the process, environment, special folder, host address, volume and profile-file
// services of System.h.
#include "os/System.h"
#include "os/Text.h"
#include "os/internal/Win32Handle.h"

#include <windows.h>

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
using win32::SystemError;

// Winsock stays loaded only for one lookup.
class TWinsock
{
public:
    TWinsock() : fStarted(::WSAStartup(MAKEWORD(1, 1), &fData) == 0) {}
    ~TWinsock()
    {
        // WSACleanup has to pair with a WSAStartup that succeeded, so a failed start is not
        // undone.
        if (fStarted)
            ::WSACleanup();
    }
    // A copy would call WSACleanup a second time for a single start.
    TWinsock(const TWinsock&) = delete;
    TWinsock& operator=(const TWinsock&) = delete;
    bool Started() const { return fStarted; }

private:
    // Has to stay declared before fStarted. Members are initialized in this order, so fData is
    // zeroed first and then filled by the WSAStartup call in fStarted's initializer.
    WSADATA fData{};
    bool fStarted;
};

// The root needs its trailing backslash, as in "D:\".
bool IsFixedDrive(const std::wstring& root)
{
    return ::GetDriveTypeW(root.c_str()) == DRIVE_FIXED;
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
        // The size is passed as a DWORD, and a larger one would be cut by the cast.
        if (buffer.size() > MAXDWORD)
            return {};
        const DWORD n = ::ExpandEnvironmentStringsW(source.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        // n counts the NUL: "abc" gives 4, fits a buffer of 4 and is cut to 3 characters. A larger
        // n is the size for the next attempt.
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
    // In the environment block '=' parts a name from its value, so such a name is refused without
    // asking.
    if (name.empty() || name.find(L'=') != std::wstring_view::npos)
        return false;
    const std::wstring native(name);
    std::wstring buffer(256, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        // The last error is cleared before each call because a successful call need not reset it;
        // a stale ERROR_ENVVAR_NOT_FOUND would make an empty variable look undefined.
        const DWORD n = ::GetEnvironmentVariableW(native.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            // 0 is also the length of a variable set to empty text.
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                return false;
            value.clear();
            return true;
        }
        // On success n leaves out the NUL, otherwise it is the size needed with it. A value of 255
        // characters fits the first buffer; one of 256 returns 257, and the next round returns
        // 256. The loop also covers a value that grows between calls.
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
    // SHGFP_TYPE_CURRENT asks where the folder is now, even if it was moved from its default
    // place.
    if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer)))
        return {};
    return std::wstring(buffer);
}

std::wstring GetLocalIPv4Address(std::error_code& ec)
{
    ec.clear();
    // Must outlive every use of entry and text below, since both point into storage owned by
    // Winsock.
    const TWinsock winsock;
    if (!winsock.Started()) {
        ec = SystemError(static_cast<DWORD>(::WSAGetLastError()));
        return {};
    }
    char host[256] = {};
    // The length passed leaves the last zero of host untouched, so the name is terminated even
    // when it fills the space.
    if (::gethostname(host, sizeof host - 1) != 0) {
        ec = SystemError(static_cast<DWORD>(::WSAGetLastError()));
        return {};
    }
    const hostent* entry = ::gethostbyname(host);
    if (entry == nullptr) {
        ec = SystemError(static_cast<DWORD>(::WSAGetLastError()));
        return {};
    }
    // Past this test the first address is an IPv4 one, four bytes long, which the copy into
    // in_addr relies on.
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
    // The conversion copies the text before winsock is destroyed.
    return Utf8ToWide(text);
}

bool GetVolumeSerial(std::wstring_view root, std::uint32_t& serial, std::error_code& ec)
{
    ec.clear();
    const std::wstring native(root);
    DWORD value = 0;
    // The null and zero arguments skip the volume's name, limits and file system. The root needs
    // its trailing backslash.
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
    // When the buffer is too small n is the size needed, not a length, so it must not be used to
    // build the text.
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
    // "D:\Windows" gives "D:\". An empty path, or one without a drive letter, falls back to C:.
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
        // With 4096 characters a cut result has n = 4094, so the test fails and the size doubles.
        // Growth stops above MAXDWORD / 2, where doubling would no longer fit a DWORD.
        if (n + 2 < buffer.size() || buffer.size() > MAXDWORD / 2)
            break;
        buffer.assign(buffer.size() * 2, L'\0');
    }
    buffer.resize(n);
    std::vector<std::wstring> lines;
    std::wstring_view rest(buffer);
    while (!rest.empty()) {
        // "a=1", NUL, "b=2", NUL yields "a=1" and "b=2", and then rest is empty. A last string
        // without its NUL is taken whole.
        const std::size_t end = rest.find(L'\0');
        lines.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end == std::wstring_view::npos ? rest.size() : end + 1);
    }
    return lines;
}

std::wstring GetExePath()
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        // A truncated path returns the full buffer size, so n equal to the size means it did not
        // fit.
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        // Truncated: long paths (\\?\ prefix) can reach 32767 characters.
        if (buffer.size() >= 32768)
            return {};
        // Doubling from 260 passes 16640 and reaches 33280; a path still cut at that size gives
        // empty text.
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring GetCurrentDir()
{
    // Asked with no buffer, the call returns the size with the NUL, while the second returns the
    // length without it: 8 and then 7 for "C:\Work".
    const DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
    if (needed == 0)
        return {};
    std::wstring buffer(needed, L'\0');
    const DWORD n = ::GetCurrentDirectoryW(needed, buffer.data());
    // The directory is shared by the whole process, so another thread may switch to a longer one
    // between the calls; n is then a size again.
    if (n == 0 || n >= needed)
        return {};
    buffer.resize(n);
    return buffer;
}

void WriteDebugLine(std::wstring_view line)
{
    // The debug call needs a NUL at the end, which a view does not promise.
    const std::wstring text(line);
    ::OutputDebugStringW(text.c_str());
}

std::wstring JournalFolder()
{
    // %LOCALAPPDATA% as the variable says (what users and tests can point elsewhere), else the shell's folder.
    std::wstring local;
    // A variable set to empty text counts as missing, otherwise the result would be a path at the
    // root of the current drive.
    if (!FindEnvVar(L"LOCALAPPDATA", local) || local.empty())
        local = GetSpecialFolderPath(CSIDL_LOCAL_APPDATA);
    return local.empty() ? std::wstring() : local + L"\\Rivanome";
}

std::wstring SettingsFolder()
{
    std::wstring roaming;
    // Same order as JournalFolder, with the roaming folder in place of the local one.
    if (!FindEnvVar(L"APPDATA", roaming) || roaming.empty())
        roaming = GetSpecialFolderPath(CSIDL_APPDATA);
    return roaming.empty() ? std::wstring() : roaming + L"\\Rivanome";
}

} // namespace rivanome::os
