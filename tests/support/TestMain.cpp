#include "TempDirTest.h"
#include "os/Text.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    rivanome::os::InitLocale();
    ::testing::InitGoogleTest(&argc, argv);
    // Runs write journals: never into the user's own state folder (tests that look at them set their own).
    rivanome::test::SetEnvVar(L"LOCALAPPDATA",
                              rivanome::os::Utf8ToWide(::testing::TempDir()) + L"rivanome-tests-state");
    rivanome::test::SetEnvVar(L"XDG_STATE_HOME",
                              rivanome::os::Utf8ToWide(::testing::TempDir()) + L"rivanome-tests-state");
    return RUN_ALL_TESTS();
}
