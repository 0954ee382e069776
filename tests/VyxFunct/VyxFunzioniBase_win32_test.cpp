// Windows path rules of the shared helpers: "\" and ":" end a folder part.
#include "VyxFunct/VyxFunzioniBase.h"

#include <gtest/gtest.h>

namespace rivanome::vyx
{
namespace
{

TEST(PathPartsWin32, DriveAndBackslashDelimit)
{
    EXPECT_EQ(FolderPart(L"C:a.xml"), L"C:");
    EXPECT_EQ(NamePart(L"C:\\In\\a.xml"), L"a.xml");
    EXPECT_EQ(ExtensionPart(L"C:\\In.d\\noext"), L"");
    // A bare drive gets its root, not the drive's current folder.
    EXPECT_EQ(IncludeTrailingDelimiter(L"C:"), L"C:\\");
    EXPECT_EQ(IncludeTrailingDelimiter(L"C:\\In\\"), L"C:\\In\\");
    EXPECT_TRUE(IsAbsolutePath(L"C:\\In"));
    EXPECT_TRUE(IsAbsolutePath(L"\\\\server\\share"));
}

} // namespace
} // namespace rivanome::vyx
