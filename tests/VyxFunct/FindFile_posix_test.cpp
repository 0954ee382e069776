/*
 * Checks the file search on what POSIX file systems add: dot names, FIFOs, symbolic links, loops
 * of links and names that are not valid UTF-8. The fixture creates such entries in a temporary
 * folder, and Search runs a fresh finder there and returns paths relative to it. Expected lists
 * are compared in order, so they also fix the visiting order.
 */
#include "TempDirTest.h"
#include "VyxFunct/FindFile.h"
#include "os/Files.h"
#include "os/Text.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace rivanome::vyx
{
namespace
{

class FindFilePosixTest : public test::TempDirTest
{
protected:
    // The target is stored as given and need not exist; a relative one is resolved from the folder
    // that holds the link, not from the current directory.
    void Link(const char* target, std::wstring_view at) const
    {
        ASSERT_EQ(::symlink(target, os::WideToUtf8(PathOf(at)).c_str()), 0);
    }
    void Fifo(std::wstring_view at) const { ASSERT_EQ(::mkfifo(os::WideToUtf8(PathOf(at)).c_str(), 0644), 0); }

    std::vector<std::wstring> Search(std::wstring_view mask, bool subFolders, int attr) const
    {
        TFindFile finder;
        finder.SetInSubFolders(subFolders);
        finder.SetFileAttr(attr);
        finder.SetPathFileMask(Dir() + std::wstring(mask));
        std::vector<std::wstring> out;
        for (const std::wstring& entry : finder.SearchForFiles())
            out.push_back(entry.substr(Dir().size()));
        return out;
    }
};

TEST_F(FindFilePosixTest, HiddenSystemAndLinkedEntries)
{
    WriteFile(L"b.xml", "x");
    WriteFile(L".hidden.xml", "x");
    WriteFile(L".hid/h.xml", "x");
    WriteFile(L"real/r.xml", "x");
    Fifo(L"fifo.xml");
    Link("b.xml", L"link.xml");
    Link("nowhere", L"dangling.xml");
    struct Case
    {
        const char* what;
        bool subFolders;
        int attr;
        std::vector<std::wstring> expected;
    };
    // Bit 2 both lists dot files and opens dot folders, so .hid/h.xml appears only in the second
    // case.
    const Case cases[] = {
        {"160: plain files and links to them", false, 160, {L"b.xml", L"link.xml"}},
        {"2: dot names are hidden", true, 2, {L".hidden.xml", L"b.xml", L"link.xml", L".hid/h.xml", L"real/r.xml"}},
        {"hidden folders not visited without bit 2", true, 160, {L"b.xml", L"link.xml", L"real/r.xml"}},
        {"4: FIFO and dangling link are system entries",
         false,
         4,
         {L"b.xml", L"dangling.xml", L"fifo.xml", L"link.xml"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Search(L"*.xml", c.subFolders, c.attr), c.expected);
    }
}

TEST_F(FindFilePosixTest, LinkLoops_EachRealFolderVisitedOnce)
{
    WriteFile(L"a/f.xml", "x");
    WriteFile(L"b/g.xml", "x");
    Link("..", L"a/up");     // loop back to the start
    Link("../a", L"b/toA");  // a folder already visited
    Link("../b", L"a/zToB"); // reached through a link first, then for real
    // Folder a comes first: up leads back to the start, already visited, and zToB reaches b and
    // lists g.xml. There toA leads back to a, and the later visit to b itself is skipped, so g.xml
    // appears once, under the link's path.
    EXPECT_EQ(Search(L"*.xml", true, 160), (std::vector<std::wstring>{L"a/f.xml", L"a/zToB/g.xml"}));
}

TEST_F(FindFilePosixTest, NameNotValidUtf8_ListedAndOpenable)
{
    // Bytes FF and FE never occur in UTF-8, so the wide name must carry them in a form that
    // converts back to the same bytes.
    const std::string bad = "bad\xff\xfe.xml";
    std::FILE* file = std::fopen((os::WideToUtf8(Dir()) + bad).c_str(), "w");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fclose(file), 0);
    TFindFile finder;
    finder.SetPathFileMask(Dir() + L"*.xml");
    const auto& list = finder.SearchForFiles();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(os::WideToUtf8(list[0]), os::WideToUtf8(Dir()) + bad);
    EXPECT_TRUE(os::CanOpenForRead(list[0]));
}

} // namespace
} // namespace rivanome::vyx
