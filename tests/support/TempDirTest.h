#ifndef RIVANOME_TESTS_SUPPORT_TEMPDIRTEST_H
#define RIVANOME_TESTS_SUPPORT_TEMPDIRTEST_H

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace rivanome::test
{

// The path as the file system sees it (lossless for names that are not valid UTF-8).
std::filesystem::path FsPath(std::wstring_view path);
// Bytes of a file; empty when it cannot be read.
std::string ReadBytes(std::wstring_view path);
// Every entry under the folder as "relative/name=bytes" ("=<folder>" for folders), sorted: two folders that
// ended alike give the same list.
std::vector<std::string> FolderContents(std::wstring_view folder);
// UTF-8 bytes of a text (for fixtures written as UTF-8).
std::string Utf8(std::wstring_view text);
// A path written with "/" in a test, with the platform's delimiter in its place.
std::wstring NativePath(std::wstring_view path);
// The reverse: the platform's delimiter replaced by "/", to compare results written with "/".
std::wstring SlashPath(std::wstring_view path);
// A journal folder for runs whose journals no test looks at: under the test's temp folder, never the user's.
std::wstring ScratchJournalFolder();
// Sets or removes an environment variable of this process (setenv/unsetenv; SetEnvironmentVariableW).
void SetEnvVar(std::wstring_view name, std::wstring_view value);
void UnsetEnvVar(std::wstring_view name);

// Central European time, in the POSIX form that needs no zone files: a zone with a summer hour, so that a
// conversion to UTC, or by the rules of another date, gives other local times than the tests expect.
inline constexpr const char* kPinnedTimeZone = "CET-1CEST,M3.5.0,M10.5.0/3";
// Makes kPinnedTimeZone the local time of the tests, before any of them runs. POSIX sets TZ; on Windows the
// zone is the system's (under Wine, the host's TZ, which the Windows leg sets), so this only keeps the C
// library from reading TZ in a form of its own.
void PinTimeZone();

// A fresh folder per test under testing::TempDir(), removed afterwards.
class TempDirTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The test folder with its trailing delimiter.
    const std::wstring& Dir() const { return fDir; }
    // Dir() + relative.
    std::wstring PathOf(std::wstring_view relative) const;
    // Writes bytes to Dir() + relative (folders created as needed) and returns the full path.
    std::wstring WriteFile(std::wstring_view relative, std::string_view bytes) const;
    std::wstring MakeDir(std::wstring_view relative) const;
    // Clears or restores the owner-write bit (the read-only attribute).
    static void SetReadOnly(std::wstring_view path, bool readOnly);
    // Names in the folder, sorted; for "nothing else changed" checks.
    std::wstring ListNames(std::wstring_view relativeFolder = L"") const;

private:
    std::wstring fDir;
};

} // namespace rivanome::test

#endif
