/*
 * Checks the file search and the helpers around it: masks, attribute bits, visiting order, time
 * limit, and the variant that returns the most recent files. The fixtures build small trees in a
 * temporary folder and strip that folder from the results, so the expected lists stay short and
 * their order is compared too. The time limit tests hand the finder a clock of their own and need
 * no waiting. Trace lines are captured during each fixture test, so that a search cut short can be
 * told from one that ran to its end.
 */
#include "TempDirTest.h"
#include "TraceCapture.h"
#include "VyxFunct/FindFile.h"
#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Os.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace rivanome::vyx
{
namespace
{

using test::FsPath;
using test::NativePath;

// Date values count days, so one second is 1/86400 of a unit.
constexpr double kSecond = 1.0 / 86400.0;

class FindFileTest : public test::TempDirTest
{
protected:
    // The tree most cases search: files in three levels and a folder whose name looks like a file.
    void MakeTree() const
    {
        // Letter case is mixed on purpose: a plain comparison would put Sub2.xml before sub1, and
        // one that ignores case puts it after.
        for (const wchar_t* file : {L"b.xml", L"A.XML", L"c.txt", L"noext", L"sub1/x.xml", L"sub1/deep/y.xml",
                                    L"sub1/deep/b.xml", L"Sub2.xml/z.xml", L"sub1/deep2/w.XmL"})
            WriteFile(NativePath(file), "x");
        MakeDir(NativePath(L"empty"));
    }

    // The entries of list with Dir() taken off (and checked to be there).
    std::vector<std::wstring> Relative(const std::vector<std::wstring>& list) const
    {
        std::vector<std::wstring> out;
        for (const std::wstring& entry : list) {
            // An EXPECT and not an ASSERT, as the function returns a value. The search from
            // position 0 backwards can match only at the start, so this tests for the prefix
            // alone.
            EXPECT_EQ(entry.rfind(Dir(), 0), 0u) << ::testing::PrintToString(entry);
            out.push_back(entry.substr(Dir().size()));
        }
        return out;
    }

    static std::vector<std::wstring> NativeList(std::initializer_list<const wchar_t*> items)
    {
        std::vector<std::wstring> out;
        for (const wchar_t* item : items)
            out.push_back(NativePath(item));
        return out;
    }

    // Lives as long as the test, so its lines add up over several searches; a loop over cases has
    // to clear them before each one.
    test::TTraceCapture fTrace;
};

TEST_F(FindFileTest, SearchForFiles_MasksAttributesAndDepthFirstOrder)
{
    MakeTree();
    struct Case
    {
        const char* what;
        const wchar_t* mask;
        bool subFolders;
        int attr;
        std::vector<std::wstring> expected;
    };
    // The second argument is the mask, then come the subfolder switch and the attribute bits. A
    // folder's own files come before those of its subfolders: sub1/x.xml precedes sub1/deep/b.xml,
    // and Sub2.xml/z.xml comes last. Only bit 16 lists folders themselves, and then a folder has
    // to match the mask like a file: s* gives sub1 and Sub2.xml but not sub1/deep.
    const Case cases[] = {
        {"rename run's 160: files only, names ascending ignoring case", L"*.xml", false, 160,
         NativeList({L"A.XML", L"b.xml"})},
        {"default 33 gives the same", L"*.xml", false, 33, NativeList({L"A.XML", L"b.xml"})},
        {"subfolders depth first, own entries before subfolders", L"*.xml", true, 160,
         NativeList({L"A.XML", L"b.xml", L"sub1/x.xml", L"sub1/deep/b.xml", L"sub1/deep/y.xml", L"sub1/deep2/w.XmL",
                     L"Sub2.xml/z.xml"})},
        {"bit 16 lists matching folders without a trailing delimiter", L"*.xml", false, 16 | 32,
         NativeList({L"A.XML", L"b.xml", L"Sub2.xml"})},
        {"bit 16 with subfolders", L"s*", true, 16, NativeList({L"sub1", L"Sub2.xml"})},
        {"*.* matches names without a dot and folders with bit 16", L"*.*", false, 16,
         NativeList({L"A.XML", L"b.xml", L"c.txt", L"empty", L"noext", L"sub1", L"Sub2.xml"})},
        {"* alone", L"*", false, 0, NativeList({L"A.XML", L"b.xml", L"c.txt", L"noext"})},
        {"? is one character", L"?.xml", false, 0, NativeList({L"A.XML", L"b.xml"})},
        {"?? is not one", L"??.xml", false, 0, {}},
        {"case ignored in the pattern", L"*.XmL", false, 0, NativeList({L"A.XML", L"b.xml"})},
        {"a name without wildcards, in every folder", L"B.XML", true, 160, NativeList({L"b.xml", L"sub1/deep/b.xml"})},
        {"no match", L"*.pdf", true, 160, {}},
        {"mask ending in the delimiter lists nothing", L"", false, 160, {}},
        {"mask ending in the delimiter lists nothing, also with subfolders", L"", true, 160, {}},
        {"missing folder", L"missing/*.xml", true, 160, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFindFile finder;
        finder.SetInSubFolders(c.subFolders);
        finder.SetPathFileMask(Dir() + NativePath(c.mask));
        finder.SetFileAttr(c.attr);
        EXPECT_EQ(Relative(finder.SearchForFiles()), c.expected);
    }
    // None of the searches leaves a trace, not even the one in a missing folder, which just gives
    // an empty list.
    EXPECT_TRUE(fTrace.Lines.empty());
}

TEST_F(FindFileTest, Create_MaskIsEveryFileOfTheCurrentFolder)
{
    TFindFile finder;
    EXPECT_EQ(finder.PathFileMask(), IncludeTrailingDelimiter(os::GetCurrentDir()) + L"*.*");
}

TEST_F(FindFileTest, SearchForFiles_SecondSearchReplacesTheFirst)
{
    MakeTree();
    TFindFile finder;
    finder.SetPathFileMask(Dir() + L"*.xml");
    ASSERT_EQ(finder.SearchForFiles().size(), 2u);
    finder.SetPathFileMask(Dir() + L"*.txt");
    // One entry and not three: the second search starts from an empty list instead of adding to
    // the two XML files.
    EXPECT_EQ(Relative(finder.SearchForFiles()), NativeList({L"c.txt"}));
}

TEST_F(FindFileTest, SearchForFiles_RelativeMaskUsesTheCurrentDirectoryAtSearchTime)
{
    MakeTree();
    TFindFile finder; // created before the change of directory
    finder.SetInSubFolders(true);
    finder.SetFileAttr(160);
    finder.SetPathFileMask(L"*.txt");
    // The current directory belongs to the whole process, so it is put back before the checks;
    // otherwise later tests would run in the temporary folder.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(FsPath(Dir()));
    finder.SetPathFileMask(L"*.xml");
    // Kept as a copy, so that the second search cannot change the result of the first.
    const std::vector<std::wstring> list = finder.SearchForFiles();
    finder.SetPathFileMask(NativePath(L"sub1/*.xml"));
    const std::vector<std::wstring> inSub = finder.SearchForFiles();
    std::filesystem::current_path(previous);
    EXPECT_EQ(list, NativeList({L"A.XML", L"b.xml", L"sub1/x.xml", L"sub1/deep/b.xml", L"sub1/deep/y.xml",
                                L"sub1/deep2/w.XmL", L"Sub2.xml/z.xml"}));
    EXPECT_EQ(inSub, NativeList({L"sub1/x.xml", L"sub1/deep/b.xml", L"sub1/deep/y.xml", L"sub1/deep2/w.XmL"}));
}

TEST_F(FindFileTest, TimeLimit_StrikesAfterTheFirstEntryPastTheLimit)
{
    for (int i = 0; i < 20; ++i)
        WriteFile(L"f" + std::to_wstring(100 + i) + L".xml", "x");
    struct Case
    {
        const char* what;
        std::int64_t limit;
        std::size_t expectedCount;
        std::size_t expectedTraces;
    };
    // The limit has to be exceeded, not just reached, and the entry that crosses it stays in the
    // list. With a clock that gains a second per reading, 10 seconds have passed after the tenth
    // entry and 11 after the eleventh, so the search stops with 11 entries; a limit of 1 stops at
    // 2 in the same way.
    const Case cases[] = {
        {"no limit", -1, 20, 0},
        {"0 is no limit", 0, 20, 0},
        {"10 s: on while at most 10 s have passed, stop at 11", 10, 11, 1},
        {"1 s", 1, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fTrace.Lines.clear();
        // Every reading of the clock is one second later than the one before.
        int calls = 0;
        // The clock holds calls by reference and starts from an arbitrary day; only the difference
        // between two readings matters to the limit.
        TFindFile finder([&calls] { return 45000.0 + calls++ * kSecond; });
        finder.SetPathFileMask(Dir() + L"*.xml");
        finder.SetMaxSecondsExecutionTime(c.limit);
        EXPECT_EQ(finder.SearchForFiles().size(), c.expectedCount);
        ASSERT_EQ(fTrace.Lines.size(), c.expectedTraces);
        if (c.expectedTraces > 0) {
            EXPECT_EQ(fTrace.Lines[0],
                      L"Interruzione della ricerca file. Supero tempo " + std::to_wstring(c.limit) + L" sec");
        }
    }
}

TEST_F(FindFileTest, TimeLimit_StopInANestedVisitTravelsUpWithOneTracePerVisit)
{
    for (const wchar_t* file :
         {L"f1.xml", L"l1/f2.xml", L"l1/l2/f3.xml", L"l1/l2/f4.xml", L"l1/l2b/f5.xml", L"m/f6.xml"})
        WriteFile(NativePath(file), "x");
    // The clock needs the finder it is built into, so it holds this pointer by reference and tests
    // it for null until the address is set after construction.
    const TFindFile* self = nullptr;
    // Time stands still until the third entry is listed, then jumps far ahead.
    TFindFile finder([&self] { return self != nullptr && self->FileList().size() >= 3 ? 2000.0 : 1000.0; });
    self = &finder;
    finder.SetInSubFolders(true);
    finder.SetMaxSecondsExecutionTime(10);
    finder.SetPathFileMask(Dir() + L"*.xml");
    // The third entry is f3.xml in l1/l2. The clock then jumps by 1000 days, so f4.xml, l2b and m
    // are no longer reached.
    EXPECT_EQ(Relative(finder.SearchForFiles()), NativeList({L"f1.xml", L"l1/f2.xml", L"l1/l2/f3.xml"}));
    // One line each for the visits to l1/l2, l1 and the start folder, as the stop passes through
    // them on its way up.
    EXPECT_EQ(fTrace.Lines.size(), 3u);

    // A visit that begins late has the whole allowance for itself.
    fTrace.Lines.clear();
    int calls = 0;
    TFindFile slow([&calls] { return 45000.0 + calls++ * 2 * kSecond; });
    slow.SetInSubFolders(true);
    slow.SetMaxSecondsExecutionTime(100);
    slow.SetPathFileMask(Dir() + L"*.xml");
    EXPECT_EQ(slow.SearchForFiles().size(), 6u);
    EXPECT_TRUE(fTrace.Lines.empty());
}

TEST(FindFileFunctionsTest, ElapsedSeconds)
{
    struct Case
    {
        double a;
        double b;
        std::int64_t expected;
    };
    // The order of the arguments does not matter, as the fourth row shows. Part seconds are
    // dropped after rounding to the millisecond: 10.999 s gives 10, but 10.9996 s first becomes
    // 11.000 s and gives 11.
    const Case cases[] = {
        {45000.0, 45000.0, 0},
        {45000.0 + 10.999 * kSecond, 45000.0, 10},
        {45000.0 + 11 * kSecond, 45000.0, 11},
        {45000.0, 45000.0 + 11 * kSecond, 11},
        {45000.0 + 10.9996 * kSecond, 45000.0, 11}, // rounded to the millisecond first
        {1.0, 0.0, 86400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
        EXPECT_EQ(ElapsedSeconds(c.a, c.b), c.expected);
    }
}

TEST(FindFileFunctionsTest, DateTimeToSqlText)
{
    TDateTime t = 0;
    ASSERT_TRUE(EncodeDateTime({2024, 3, 5, 14, 7, 9, 450, 0}, t));
    EXPECT_EQ(DateTimeToSqlText(t, false), L"2024-03-05 14:07:09");
    EXPECT_EQ(DateTimeToSqlText(t, true), L"'2024-03-05 14:07:09'");
    // Day 0 and 2.75 both stand for no date and become NULL without quotes; 2.5, on the same day
    // as 2.75, is an ordinary date.
    EXPECT_EQ(DateTimeToSqlText(0.0, true), L"NULL");
    EXPECT_EQ(DateTimeToSqlText(2.75, true), L"NULL");
    EXPECT_EQ(DateTimeToSqlText(2.5, false), L"1900-01-01 12:00:00");
}

class RecentFilesTest : public FindFileTest
{
protected:
    // Writes a file with the given last-write time (seconds since 1970) and returns its full path.
    std::wstring WriteDated(std::wstring_view name, std::time_t when) const
    {
        const std::wstring path = WriteFile(name, "x");
        const auto sys = std::chrono::system_clock::from_time_t(when);
        std::error_code ec;
        // The file clock may count from another epoch than the system clock, so the time is
        // converted before it is set.
        std::filesystem::last_write_time(FsPath(path), std::chrono::file_clock::from_sys(sys), ec);
        EXPECT_FALSE(ec) << ec.message();
        return path;
    }

    static std::wstring Entry(std::time_t when, const std::wstring& path)
    {
        // Builds the expected entry independently of the finder: local time to the second, the
        // character U+00FE as separator, then the full path.
        char text[32] = {};
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::localtime(&when));
        return os::Utf8ToWide(text) + L"\u00FE" + path;
    }
};

TEST_F(RecentFilesTest, KeepsTheNewestOldestFirst)
{
    const std::time_t base = 1700000000;
    // Names in enumeration order; times deliberately not.
    const std::wstring a = WriteDated(L"a.xml", base + 300);
    const std::wstring b = WriteDated(L"b.xml", base + 100);
    const std::wstring c = WriteDated(L"c.xml", base + 500);
    const std::wstring d = WriteDated(L"d.xml", base + 200);
    const std::wstring e = WriteDated(L"e.xml", base + 400);
    WriteDated(L"other.txt", base + 900);

    TFindFile finder;
    finder.SetPathFileMask(Dir() + L"*.xml");
    EXPECT_EQ(finder.SearchForRecentFiles(3),
              (std::vector<std::wstring>{Entry(base + 300, a), Entry(base + 400, e), Entry(base + 500, c)}));
    // The scan's whole result stays in FileList, in scan order.
    EXPECT_EQ(finder.FileList(), (std::vector<std::wstring>{a, b, c, d, e}));
    // Asking for more than there are gives the five files and no empty entries.
    EXPECT_EQ(finder.SearchForRecentFiles(10),
              (std::vector<std::wstring>{Entry(base + 100, b), Entry(base + 200, d), Entry(base + 300, a),
                                         Entry(base + 400, e), Entry(base + 500, c)}));
}

TEST_F(RecentFilesTest, EqualToTheOldestKept_TheFileFoundFirstStays)
{
    const std::time_t base = 1700000000;
    const std::wstring a = WriteDated(L"a.xml", base + 200);
    const std::wstring b = WriteDated(L"b.xml", base + 300);
    // As old as a.xml, the oldest of the two already kept. A newcomer has to be strictly newer to
    // push one out, so a.xml stays.
    WriteDated(L"c.xml", base + 200);
    TFindFile finder;
    finder.SetPathFileMask(Dir() + L"*.xml");
    EXPECT_EQ(finder.SearchForRecentFiles(2), (std::vector<std::wstring>{Entry(base + 200, a), Entry(base + 300, b)}));
}

TEST_F(RecentFilesTest, NoPositiveCount_NoSearchAndFileListUnchanged)
{
    WriteDated(L"a.xml", 1700000000);
    TFindFile finder;
    finder.SetPathFileMask(Dir() + L"*.xml");
    const std::vector<std::wstring> before = finder.SearchForFiles();
    // Written after the first search, so that a scan started by the calls below would show up as a
    // second entry in FileList.
    WriteDated(L"b.xml", 1700000000);
    EXPECT_TRUE(finder.SearchForRecentFiles(0).empty());
    EXPECT_TRUE(finder.SearchForRecentFiles(-4).empty());
    EXPECT_EQ(finder.FileList(), before);
}

} // namespace
} // namespace rivanome::vyx
