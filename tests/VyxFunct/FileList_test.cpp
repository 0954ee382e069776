#include "VyxFunct/FileList.h"
#include "os/Files.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace rivanome::vyx
{
namespace
{

// Paths come back whole and in order, whatever their names hold, with each folder of a row kept once.
TEST(FileList, GivesBackEveryPathAsAdded)
{
    const std::wstring a = std::wstring(L"one") + os::PathDelimiter();
    const std::wstring b = a + L"two" + os::PathDelimiter();
    const std::vector<std::wstring> paths = {a + L"fattura.xml",   a + L"perch\u00E9 \u20AC.xml",
                                             a + L"caf\xDCE9.xml", b + L"x.xml",
                                             a + L"back.xml",      L"bare.xml"};
    TFileList list;
    for (const std::wstring& path : paths)
        list.Add(path);
    ASSERT_EQ(list.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.Path(i), paths[i]);
    }
    EXPECT_EQ(&list.Folder(0), &list.Folder(2));
    EXPECT_EQ(list.Folder(3), b);
    EXPECT_EQ(list.Name(1), L"perch\u00E9 \u20AC.xml");
    EXPECT_EQ(list.Folder(5), L"");
}

} // namespace
} // namespace rivanome::vyx
