// Launcher files that another program holds locked, and FIFOs in their place.
#include "TempDirTest.h"
#include "TraceCapture.h"
#include "VyxFunct/LauncherDir.h"
#include "VyxFunct/VyxFunzioniBase.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace rivanome::vyx
{
namespace
{

using test::Utf8;

class LauncherDirPosixTest : public test::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // The directory is asked for at each call, not stored here. It makes the temporary
        // directory the one the program seems to run from.
        fContext.ExePath = [this] { return Dir() + L"Rivanome"; };
    }

    TMacroContext fContext;
    test::TTraceCapture fTrace;
};

TEST_F(LauncherDirPosixTest, RedirectHeldForWriting_PassedOverSilently)
{
    const std::wstring redirect = WriteFile(L"RedirectVyxConfigurazione.ini", "/\n");
    const int fd = ::open(Utf8(redirect).c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // An flock lock belongs to the open file, not to the process, so it also stands against a
    // second open made by this same test.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(GetConfigDir(L"", fContext), Dir());
    EXPECT_TRUE(fTrace.Lines.empty());
    ::close(fd);
    // Closing the only descriptor drops the lock. The same call now follows the redirect, so the
    // lock alone explains the first result.
    EXPECT_EQ(GetConfigDir(L"", fContext), L"/");
}

TEST_F(LauncherDirPosixTest, FifosInPlaceOfFiles_NeverBlock)
{
    // Opening a FIFO to read normally waits for a writer, and none ever comes here: a plain open
    // would hang the test.
    ASSERT_EQ(::mkfifo(Utf8(PathOf(L"RedirectVyxConfigurazione.ini")).c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(Utf8(PathOf(L"VyxConfigurazione.ini")).c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(Utf8(PathOf(L"Vyx_Launcher.bat")).c_str(), 0644), 0);
    EXPECT_EQ(GetServerDir(Dir(), fContext), L"");
    EXPECT_EQ(fTrace.Lines, (std::vector<std::wstring>{L"GetServerDir, Result \"\""}));
}

} // namespace
} // namespace rivanome::vyx
