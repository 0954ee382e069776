// POSIX implementation of the environment, special folders, host address, volume serial and whole-file
// services of Os.h.
#include "os/Os.h"
#include "os/PosixFd.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace rivanome::os
{
namespace
{

constexpr int kCsidlPersonal = 5;
constexpr int kCsidlDesktopDirectory = 16;
constexpr int kCsidlAppData = 26;
constexpr int kCsidlLocalAppData = 28;

using posix::LastError;
using posix::NotRegularError;
using posix::OpenRegularNoBlock;
using posix::RetryOnEintr;
using posix::TScopedFd;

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
    static const TResolverCategory category;
    return category;
}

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
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? std::string(entry->pw_dir) : std::string();
}

std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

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
        if (first == std::string::npos || line.compare(first, wanted.size(), wanted) != 0)
            continue;
        std::string value = line.substr(first + wanted.size());
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t'))
            value.pop_back();
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0) {
            const std::string home = HomeFolder();
            if (home.empty())
                return {};
            value = home + value.substr(5);
        }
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

bool WriteAll(int fd, std::string_view bytes, std::error_code& ec)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ec = LastError();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool FindEnvVar(std::wstring_view name, std::wstring& value)
{
    if (name.empty() || name.find(L'=') != std::wstring_view::npos)
        return false;
    const std::string narrow = WideToUtf8(name);
    if (const char* exact = std::getenv(narrow.c_str()); exact != nullptr) {
        value = Utf8ToWide(exact);
        return true;
    }
    const std::wstring upperName = UpperCase(name);
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const char* equal = std::strchr(*entry, '=');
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

std::wstring JournalFolder()
{
    const std::string state = XdgFolder("XDG_STATE_HOME", ".local/state");
    return state.empty() ? std::wstring() : Utf8ToWide(WithoutTrailingSlash(state) + "/rivanome");
}

std::wstring GetLocalIPv4Address(std::error_code& ec)
{
    ec.clear();
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) != 0) {
        ec = LastError();
        return {};
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    TAddrInfo result;
    const int rc = ::getaddrinfo(host, nullptr, &hints, result.Out());
    if (rc != 0) {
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
    if (::statvfs(WideToUtf8(root).c_str(), &info) != 0) {
        ec = LastError();
        return false;
    }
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

bool ReadWholeFile(std::wstring_view path, std::size_t maxBytes, std::string& bytes, std::error_code& ec)
{
    ec.clear();
    bytes.clear();
    if (path.empty()) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return false;
    }
    TScopedFd fd(OpenRegularNoBlock(WideToUtf8(path), O_RDONLY, ec));
    if (fd.Get() < 0)
        return false;
    // A writer holding an exclusive lock means the contents are in flux: fail rather than wait.
    if (RetryOnEintr([&] { return ::flock(fd.Get(), LOCK_SH | LOCK_NB); }) != 0) {
        ec = LastError();
        return false;
    }
    std::string out;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ec = LastError();
            return false;
        }
        if (n == 0)
            break;
        if (out.size() + static_cast<std::size_t>(n) > maxBytes) {
            ec = std::make_error_code(std::errc::file_too_large);
            return false;
        }
        out.append(chunk, static_cast<std::size_t>(n));
    }
    bytes = std::move(out);
    return true;
}

bool WriteWholeFile(std::wstring_view path, std::string_view bytes, std::error_code& ec)
{
    ec.clear();
    if (path.empty()) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return false;
    }
    const std::string target = WideToUtf8(path);
    struct stat existing = {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        ec = NotRegularError(existing.st_mode);
        return false;
    }
    // The read-only attribute is the owner-write bit; root would otherwise replace such a file anyway.
    if (exists && (existing.st_mode & S_IWUSR) == 0) {
        ec = std::make_error_code(std::errc::permission_denied);
        return false;
    }
    std::string temp = target + ".XXXXXX";
    TScopedFd fd(::mkstemp(temp.data()));
    if (fd.Get() < 0) {
        ec = LastError();
        return false;
    }
    mode_t mode = existing.st_mode & 07777;
    if (!exists) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = true;
    if (::fchmod(fd.Get(), mode) != 0) {
        ec = LastError();
        ok = false;
    }
    ok = ok && WriteAll(fd.Get(), bytes, ec);
    if (ok && RetryOnEintr([&] { return ::fsync(fd.Get()); }) != 0) {
        ec = LastError();
        ok = false;
    }
    if (::close(fd.Release()) != 0 && ok) {
        ec = LastError();
        ok = false;
    }
    // Replacing is intended here: the new file takes the old one's place in one step.
    if (ok && RetryOnEintr([&] { return ::rename(temp.c_str(), target.c_str()); }) != 0) {
        ec = LastError();
        ok = false;
    }
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

// POSIX has neither an environment expansion nor profile functions: the libraries do both themselves.
bool HasNativeEnvironmentExpansion()
{
    return false;
}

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

std::wstring_view NativeLineBreak()
{
    return L"\n";
}

} // namespace rivanome::os
