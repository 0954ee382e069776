// POSIX implementation of the process, environment, special folder, host address and volume services of
// System.h.
#include "os/Console.h"
#include "os/Files.h"
#include "os/System.h"
#include "os/Text.h"
#include "os/internal/PosixFd.h"

#include <arpa/inet.h>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <string>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

// Answers questions about the environment, the user's folders, the host and the running program,
// turning the system's narrow strings into wide ones on the way out. Folder lookups run in layers:
// an environment variable or a line of user-dirs.dirs comes first, then a fixed name under the
// home folder, and an empty string means that no home was found either. The helpers in the unnamed
// namespace work on narrow paths; the public functions trim the result and convert it last.
// Services with no POSIX counterpart give fixed answers.
extern char** environ;

namespace rivanome::os
{
namespace
{

using posix::LastError;
using posix::NativePath;

// Owns the list that getaddrinfo allocates, so every return path frees it. Copying is deleted
// because two owners would free the same list twice.
class TAddrInfo
{
public:
    TAddrInfo() = default;
    ~TAddrInfo()
    {
        if (fInfo != nullptr)
            ::freeaddrinfo(fInfo);
    }
    TAddrInfo(const TAddrInfo&) = delete;
    TAddrInfo& operator=(const TAddrInfo&) = delete;
    // For one getaddrinfo call per object: a second would overwrite the pointer and leak the first
    // list.
    addrinfo** Out() { return &fInfo; }
    const addrinfo* Get() const { return fInfo; }

private:
    addrinfo* fInfo = nullptr;
};

// getaddrinfo reports its own codes, not errno values.
class TResolverCategory : public std::error_category
{
public:
    const char* name() const noexcept override { return "resolver"; }
    std::string message(int code) const override { return ::gai_strerror(code); }
};

const std::error_category& ResolverCategory()
{
    // One shared instance, since error categories compare by address and each error_code keeps a
    // pointer to its category.
    static const TResolverCategory category;
    return category;
}

// An unset variable and an empty one look the same to the callers.
std::string EnvNarrow(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string HomeFolder()
{
    std::string home = EnvNarrow("HOME");
    if (!home.empty())
        return home;
    // Without HOME, the user database entry of the real user id decides.
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? std::string(entry->pw_dir) : std::string();
}

std::string WithoutTrailingSlash(std::string path)
{
    // The size test keeps the root: "/home/u//" becomes "/home/u", but "/" stays.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Takes the variable only when it holds an absolute path; otherwise joins the fallback to the home
// folder, and stays empty without a home.
std::string XdgFolder(const char* variable, const char* fallbackUnderHome)
{
    std::string folder = EnvNarrow(variable);
    // The XDG rules ignore relative values.
    if (!folder.empty() && folder.front() == '/')
        return folder;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/" + fallbackUnderHome;
}

// One entry of user-dirs.dirs, e.g. XDG_DOCUMENTS_DIR="$HOME/Documenti"; empty when absent or unusable.
std::string UserDirsEntry(const char* key)
{
    const std::string configHome = XdgFolder("XDG_CONFIG_HOME", ".config");
    if (configHome.empty())
        return {};
    std::string bytes;
    std::error_code ec;
    if (!ReadWholeFile(Utf8ToWide(configHome + "/user-dirs.dirs"), 1u << 20, bytes, ec))
        return {};
    const std::string wanted = std::string(key) + "=";
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        start = end + 1;
        const std::size_t first = line.find_first_not_of(" \t");
        // Comparing at the first non-blank character passes over comment lines, and the "=" in the
        // wanted text stops a longer key from matching.
        if (first == std::string::npos || line.compare(first, wanted.size(), wanted) != 0)
            continue;
        std::string value = line.substr(first + wanted.size());
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t'))
            value.pop_back();
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // With HOME=/home/u, "$HOME/Documenti" loses its first 5 characters and becomes
        // /home/u/Documenti.
        if (value.rfind("$HOME", 0) == 0) {
            const std::string home = HomeFolder();
            if (home.empty())
                return {};
            value = home + value.substr(5);
        }
        // The first matching line decides, even when its value is unusable; the empty answer then
        // sends UserDir to its fallback.
        return value.empty() || value.front() != '/' ? std::string() : value;
    }
    return {};
}

std::string UserDir(const char* key, const char* fallbackUnderHome)
{
    std::string folder = UserDirsEntry(key);
    if (!folder.empty())
        return folder;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/" + fallbackUnderHome;
}

} // namespace

// Returns true for a variable that is set but empty, and leaves value untouched when nothing
// matches.
bool FindEnvVar(std::wstring_view name, std::wstring& value)
{
    if (name.empty() || name.find(L'=') != std::wstring_view::npos)
        return false;
    const std::string narrow = WideToUtf8(name);
    if (const char* exact = std::getenv(narrow.c_str()); exact != nullptr) {
        value = Utf8ToWide(exact);
        return true;
    }
    // No exact match: names are compared again without regard to case, so "path" finds PATH. If
    // several differ only in case, the first in environ order wins.
    const std::wstring upperName = UpperCase(name);
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const char* equal = std::strchr(*entry, '=');
        // Skips entries with no "=" or with nothing before it.
        if (equal == nullptr || equal == *entry)
            continue;
        const std::wstring entryName = Utf8ToWide(std::string_view(*entry, static_cast<std::size_t>(equal - *entry)));
        if (entryName.size() == upperName.size() && UpperCase(entryName) == upperName) {
            value = Utf8ToWide(equal + 1);
            return true;
        }
    }
    return false;
}

std::wstring GetSpecialFolderPath(int csidl)
{
    std::string folder;
    switch (csidl) {
    case kCsidlPersonal:
        folder = UserDir("XDG_DOCUMENTS_DIR", "Documents");
        break;
    case kCsidlDesktopDirectory:
        folder = UserDir("XDG_DESKTOP_DIR", "Desktop");
        break;
    case kCsidlAppData:
        folder = XdgFolder("XDG_CONFIG_HOME", ".config");
        break;
    case kCsidlLocalAppData:
        folder = XdgFolder("XDG_DATA_HOME", ".local/share");
        break;
    default:
        return {};
    }
    return Utf8ToWide(WithoutTrailingSlash(folder));
}

std::wstring SettingsFolder()
{
    return Utf8ToWide(WithoutTrailingSlash(XdgFolder("XDG_CONFIG_HOME", ".config")));
}

std::wstring JournalFolder()
{
    const std::string state = XdgFolder("XDG_STATE_HOME", ".local/state");
    // Tested before the name is appended, or a missing home would yield "/rivanome" at the root.
    return state.empty() ? std::wstring() : Utf8ToWide(WithoutTrailingSlash(state) + "/rivanome");
}

// Gives the first IPv4 address the resolver has for the host name; network interfaces are not
// queried.
std::wstring GetLocalIPv4Address(std::error_code& ec)
{
    ec.clear();
    // The array is zeroed and its last byte withheld from gethostname, so the name stays
    // terminated even if cut.
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) != 0) {
        ec = LastError();
        return {};
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the resolver from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    TAddrInfo result;
    const int rc = ::getaddrinfo(host, nullptr, &hints, result.Out());
    if (rc != 0) {
        // EAI_SYSTEM means the real cause is in errno; other codes belong to the resolver's
        // category.
        ec = rc == EAI_SYSTEM ? LastError() : std::error_code(rc, ResolverCategory());
        return {};
    }
    for (const addrinfo* at = result.Get(); at != nullptr; at = at->ai_next) {
        if (at->ai_family != AF_INET || at->ai_addr == nullptr)
            continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(at->ai_addr);
        char text[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr)
            return Utf8ToWide(text);
    }
    ec = std::error_code(EAI_NONAME, ResolverCategory());
    return {};
}

