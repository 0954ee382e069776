/*
 * Runs file enumeration and folder identification against real entries in a temporary folder.
 * Enumeration starts with First, which fills an entry, and goes on with Next, which refills the
 * same entry until it returns false. The fixture wraps that loop and collects names, so the table
 * of patterns, masks and options compares plain lists. The time test calls First itself because it
 * needs the entry's attributes and local time, and its expected texts hold only in the time zone
 * the process is started with.
 */
#include "TempDirTest.h"
#include "os/Files.h"
#include "os/Find.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace rivanome::os
{
namespace
{

class OsFindTest : public test::TempDirTest
{
protected:
    std::vector<std::wstring> Names(std::wstring_view pattern, int mask, int options = 0) const
    {
        std::vector<std::wstring> names;
        TFindHandle find;
        TFindEntry entry;
        // The pattern is appended to the folder path as it stands, so it may also name a
        // subfolder. The entry is overwritten on each round, so the name has to be copied out
        // before Next.
        for (bool found = find.First(Dir() + std::wstring(pattern), mask, entry, options); found;
             found = find.Next(entry)) {
            // The two dot entries are dropped here, so the expected lists do not depend on whether
            // the enumeration reports them.
            if (entry.Name != L"." && entry.Name != L"..")
                names.push_back(entry.Name);
        }
        return names;
    }
};

TEST_F(OsFindTest, Enumeration_PatternMaskAndOrder)
{
    // Sorted by character code, C.XML would come before b.xml, so these names tell that order from
    // one that ignores case.
    for (const wchar_t* name : {L"b.xml", L"A.xml", L"C.XML", L"a.txt"})
        WriteFile(name, "x");
    MakeDir(L"Dir.xml");
    struct Case
    {
        const char* what;
        const wchar_t* pattern;
        int mask;
        int options;
        std::vector<std::wstring> expected;
    };
    // The directory bit adds folders to the files and does not replace them; only the separate
    // option leaves files out. The read-only and archive bits do not narrow the result, so two
    // ordinary files still come back, a.txt first because t sorts before x.
    const Case cases[] = {
        {"ascending ignoring case", L"*.xml", 0, 0, {L"A.xml", L"b.xml", L"C.XML"}},
        {"the directory bit lets folders in", L"*.XML", kAttrDirectory, 0, {L"A.xml", L"b.xml", L"C.XML", L"Dir.xml"}},
        {"directories only", L"*.*", kAttrDirectory, kFindDirectoriesOnly, {L"Dir.xml"}},
        {"read-only and archive bits select nothing", L"a*", kAttrReadOnly | kAttrArchive, 0, {L"a.txt", L"A.xml"}},
        {"empty pattern", L"", kAttrDirectory, 0, {}},
        {"missing folder", L"nothere/*.*", kAttrDirectory, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Names(c.pattern, c.mask, c.options), c.expected);
    }
}

TEST_F(OsFindTest, WithTimes_GivesLocalLastWriteAndReadOnly)
{
    // Local times in the zone the test main pins (and the Windows leg gives Wine): one second on each side of
    // the change to the summer hour, and a new year that has begun only in local time.
    struct Case
    {
        const char* what;
        std::time_t utc;
        const char* local;
    };
    // The first two instants are 00:59:59 and 01:00:00 UTC. One hour of offset gives 01:59:59 and
    // two hours give 03:00:00, so a fixed offset would fail one of them. The third is 23:30 UTC on
    // 31 December, where a missing conversion would even show the wrong year.
    const Case cases[] = {
        {"winter hour, its last second", 1711846799, "2024-03-31 01:59:59"},
        {"summer hour, its first second", 1711846800, "2024-03-31 03:00:00"},
        {"new year, local only", 1704065400, "2024-01-01 00:30:00"},
    };
    const std::wstring path = WriteFile(L"old.xml", "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Windows sets no time on a read-only file.
        SetReadOnly(path, false);
        // The file clock may count from another epoch than the system clock, so the instant is
        // converted and not copied as a number.
        std::filesystem::last_write_time(
            test::FsPath(path), std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(c.utc)));
        SetReadOnly(path, true);
        TFindHandle find;
        TFindEntry entry;
        // The mask is 0 and the file is read-only, so this also shows that such files are reported
        // without asking for the read-only bit.
        ASSERT_TRUE(find.First(Dir() + L"*.xml", 0, entry, kFindWithTimes));
        const TLocalTime& t = entry.LastWrite;
        char text[32] = {};
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                      t.Second);
        EXPECT_STREQ(text, c.local);
        EXPECT_NE(entry.Attr & kAttrReadOnly, 0);
        EXPECT_FALSE(find.Next(entry));
    }
    // Windows refuses to delete a read-only file, so the attribute is cleared before the temporary
    // folder is cleaned up.
    SetReadOnly(path, false);
}

TEST_F(OsFindTest, FolderId_SameFolderSameIdOtherFolderOther)
{
    MakeDir(L"a");
    MakeDir(L"b");
    TFolderId a1;
    TFolderId a2;
    TFolderId b;
    ASSERT_TRUE(GetFolderId(PathOf(L"a"), a1));
    // The same folder is reached by a detour through b, so the two path texts differ and an id
    // derived from the text would not match.
    ASSERT_TRUE(GetFolderId(Dir() + L"b" + PathDelimiter() + L".." + PathDelimiter() + L"a", a2));
    ASSERT_TRUE(GetFolderId(PathOf(L"b"), b));
    EXPECT_EQ(a1, a2);
    EXPECT_NE(a1, b);
    TFolderId none;
    // Only an existing folder has an id: a missing name and a regular file are both refused.
    EXPECT_FALSE(GetFolderId(PathOf(L"missing"), none));
    EXPECT_FALSE(GetFolderId(WriteFile(L"file", "x"), none));
}

} // namespace
} // namespace rivanome::os
