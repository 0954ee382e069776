/*
 * Bridges the wide-string paths of the tests and the real file system, and gives each test its own
 * folder. SetUp creates that folder and stores it in fDir with a trailing delimiter. PathOf builds
 * on fDir by plain concatenation, WriteFile, MakeDir and ListNames go through PathOf, and TearDown
 * deletes what fDir names. Wide paths pass through FsPath before they reach std::filesystem or a
 * stream.
 */
#include "TempDirTest.h"

#include "os/Files.h"
#include "os/Text.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif
#include <cstdlib>
#include <ctime>

namespace rivanome::test
{

namespace
{

// The inverse of FsPath.
std::wstring WidePath(const std::filesystem::path& path)
{
    // With a 2-byte wchar_t the path is taken as wide text directly; otherwise its narrow bytes go
    // through the UTF-8 helper, as FsPath does in the other direction.
    if constexpr (sizeof(wchar_t) == 2) {
        return path.wstring();
    } else {
        return os::Utf8ToWide(path.string());
    }
}

} // namespace

std::filesystem::path FsPath(std::wstring_view path)
{
    if constexpr (sizeof(wchar_t) == 2) {
        return std::filesystem::path(std::wstring(path));
    } else {
        return std::filesystem::path(os::WideToUtf8(path));
    }
}

std::string ReadBytes(std::wstring_view path)
{
    std::ifstream in(FsPath(path), std::ios::binary);
    // A stream that failed to open compares equal to the end iterator at once, so a missing file
    // and an empty one both give "".
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> FolderContents(std::wstring_view folder)
{
    std::vector<std::string> files;
    const std::filesystem::path root = FsPath(folder);
    // This overload throws when the root cannot be opened, so a missing folder is not mistaken for
    // an empty one.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // The generic form uses "/" on every platform, so a file sub/a.txt holding hi is listed as
        // "sub/a.txt=hi".
        const std::u8string name = entry.path().lexically_relative(root).generic_u8string();
        std::ifstream in(entry.path(), std::ios::binary);
        files.push_back(std::string(name.begin(), name.end()) + "=" +
                        (entry.is_regular_file()
                             ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())
                             : "<folder>"));
    }
    // Directory iteration has no specified order, so unsorted lists could not be compared.
    std::sort(files.begin(), files.end());
    return files;
}

std::string Utf8(std::wstring_view text)
{
    return os::WideToUtf8(text);
}

std::wstring NativePath(std::wstring_view path)
{
    std::wstring out(path);
    for (wchar_t& c : out) {
        if (c == L'/')
            c = os::PathDelimiter();
    }
    return out;
}

std::wstring SlashPath(std::wstring_view path)
{
    std::wstring out(path);
    for (wchar_t& c : out) {
        if (c == os::PathDelimiter())
            c = L'/';
    }
    return out;
}

void SetEnvVar(std::wstring_view name, std::wstring_view value)
{
#ifdef _WIN32
    ::SetEnvironmentVariableW(std::wstring(name).c_str(), std::wstring(value).c_str());
#else
    ::setenv(os::WideToUtf8(name).c_str(), os::WideToUtf8(value).c_str(), 1);
#endif
}

void UnsetEnvVar(std::wstring_view name)
{
#ifdef _WIN32
    ::SetEnvironmentVariableW(std::wstring(name).c_str(), nullptr);
#else
    ::unsetenv(os::WideToUtf8(name).c_str());
#endif
}

// tzset makes the C library take up the changed TZ, so this has to run before local times are
// computed.
void PinTimeZone()
{
#ifdef _WIN32
    // The system's zone is Wine's, taken from TZ on the host; the C library would read TZ its own way.
    ::_putenv("TZ=");
    ::_tzset();
#else
    ::setenv("TZ", kPinnedTimeZone, 1);
    ::tzset();
#endif
}

void TempDirTest::SetUp()
{
    // The counter separates tests within one process; the random number separates processes
    // sharing the temp folder.
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterized tests have "/" in their names, which would nest folders: "Inst/Suite" and
    // "Works/0" become "Inst_Suite.Works_0".
    std::replace(name.begin(), name.end(), '/', '_');
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) /
        ("rivanome_" + std::to_string(std::random_device{}()) + "_" + std::to_string(counter++) + "_" + name);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    // Only the result of create_directories counts here, since it overwrites that of remove_all.
    // On failure SetUp returns and fDir stays empty.
    ASSERT_FALSE(ec) << ec.message();
    fDir = WidePath(dir);
    fDir.push_back(os::PathDelimiter());
}

void TempDirTest::TearDown()
{
    std::error_code ec;
    // Read-only bits do not stop removal on POSIX; on Windows clear them first.
    for (auto it = std::filesystem::recursive_directory_iterator(FsPath(fDir), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // The increment that follows overwrites ec, so an entry whose permissions cannot be
        // changed does not end the walk.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(FsPath(fDir), ec);
}

std::wstring TempDirTest::PathOf(std::wstring_view relative) const
{
    return fDir + std::wstring(relative);
}

std::wstring TempDirTest::WriteFile(std::wstring_view relative, std::string_view bytes) const
{
    std::wstring path = PathOf(relative);
    const std::filesystem::path fsPath = FsPath(path);
    std::error_code ec;
    // The error is not checked here, because a missing parent folder makes the open below fail and
    // the expectation report it.
    std::filesystem::create_directories(fsPath.parent_path(), ec);
    std::ofstream out(fsPath, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << "cannot write " << fsPath;
    return path;
}

std::wstring TempDirTest::MakeDir(std::wstring_view relative) const
{
    std::wstring path = PathOf(relative);
    std::error_code ec;
    std::filesystem::create_directories(FsPath(path), ec);
    // A folder that already exists is no error, so repeated calls pass.
    EXPECT_FALSE(ec) << ec.message();
    return path;
}

void TempDirTest::SetReadOnly(std::wstring_view path, bool readOnly)
{
    std::error_code ec;
    std::filesystem::permissions(FsPath(path), std::filesystem::perms::owner_write,
                                 readOnly ? std::filesystem::perm_options::remove : std::filesystem::perm_options::add,
                                 ec);
    EXPECT_FALSE(ec) << ec.message();
}

std::wstring TempDirTest::ListNames(std::wstring_view relativeFolder) const
{
    std::vector<std::wstring> names;
    std::error_code ec;
    // On error the iterator equals the end, so a missing folder gives "" like an empty one.
    // Subfolders are named but not entered.
    for (const auto& entry : std::filesystem::directory_iterator(FsPath(PathOf(relativeFolder)), ec))
        names.push_back(WidePath(entry.path().filename()));
    std::sort(names.begin(), names.end());
    std::wstring out;
    for (const auto& name : names)
        out += (out.empty() ? L"" : L"|") + name;
    return out;
}

std::wstring ScratchJournalFolder()
{
    // The name is appended directly, relying on TempDir() ending in a separator. The folder is
    // shared between tests, and TearDown does not remove it.
    return os::Utf8ToWide(::testing::TempDir()) + L"rivanome-tests-state";
}

} // namespace rivanome::test