bool GetVolumeSerial(std::wstring_view root, std::uint32_t& serial, std::error_code& ec)
{
    ec.clear();
    struct statvfs info = {};
    if (::statvfs(NativePath(root).c_str(), &info) != 0) {
        ec = LastError();
        return false;
    }
    // Keeps the low 32 bits of the file system id: 0x1234567890ABCDEF gives 0x90ABCDEF.
    serial = static_cast<std::uint32_t>(info.f_fsid & 0xFFFFFFFFu);
    return true;
}

std::wstring GetWindowsFolder()
{
    return L"/";
}

std::wstring GetFirstFixedDriveRoot()
{
    return L"/";
}

// POSIX has neither an environment expansion nor profile functions: the libraries do both themselves.
bool HasNativeEnvironmentExpansion()
{
    return false;
}

// Hands the text back unchanged, in line with HasNativeEnvironmentExpansion answering false.
std::wstring ExpandEnvironmentNative(std::wstring_view text)
{
    return std::wstring(text);
}

bool HasProfileFunctions()
{
    return false;
}

std::vector<std::wstring> ReadProfileSectionLines(std::wstring_view /*path*/, std::wstring_view /*section*/)
{
    return {};
}

std::wstring GetExePath()
{
    std::string buffer(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink adds no terminator and cuts silently, so a completely filled buffer counts as a
    // failure.
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size())
        return {};
    buffer.resize(static_cast<std::size_t>(n));
    return Utf8ToWide(buffer);
}

std::wstring GetCurrentDir()
{
    std::string buffer(PATH_MAX, '\0');
    if (::getcwd(buffer.data(), buffer.size()) == nullptr)
        return {};
    // getcwd ends the path with a NUL; the zero padding after it must go before the conversion.
    buffer.resize(std::strlen(buffer.c_str()));
    return Utf8ToWide(buffer);
}

void WriteDebugLine(std::wstring_view line)
{
    WriteErrorText(std::wstring(line) + L"\n");
}

} // namespace rivanome::os
