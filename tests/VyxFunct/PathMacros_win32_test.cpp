// On Windows the process environment goes through the platform's own expansion; an injected one does not.
#include "TempDirTest.h"
#include "VyxFunct/PathMacros.h"

#include <gtest/gtest.h>
#include <string>

namespace rivanome::vyx
{
namespace
{

TEST(PathMacrosWin32, ProcessEnvironment_ExpandedByThePlatformWithoutLengthLimit)
{
    const std::wstring longValue = L"C:\\" + std::wstring(3000, L'd');
    test::SetEnvVar(L"RIVANOME_LUNGO", longValue);

    EXPECT_EQ(ExpandPathMacros(L"%Rivanome_Lungo%\\fatture \t "), longValue + L"\\fatture");
    // A variable named like one of our macros wins, since the environment comes first.
    test::SetEnvVar(L"DESKTOP", L"D:\\scrivania");
    EXPECT_EQ(ExpandPathMacros(L"%desktop%\\x"), L"D:\\scrivania\\x");
    test::UnsetEnvVar(L"DESKTOP");

    // The context's member decides, not the type of its FindEnvVar: a wrapped lookup still leaves the
    // process environment to the platform, and a context with an environment of its own never sees it.
    TMacroContext context;
    context.FindEnvVar = [](std::wstring_view, std::wstring&) { return false; };
    EXPECT_EQ(ExpandPathMacros(L"%RIVANOME_LUNGO%", context), longValue);
    context.EnvironmentExpansion = TEnvironmentExpansion::kOwn;
    EXPECT_EQ(ExpandPathMacros(L"%RIVANOME_LUNGO%", context), L"%RIVANOME_LUNGO%");
    test::UnsetEnvVar(L"RIVANOME_LUNGO");
}

} // namespace
} // namespace rivanome::vyx
