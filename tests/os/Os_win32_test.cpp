// Windows meanings of the seam: letter case, sharing modes, attributes, devices, system folders.
#include "os/Files.h"
#include "os/Find.h"
#include "os/System.h"
#include "os/Text.h"
#include "os/internal/Win32Handle.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include "TempDirTest.h"

#include <windows.h>

namespace rivanome::os
{
namespace
{

using test::ReadBytes;

// The attribute helpers call Win32 directly, so a fault in the layer under test cannot hide in a
// test's setup.
class OsWin32 : public test::TempDirTest
{
protected:
    // Returns void because the ASSERT macros leave by a plain return. A failed assertion ends just
    // this helper; the calling test is marked failed but goes on.
    static void AddAttributes(const std::wstring& path, DWORD attributes)
    {
        const DWORD now = ::GetFileAttributesW(path.c_str());
        ASSERT_NE(now, INVALID_FILE_ATTRIBUTES);
        // SetFileAttributesW replaces the whole set, so the bits already there are passed along
        // with the new ones.
        ASSERT_NE(::SetFileAttributesW(path.c_str(), now | attributes), 0);
    }
    static bool HasAttributes(const std::wstring& path, DWORD attributes)
    {
        const DWORD now = ::GetFileAttributesW(path.c_str());
        // A failed query returns a value with every bit set, which would satisfy the mask test
        // below; it has to be ruled out first. True needs all the requested bits, not just one of
        // them.
        return now != INVALID_FILE_ATTRIBUTES && (now & attributes) == attributes;
    }
    // Names the enumeration yields, joined by "|".
    static std::wstring Find(const std::wstring& pattern, int mask)
    {
        TFindHandle find;
        TFindEntry entry;
        std::wstring names;
        // First starts the search and already delivers a match, so the body runs before Next is
        // called. Names are joined in the order they arrive, without sorting, so the expected
        // strings also pin down the enumeration's order.
        for (bool found = find.First(pattern, mask, entry); found; found = find.Next(entry))
            names += (names.empty() ? L"" : L"|") + entry.Name;
        return names;
    }
};

TEST_F(OsWin32, FileNamesIgnoreLetterCase)
{
    // The two files hold different bytes, so a move that wrongly replaced its target would show:
    // this one would read "A" and the other would be gone.
    const std::wstring file = WriteFile(L"Fattura.xml", "F");
    const std::wstring other = WriteFile(L"altra.xml", "A");
    EXPECT_TRUE(FileExists(PathOf(L"FATTURA.XML")));
    EXPECT_TRUE(CanOpenForRead(PathOf(L"fattura.XML")));
    EXPECT_TRUE(DirExists(UpperCase(Dir())));

    // A name differing only in case is taken: the move must not replace it.
    std::error_code ec;
    EXPECT_FALSE(MoveFileNoReplace(other, PathOf(L"FATTURA.xml"), ec));
    EXPECT_TRUE(ec);
    EXPECT_EQ(ReadBytes(file), "F");
    EXPECT_EQ(ReadBytes(other), "A");
    EXPECT_EQ(PathDelimiter(), L'\\');
    EXPECT_TRUE(FileNamesIgnoreCase());
}

// The run's file is held from its read to its move: no other probe takes it, it moves through its handle,
// and a file another program put under its name is never moved in its place.
TEST_F(OsWin32, HeldFileMovesOnlyWhileItsNameHoldsIt)
{
    const std::wstring a = WriteFile(L"a.xml", "A");
    const std::wstring b = WriteFile(L"b.xml", "B");
    TReadStream held;
    bool readable = false;
    ASSERT_TRUE(held.OpenExclusive(a, readable));
    TReadStream other;
    EXPECT_FALSE(other.OpenExclusive(a, readable));
    std::error_code ec;
    // The target exists, so the move is refused with file_exists. The refusal must leave the
    // handle usable, since the next line moves the same held file without opening it again.
    EXPECT_FALSE(held.MoveNoReplace(a, b, ec));
    EXPECT_EQ(ec, std::errc::file_exists);
    ASSERT_TRUE(held.MoveNoReplace(a, PathOf(L"c.xml"), ec)) << ec.message();
    // The exclusive handle is still open on the renamed file, so it has to be closed before the
    // contents can be read back.
    held.Close();
    EXPECT_EQ(ReadBytes(PathOf(L"c.xml")), "A");
    EXPECT_EQ(ReadBytes(b), "B");

    // Second half: the name and the held file part ways while the handle stays open.
    const std::wstring d = WriteFile(L"d.xml", "D");
    ASSERT_TRUE(held.OpenExclusive(d, readable));
    // Windows lets an open file be renamed only if its handles share deletion, so this call also
    // shows that the exclusive open does. From here on the handle refers to e.xml, and the next
    // line puts a different file under d.xml.
    ASSERT_NE(::MoveFileExW(d.c_str(), PathOf(L"e.xml").c_str(), 0), 0);
    WriteFile(L"d.xml", "new");
    EXPECT_FALSE(held.MoveNoReplace(d, PathOf(L"f.xml"), ec));
    // The swap has an error of its own, told apart from an ordinary failure. The checks that
    // follow show that neither file moved: d.xml has the new contents, e.xml the held ones, and
    // f.xml was never made.
    EXPECT_EQ(ec, FileSwappedError());
    held.Close();
    EXPECT_EQ(ReadBytes(d), "new");
    EXPECT_EQ(ReadBytes(PathOf(L"e.xml")), "D");
    EXPECT_FALSE(FileExists(PathOf(L"f.xml")));
}

TEST_F(OsWin32, SharingModesOfOtherHandlesDecideTheProbes)
{
    const std::wstring path = WriteFile(L"held.xml", "0123456789");
    struct Case
    {
        const char* what;
        DWORD access, share;
        // Expected results, in this order, of CanOpenForWrite, CanOpenForRead, TReadStream::Open
        // and ReadWholeFile while the holder is open.
        bool write, read, stream, whole;
    };
    // An open succeeds only if it shares the access the holder already has and the holder shares
    // the access it asks for. With the writer that lets readers in, the stream opens because it
    // shares writing, while the read probe and the whole read fail. No row lets the write probe
    // through, not even the reader that shares everything.
    const Case cases[] = {
        {"reader sharing reading", GENERIC_READ, FILE_SHARE_READ, false, true, true, true},
        {"reader sharing everything", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, false, true, true, true},
        {"writer letting readers in", GENERIC_WRITE, FILE_SHARE_READ, false, false, true, false},
        {"exclusive reader", GENERIC_READ, 0, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HANDLE holder =
            ::CreateFileW(path.c_str(), c.access, c.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        EXPECT_EQ(CanOpenForWrite(path), c.write);
        EXPECT_EQ(CanOpenForRead(path), c.read);
        TReadStream stream;
        std::error_code ec;
        EXPECT_EQ(stream.Open(path, ec), c.stream) << ec.message();
        // Closed before the whole read, so that ReadWholeFile meets the holder's handle alone.
        stream.Close();
        std::string bytes;
        // The limit of 100 is well above the file's 10 bytes, so a refusal here comes from sharing
        // and not from size.
        EXPECT_EQ(ReadWholeFile(path, 100, bytes, ec), c.whole) << ec.message();
        ::CloseHandle(holder);
    }
    // With the last holder closed the file is free again, which shows that the refusals above came
    // from the holders and not from the file itself.
    EXPECT_TRUE(CanOpenForWrite(path));

    // Our own reader shares reading and writing, yet the write probe still sees the file in use.
    TReadStream stream;
    std::error_code ec;
    ASSERT_TRUE(stream.Open(path, ec));
    EXPECT_FALSE(CanOpenForWrite(path));
    EXPECT_TRUE(CanOpenForRead(path));
}

TEST_F(OsWin32, DeviceNamesAreNeverOpenedAsFiles)
{
    // Windows itself opens NUL without complaint, as a file that reads as empty, so a plain open
    // would report success. Both the bare name and the device path have to be refused by the
    // layer.
    for (const wchar_t* device : {L"NUL", L"\\\\.\\NUL"}) {
        SCOPED_TRACE(WideToUtf8(device));
        EXPECT_FALSE(CanOpenForWrite(device));
        EXPECT_FALSE(CanOpenForRead(device));
        TReadStream stream;
        std::error_code ec;
        EXPECT_FALSE(stream.Open(device, ec));
        EXPECT_TRUE(ec);
        std::string bytes;
        EXPECT_FALSE(ReadWholeFile(device, 100, bytes, ec));
    }
}

TEST_F(OsWin32, ReadOnlyAttributeRefusesWritesAlsoUnderWineAsRoot)
{
    const std::wstring path = WriteFile(L"ro.xml", "old");
    AddAttributes(path, FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(CanOpenForWrite(path));
    EXPECT_TRUE(CanOpenForRead(path));
    std::error_code ec;
    // The write must fail although the folder itself is writable: putting a new file in place of
    // the old one would get round the read-only attribute.
    EXPECT_FALSE(WriteWholeFile(path, "new", ec));
    EXPECT_TRUE(ec);
    EXPECT_EQ(ReadBytes(path), "old");
    // Nothing but the original is left, so the refused write has cleaned up whatever it made on
    // the way.
    EXPECT_EQ(ListNames(), L"ro.xml");
}

TEST_F(OsWin32, WriteWholeFileReplacesInOnePieceAndLeavesNoTemporaryFile)
{
    const std::wstring path = WriteFile(L"Rivanome.ini", "old contents");
    std::error_code ec;
    ASSERT_TRUE(WriteWholeFile(path, "new", ec)) << ec.message();
    EXPECT_EQ(ReadBytes(path), "new");
    ASSERT_TRUE(WriteWholeFile(PathOf(L"nuovo.ini"), "", ec)) << ec.message();
    // The expected order is that of character codes, where capital R comes before small n; an
    // order ignoring case would put nuovo.ini first. A temporary file left behind would show up
    // here as a third name.
    EXPECT_EQ(ListNames(), L"Rivanome.ini|nuovo.ini");
    // A missing parent folder is an error and is not created on the way; below, a folder already
    // standing under the target name is an error too.
    EXPECT_FALSE(WriteWholeFile(PathOf(L"missing\\x.ini"), "x", ec));
    EXPECT_TRUE(ec);
    EXPECT_FALSE(WriteWholeFile(MakeDir(L"folder.ini"), "x", ec));
    EXPECT_TRUE(ec);

    std::string bytes;
    // The file now holds the 3 bytes of "new" and the limit is 2. The result is an error and an
    // empty buffer, not the first 2 bytes.
    EXPECT_FALSE(ReadWholeFile(path, 2, bytes, ec));
    EXPECT_EQ(ec, std::errc::file_too_large);
    EXPECT_TRUE(bytes.empty());
}

TEST_F(OsWin32, EnumerationFollowsPatternAndAttributeRules)
{
    // Written before A.XML but expected after it: the enumeration must deliver names in order, not
    // as they were created.
    WriteFile(L"b.xml", "x");
    WriteFile(L"A.XML", "x");
    WriteFile(L"senzapunto", "x");
    WriteFile(L"c.xml.p7m", "x");
    const std::wstring hidden = WriteFile(L"nascosto.xml", "x");
    const std::wstring system = WriteFile(L"sistema.xml", "x");
    const std::wstring readOnly = WriteFile(L"sola.xml", "x");
    MakeDir(L"cartella.xml");
    AddAttributes(hidden, FILE_ATTRIBUTE_HIDDEN);
    AddAttributes(system, FILE_ATTRIBUTE_SYSTEM);
    AddAttributes(readOnly, FILE_ATTRIBUTE_READONLY);
    // Where the file system drops them, the two files would be plain ones that every row lists: they go, and
    // only the rows that ask for hidden or system files are skipped.
    const bool attributesKept =
        HasAttributes(hidden, FILE_ATTRIBUTE_HIDDEN) && HasAttributes(system, FILE_ATTRIBUTE_SYSTEM);
    if (!attributesKept) {
        ASSERT_NE(::DeleteFileW(hidden.c_str()), 0);
        ASSERT_NE(::DeleteFileW(system.c_str()), 0);
    }

    struct Case
    {
        const wchar_t* pattern;
        // The mask adds to the list and does not narrow it: plain files appear in every row whose
        // pattern fits them. Hidden files, system files and folders need their own bit, while the
        // read-only sola.xml is listed even with mask 0.
        int mask;
        const wchar_t* names;
    };
    // The *.xml rows leave out c.xml.p7m, so the pattern has to fit the whole name and not a part
    // of it. *.* takes in senzapunto, which has no dot, and ?.XML stands for exactly one character
    // before the dot, so sola.xml stays out.
    const Case cases[] = {
        {L"*.xml", 0, L"A.XML|b.xml|sola.xml"},
        {L"*.*", 0, L"A.XML|b.xml|c.xml.p7m|senzapunto|sola.xml"},
        {L"?.XML", 0, L"A.XML|b.xml"},
        {L"*.xml", kAttrHidden, L"A.XML|b.xml|nascosto.xml|sola.xml"},
        {L"*.xml", kAttrSystem, L"A.XML|b.xml|sistema.xml|sola.xml"},
        {L"*.xml", kAttrDirectory, L"A.XML|b.xml|cartella.xml|sola.xml"},
        {L"*.xml", kAttrReadOnly | kAttrArchive | kAttrVolumeLabel, L"A.XML|b.xml|sola.xml"},
        {L"B.XmL", 0, L"b.xml"},
        {L"manca.xml", 0, L""},
        {L"", 0, L""},
    };
    int skipped = 0;
    for (const Case& c : cases) {
        if (!attributesKept && (c.mask & (kAttrHidden | kAttrSystem)) != 0) {
            ++skipped;
            continue;
        }
        SCOPED_TRACE(WideToUtf8(c.pattern) + " mask " + std::to_string(c.mask));
        EXPECT_EQ(Find(Dir() + c.pattern, c.mask), c.names);
    }
    EXPECT_EQ(Find(PathOf(L"manca\\*.*"), kAttrDirectory), L"");

    TFindHandle find;
    TFindEntry entry;
    // The same find object starts three searches in a row without being closed by hand, so First
    // must be able to begin anew on a used handle.
    ASSERT_TRUE(find.First(PathOf(L"sola.xml"), 0, entry));
    EXPECT_EQ(entry.Attr & kAttrReadOnly, kAttrReadOnly);
    ASSERT_TRUE(find.First(PathOf(L"cartella.xml"), kAttrDirectory, entry, kFindDirectoriesOnly));
    EXPECT_EQ(entry.Attr & kAttrDirectory, kAttrDirectory);
    // The mask alone would let b.xml through, since plain files are listed whatever it says; the
    // directories-only flag is what turns it away.
    EXPECT_FALSE(find.First(PathOf(L"b.xml"), kAttrDirectory, entry, kFindDirectoriesOnly));
    // Kept for the end so that the other rows and the checks after them have run. A failure
    // recorded earlier still counts as a failure, not as a skip.
    if (skipped != 0)
        GTEST_SKIP() << skipped << " rows skipped: this file system does not keep the hidden and system attributes";
}

TEST_F(OsWin32, LastWriteTimeIsLocalWallClock)
{
    // Taken before the file is written, as the reference that its write time is compared with.
    const TLocalTime before = LocalTimeNow();
    WriteFile(L"nuovo.xml", "x");
    TFindHandle find;
    TFindEntry entry;
    ASSERT_TRUE(find.First(PathOf(L"nuovo.xml"), 0, entry));
    EXPECT_EQ(entry.LastWrite.Year, 0) << "times are read only when asked for";
    ASSERT_TRUE(find.First(PathOf(L"nuovo.xml"), 0, entry, kFindWithTimes));

    // SystemTimeToFileTime applies no time zone, it merely turns the fields into a count of
    // 100-nanosecond ticks. Two local times can therefore be subtracted, and dividing by 1e7 gives
    // seconds. Going through a tick count also makes the difference right across midnight or the
    // end of a month.
    auto seconds = [](const TLocalTime& t) {
        SYSTEMTIME parts{};
        parts.wYear = static_cast<WORD>(t.Year);
        parts.wMonth = static_cast<WORD>(t.Month);
        parts.wDay = static_cast<WORD>(t.Day);
        parts.wHour = static_cast<WORD>(t.Hour);
        parts.wMinute = static_cast<WORD>(t.Minute);
        parts.wSecond = static_cast<WORD>(t.Second);
        FILETIME ticks{};
        EXPECT_NE(::SystemTimeToFileTime(&parts, &ticks), 0);
        return static_cast<double>((static_cast<std::uint64_t>(ticks.dwHighDateTime) << 32) | ticks.dwLowDateTime) /
               1e7;
    };
    ASSERT_NE(before.Year, 0);
    // A minute leaves room for a slow machine. A time left in UTC would be 3600 seconds off in a
    // zone one hour away, so it would fail here, though not on a machine that itself runs on UTC.
    EXPECT_LE(std::abs(seconds(entry.LastWrite) - seconds(before)), 60.0);
}

TEST_F(OsWin32, FolderIdentityIgnoresSpellingOfThePath)
{
    const std::wstring sub = MakeDir(L"Sotto");
    TFolderId a, b, c;
    ASSERT_TRUE(GetFolderId(sub, a));
    // Differs from the first path in letter case and by a trailing backslash, yet must give the
    // same identity.
    ASSERT_TRUE(GetFolderId(PathOf(L"SOTTO\\"), b));
    ASSERT_TRUE(GetFolderId(Dir(), c));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_FALSE(GetFolderId(WriteFile(L"file.xml", "x"), a));
    EXPECT_FALSE(GetFolderId(PathOf(L"manca"), a));
}

// Windows 10 and 11 refuse paths past MAX_PATH unless the system's long-path setting is on; the layer hands
// such paths over in their "\\?\" form, which works either way.
TEST_F(OsWin32, PathsBeyondMaxPathWorkThroughTheLayer)
{
    const std::wstring longName(60, L'c');
    struct Case
    {
        const char* what;
        std::wstring path;
        std::wstring expected;
    };
    // The prefix switches off Windows' own path parsing, so ".." and "/" have to be resolved
    // before it is added. The second row drops "F\.." and becomes "C:\" plus five names of 60 and
    // four separators, 307 characters, beyond the 260 of MAX_PATH. For a share, "UNC\" takes the
    // place of the two leading backslashes. A path that already has the prefix comes back
    // unchanged.
    const Case cases[] = {
        {"short: as given", L"C:\\F\\a.xml", L"C:\\F\\a.xml"},
        {"long: full and prefixed",
         L"C:\\F\\..\\" + longName + L"/" + longName + L"\\" + longName + L"\\" + longName + L"\\" + longName,
         L"\\\\?\\C:\\" + longName + L"\\" + longName + L"\\" + longName + L"\\" + longName + L"\\" + longName},
        {"long share",
         L"\\\\srv\\d$\\" + longName + L"\\" + longName + L"\\" + longName + L"\\" + longName + L"\\" + longName,
         L"\\\\?\\UNC\\srv\\d$\\" + longName + L"\\" + longName + L"\\" + longName + L"\\" + longName + L"\\" +
             longName},
        {"already prefixed", L"\\\\?\\C:\\" + std::wstring(300, L'x'), L"\\\\?\\C:\\" + std::wstring(300, L'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(win32::ExtendedPath(c.path), c.expected);
    }

    std::wstring folder = Dir();
    if (folder.back() != L'\\')
        folder += L'\\';
    // Each turn adds 61 characters and creates one level, because CreateDirectoryW makes only the
    // last folder of a path. Starting from 50 characters it goes through 111, 172, 233 and 294 to
    // 355, five levels. The prefix is written out here because this call bypasses the layer.
    while (folder.size() < 300) {
        folder += longName + L"\\";
        ASSERT_NE(::CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr), 0);
    }
    std::error_code ec;
    ASSERT_TRUE(WriteWholeFile(folder + L"a.xml", "fattura", ec)) << ec.message();
    EXPECT_TRUE(FileExists(folder + L"a.xml"));
    EXPECT_TRUE(DirExists(folder));
    EXPECT_TRUE(CanOpenForWrite(folder + L"a.xml"));
    ASSERT_TRUE(MoveFileNoReplace(folder + L"a.xml", folder + L"b.xml", ec)) << ec.message();
    EXPECT_EQ(Find(folder + L"*.xml", kAttrNormal | kAttrArchive), L"b.xml");
    // The run's own move: the file held open, renamed by its handle.
    TReadStream held;
    bool readable = false;
    ASSERT_TRUE(held.OpenExclusive(folder + L"b.xml", readable));
    ASSERT_TRUE(held.MoveNoReplace(folder + L"b.xml", folder + L"c.xml", ec)) << ec.message();
    held.Close();
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(folder + L"c.xml", 100, bytes, ec)) << ec.message();
    EXPECT_EQ(bytes, "fattura");
}

TEST(OsWin32System, EnvironmentNamesIgnoreLetterCase)
{
    // These variables belong to the whole test process, so they are removed again at the end. The
    // accented letter shows that the value survives as wide text.
    ASSERT_NE(::SetEnvironmentVariableW(L"Rivanome_Prova", L"valore \u00E8"), 0);
    ASSERT_NE(::SetEnvironmentVariableW(L"Rivanome_Vuota", L""), 0);
    std::wstring value = L"unchanged";
    EXPECT_TRUE(FindEnvVar(L"RIVANOME_PROVA", value));
    EXPECT_EQ(value, L"valore \u00E8");
    EXPECT_TRUE(FindEnvVar(L"rivanome_vuota", value));
    EXPECT_EQ(value, L"");
    EXPECT_FALSE(FindEnvVar(L"Rivanome_Manca", value));
    EXPECT_FALSE(FindEnvVar(L"", value));
    ::SetEnvironmentVariableW(L"Rivanome_Prova", nullptr);
    ::SetEnvironmentVariableW(L"Rivanome_Vuota", nullptr);
}

TEST(OsWin32System, FoldersDrivesAndVolume)
{
    EXPECT_TRUE(DirExists(GetWindowsFolder()));
    // Expects a machine whose first fixed drive is C:.
    EXPECT_EQ(GetFirstFixedDriveRoot(), L"C:\\");
    for (int csidl : {kCsidlPersonal, kCsidlDesktopDirectory, kCsidlAppData, kCsidlLocalAppData, kCsidlCommonAppData,
                      kCsidlSystem, kCsidlCommonDocuments}) {
        SCOPED_TRACE(csidl);
        const std::wstring folder = GetSpecialFolderPath(csidl);
        EXPECT_FALSE(folder.empty());
        // Folder paths come without a trailing backslash, so whoever appends a name has to add
        // one.
        EXPECT_NE(folder.back(), L'\\');
    }
    EXPECT_EQ(GetSpecialFolderPath(0x7F), L"");

    std::uint32_t serial = 0xDEADBEEF;
    std::error_code ec;
    EXPECT_TRUE(GetVolumeSerial(L"C:\\", serial, ec)) << ec.message();
    // Set back to the marker after the successful call, so that the last check can tell that a
    // failed call leaves the caller's value untouched.
    serial = 0xDEADBEEF;
    EXPECT_FALSE(GetVolumeSerial(GetWindowsFolder() + L"\\no_such_folder\\", serial, ec));
    EXPECT_TRUE(ec);
    EXPECT_EQ(serial, 0xDEADBEEFu);
}

TEST(OsWin32System, LocalAddressIsDottedOrAnError)
{
    // Either outcome is accepted, since a test machine may have no network: an error with a
    // readable text and no address, or an address.
    std::error_code ec;
    const std::wstring address = GetLocalIPv4Address(ec);
    if (ec) {
        EXPECT_TRUE(address.empty());
        EXPECT_FALSE(ErrorText(ec).empty());
        return;
    }
    int dots = 0;
    for (wchar_t c : address) {
        EXPECT_TRUE(c == L'.' || (c >= L'0' && c <= L'9'));
        dots += c == L'.' ? 1 : 0;
    }
    // Checks the shape only, digits and three dots; the range of each number is not looked at.
    EXPECT_EQ(dots, 3);
}

TEST(OsWin32System, LocaleDateNamesAreFilled)
{
    const TLocaleDateNames names = LocaleDateNames();
    for (const auto& month : names.LongMonths)
        EXPECT_FALSE(month.empty());
    // Two neighbouring days must differ, which catches an array filled with the same name
    // throughout.
    EXPECT_NE(names.LongDays[0], names.LongDays[1]);
}

TEST(OsWin32System, SystemErrorsReadAsText)
{
    const std::wstring text = ErrorText(std::error_code(ERROR_FILE_NOT_FOUND, std::system_category()));
    EXPECT_FALSE(text.empty());
    // Windows' message texts usually end in a line break, which must be gone before the text is
    // used inside a line.
    EXPECT_NE(text.back(), L'\n');
}

} // namespace
} // namespace rivanome::os
