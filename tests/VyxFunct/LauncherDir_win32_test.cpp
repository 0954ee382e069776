// Windows drive letters in the launcher's values and folders.
#include "TempDirTest.h"
#include "TraceCapture.h"
#include "VyxFunct/LauncherDir.h"
#include "VyxFunct/VyxFunzioniBase.h"

#include <gtest/gtest.h>
#include <string>

namespace rivanome::vyx
{
namespace
{

class LauncherDirWin32Test : public test::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // The executable lies in the same folder the tests pass as base, so %SERVERDIR% reads the
        // same files as a direct GetServerDir call.
        fContext.ExePath = [this] { return Dir() + L"Rivanome.exe"; };
        fContext.EnvironmentExpansion = TEnvironmentExpansion::kOwn;
        fContext.FindEnvVar = [](std::wstring_view, std::wstring&) { return false; };
    }

    TMacroContext fContext;
    test::TTraceCapture fTrace;
};

TEST_F(LauncherDirWin32Test, BareDriveValue_BecomesTheDrivesRoot)
{
    // On Windows "S:" alone means the current folder of that drive, while "S:\" is its root. The
    // added delimiter therefore changes the meaning, and "Fatture" can join it directly.
    WriteFile(L"VyxConfigurazione.ini", "[lumetra_connect]\r\nVYXLauncher_ServerDir=S:\r\n");
    EXPECT_EQ(GetServerDir(Dir(), fContext), L"S:\\");
    EXPECT_EQ(ExpandPathMacros(L"%SERVERDIR%Fatture", fContext), L"S:\\Fatture");

    // An emptied configuration has no entries left, so the lookup moves on to the batch file.
    WriteFile(L"VyxConfigurazione.ini", "");
    WriteFile(L"Vyx_Launcher.bat", "set LocalDir=C:\r\n");
    EXPECT_EQ(GetLocalDir(Dir(), fContext), L"C:\\");
}

} // namespace
} // namespace rivanome::vyx
