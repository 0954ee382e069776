// Contract of the OS seam, written against its public headers only.
#include "TempDirTest.h"
#include "os/Files.h"
#include "os/System.h"
#include "os/Text.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace rivanome::os
{
namespace
{

using test::ReadBytes;

TEST(Utf8, RoundTripsEveryByteSequence)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::wstring wide;
    };
    // A byte that is not part of valid UTF-8 becomes U+DC00 plus its value, so E9 turns into DCE9
    // and can be turned back. The truncated sequence gives one such unit for each of its bytes. C0
    // AF must not decode to a slash, or a file name would gain a path separator. ED A0 80 is
    // escaped byte by byte too, since decoding it to a surrogate would lose the way back.
    const Case cases[] = {
        {"ascii", "fattura.xml", L"fattura.xml"},
        {"accented", "perch\xC3\xA9", L"perch\u00E9"},
        {"outside the basic plane", "\xF0\x9F\x98\x80", L"\U0001F600"},
        {"latin-1 byte", "caf\xE9.xml", L"caf\xDCE9.xml"},
        {"truncated sequence", "a\xE2\x82", L"a\xDCE2\xDC82"},
        {"overlong slash", "\xC0\xAF", L"\xDCC0\xDCAF"},
        {"encoded surrogate", "\xED\xA0\x80", L"\xDCED\xDCA0\xDC80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Utf8ToWide(c.bytes), c.wide);
        EXPECT_EQ(WideToUtf8(c.wide), c.bytes);
    }
}

// Packed texts must come back unchanged whatever they hold, and sort as the texts do: listings are sorted packed.
TEST(PackedText, RoundTripsAndKeepsTheOrderOfTheTexts)
{
    // The samples sit where an encoding could go wrong: U+07FF and U+0800, where UTF-8 grows from
    // two bytes to three, surrogates without a partner, an escaped byte, and the last value of the
    // basic plane.
    std::vector<std::wstring> texts = {L"",
                                       L"fattura.xml",
                                       L"perch\u00E9",
                                       L"\u07FF\u0800",
                                       L"caf\xDCE9.xml",
                                       L"\xD800 lone high",
                                       L"\xDFFF lone low",
                                       L"\uFFFF",
                                       std::wstring(1, static_cast<wchar_t>(0x7F)) + L"b"};
    // These values fit a single wchar_t only when it has 32 bits. The last two lie beyond Unicode,
    // and packing must still bring them back unchanged.
    if constexpr (sizeof(wchar_t) == 4) {
        texts.push_back(L"\U0001F600");
        texts.push_back(L"\U0010FFFF");
        texts.push_back(std::wstring(1, static_cast<wchar_t>(0x7FFFFFFF)));
        texts.push_back(std::wstring(1, static_cast<wchar_t>(-1)));
    }
    std::string previous;
    std::sort(texts.begin(), texts.end(), [](const std::wstring& a, const std::wstring& b) {
        // wchar_t is signed on some platforms, where a plain comparison would put -1 first. As an
        // unsigned number it is FFFFFFFF and sorts last, which is the order the packed bytes must
        // follow.
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
            return static_cast<std::uint32_t>(x) < static_cast<std::uint32_t>(y);
        });
    });
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        std::string packed;
        AppendPackedText(packed, texts[i]);
        EXPECT_EQ(UnpackText(packed), texts[i]);
        if (i > 0) {
            // Strictly less, because the texts are all different and two equal packings would mean
            // that one of them is lost. Comparing neighbours is enough, as the order carries over
            // to the rest.
            EXPECT_LT(previous, packed);
        }
        previous = packed;
    }
    std::string utf8;
    AppendPackedText(utf8, L"perch\u00E9 \u20AC");
    EXPECT_EQ(utf8, WideToUtf8(L"perch\u00E9 \u20AC")) << "a name that is UTF-8 packs to its own bytes";
}

TEST(Text, UpperCaseAndCompareIgnoreLetterCase)
{
    // Letters outside ASCII are covered too: U+00E0 becomes U+00C0, while spaces stay as they are.
    EXPECT_EQ(UpperCase(L"fattura \u00E0\u00E8 x"), L"FATTURA \u00C0\u00C8 X");
    EXPECT_EQ(CompareTextIgnoreCase(L"abc.XML", L"ABC.xml"), 0);
    // By character code B comes before a, so this holds only when case is ignored in ordering as
    // well as in equality.
    EXPECT_LT(CompareTextIgnoreCase(L"a", L"B"), 0);
    EXPECT_GT(CompareTextIgnoreCase(L"b", L"A"), 0);
}

class OsFiles : public test::TempDirTest
{
};

TEST_F(OsFiles, ExistenceAndProbes)
{
    const std::wstring file = WriteFile(L"a.xml", "x");
    const std::wstring readOnly = WriteFile(L"ro.xml", "x");
    SetReadOnly(readOnly, true);
    const std::wstring folder = MakeDir(L"sub");
    const std::wstring missing = PathOf(L"missing.xml");

    struct Case
    {
        const char* what;
        std::wstring path;
        // The table below fills these by position, so their order here must match the columns
        // there.
        bool file, dir, write, read, readOnlyAttr;
    };
    // The folder exists but fails both open probes, and the read-only file fails only the write
    // probe. An empty path counts as missing for every question.
    const Case cases[] = {
        {"plain file", file, true, false, true, true, false},
        {"read-only file", readOnly, true, false, false, true, true},
        {"folder", folder, false, true, false, false, false},
        {"missing", missing, false, false, false, false, false},
        {"empty path", L"", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FileExists(c.path), c.file);
        EXPECT_EQ(DirExists(c.path), c.dir);
        EXPECT_EQ(FileIsReadOnly(c.path), c.readOnlyAttr);
        EXPECT_EQ(CanOpenForWrite(c.path), c.write);
        EXPECT_EQ(CanOpenForRead(c.path), c.read);
    }
}

TEST_F(OsFiles, MoveNeverReplacesEitherWay)
{
    using TMove = bool (*)(std::wstring_view, std::wstring_view, std::error_code&);
    // A function pointer cannot use default arguments, so both functions need an overload with
    // exactly these three parameters. Each way works in a subfolder of its own, so the second
    // starts without the first one's files.
    const std::pair<std::wstring, TMove> ways[] = {{L"flag", MoveFileNoReplace},
                                                   {L"reservation", MoveFileByReservation}};
    const std::wstring d(1, PathDelimiter());
    for (const auto& [folder, move] : ways) {
        SCOPED_TRACE(WideToUtf8(folder));
        const std::wstring a = WriteFile(folder + d + L"a.xml", "A");
        const std::wstring b = WriteFile(folder + d + L"b.xml", "B");
        const std::wstring in = PathOf(folder + d);
        std::error_code ec;

        // The target exists, so the move must fail with both files keeping their contents;
        // checking only the error would miss a target that was emptied.
        EXPECT_FALSE(move(a, b, ec));
        EXPECT_EQ(ec, std::errc::file_exists);
        EXPECT_EQ(ReadBytes(a), "A");
        EXPECT_EQ(ReadBytes(b), "B");

        EXPECT_TRUE(move(a, in + L"c.xml", ec)) << ec.message();
        // The error still held file_exists from the refused move, so success has to clear it.
        EXPECT_FALSE(ec);
        EXPECT_FALSE(FileExists(a));
        EXPECT_EQ(ReadBytes(in + L"c.xml"), "A");

        // Failures leave no reservation behind.
        EXPECT_FALSE(move(in + L"gone.xml", in + L"d.xml", ec));
        // Here the source exists and the target's folder does not. The listing below shows that
        // c.xml stayed in place after the failure.
        EXPECT_FALSE(move(in + L"c.xml", in + L"nofolder" + d + L"d.xml", ec));
        EXPECT_EQ(ListNames(folder), L"b.xml|c.xml");
    }
}

TEST_F(OsFiles, ReadStreamReadsAtOffsets)
{
    const std::wstring path = WriteFile(L"a.bin", std::string("0123456789", 10));
    TReadStream stream;
    std::error_code ec;
    ASSERT_TRUE(stream.Open(path, ec)) << ec.message();
    char buffer[16] = {};
    EXPECT_EQ(stream.ReadAt(0, buffer, 4, ec), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    // Sixteen bytes are asked for at offset 8 of a ten-byte file, so the two that remain are
    // returned as a short read and not as an error.
    EXPECT_EQ(stream.ReadAt(8, buffer, 16, ec), 2);
    EXPECT_EQ(std::string(buffer, 2), "89");
    // Past the end the answer is 0 without failure, which keeps it distinct from the -1 of a
    // stream that cannot read.
    EXPECT_EQ(stream.ReadAt(20, buffer, 16, ec), 0);
    // A closed stream reads nothing and says so.
    stream.Close();
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.ReadAt(0, buffer, 4, ec), -1);
    EXPECT_TRUE(ec);
}

TEST_F(OsFiles, ReadStreamRefusesMissingFilesAndFolders)
{
    TReadStream stream;
    std::error_code ec;
    EXPECT_FALSE(stream.Open(PathOf(L"missing.xml"), ec));
    EXPECT_TRUE(ec);
    EXPECT_FALSE(ErrorText(ec).empty());
    // On POSIX a plain read-only open of a folder succeeds, so the stream has to check the kind of
    // file for itself.
    EXPECT_FALSE(stream.Open(MakeDir(L"sub"), ec));
    EXPECT_TRUE(ec);
    EXPECT_FALSE(stream.IsOpen());
}

TEST_F(OsFiles, AppendFileAppearsWithItsFirstRecordIsHeldWhileOpenAndKeepsEveryRecord)
{
    const std::wstring path = PathOf(L"journal.txt");
    TAppendFile file;
    std::error_code ec;
    ASSERT_TRUE(file.Create(path, "head\n", ec)) << ec.message();
    EXPECT_EQ(ListNames(L""), L"journal.txt") << "nothing else left in the folder";
    TAppendFile other;
    // Creating never takes over an existing file. The listing after it shows that the refused
    // attempt left no temporary file.
    EXPECT_FALSE(other.Create(path, "other\n", ec));
    EXPECT_EQ(ec, std::errc::file_exists);
    EXPECT_EQ(ListNames(L""), L"journal.txt");

    // Small records, one larger than a megabyte, and small ones again.
    std::string expected = "head\n";
    // The filler runs from 0 to 1056 characters as i % 97 goes from 0 to 96, so record ends fall
    // at many different offsets. Record 300 is 1500001 bytes long and must keep its place between
    // the small ones.
    for (int i = 0; i < 600; ++i) {
        const std::string record =
            i == 300 ? std::string(1500000, 'y') + "\n"
                     : std::to_string(i) + std::string(static_cast<std::size_t>(i % 97) * 11, 'x') + "\n";
        ASSERT_TRUE(file.Append(record, ec)) << ec.message();
        expected += record;
    }
    // Each record is in the file as soon as it is appended.
    EXPECT_EQ(ReadBytes(path), expected);
    // Held: a second writer and a plain reader are refused at once, not kept waiting.
    std::string read;
    // Both objects live in the same process, so the hold has to work between two opens and not
    // only between two processes.
    EXPECT_FALSE(other.OpenHeld(path, ec));
    EXPECT_EQ(ec, std::errc::device_or_resource_busy);
    // The file holds less than two million bytes and the limit is 4194304, so the refusal comes
    // from the hold and not from the size. ReadBytes above did get through on the same held file,
    // so it does not respect the hold.
    EXPECT_FALSE(ReadWholeFile(path, 4 << 20, read, ec));
    ASSERT_TRUE(file.Sync(ec)) << ec.message();
    file.Close();
    EXPECT_EQ(ReadBytes(path), expected);

    // Once closed, the file can be held again by another object. Opening it this way keeps the
    // contents, and the next record lands after the existing ones.
    ASSERT_TRUE(other.OpenHeld(path, ec)) << ec.message();
    ASSERT_TRUE(other.Append("end\n", ec)) << ec.message();
    other.Close();
    EXPECT_EQ(ReadBytes(path), expected + "end\n");
    // Without the third argument a missing file is an error and is not created, unlike the lock
    // file below.
    EXPECT_FALSE(other.OpenHeld(PathOf(L"missing.txt"), ec));
    EXPECT_FALSE(other.Append("x", ec));
    // A lock file: made when missing, and held by one holder at a time.
    ASSERT_TRUE(other.OpenHeld(PathOf(L"lock"), ec, true)) << ec.message();
    // The file object closed its journal earlier and is free to try here. It is refused because
    // the other object still holds the lock file.
    EXPECT_FALSE(file.OpenHeld(PathOf(L"lock"), ec, true));
    EXPECT_EQ(ec, std::errc::device_or_resource_busy);
}

// Handles are small numbers; each close is recorded, so a double close or a leak shows.
struct TCountedTraits
{
    using TValue = int;
    // Shared by all handles with these traits, so a test has to clear it before it counts.
    static inline std::vector<int> Closed;
    static constexpr TValue Invalid() { return 0; }
    // Zero and negative numbers count as no handle, so 0 can serve as the empty value.
    static constexpr bool IsValid(TValue value) { return value > 0; }
    static bool Close(TValue value)
    {
        Closed.push_back(value);
        // The value is recorded before the result is given, so a refused close still counts as an
        // attempt and a second one would show.
        return value != 9; // 9 stands for a close the system refuses
    }
};

TEST(UniqueHandle, ClosesEveryHandleOnceWhicheverWayItsOwnerLetsGo)
{
    using THandle = TUniqueHandle<TCountedTraits>;
    TCountedTraits::Closed.clear();
    {
        THandle a(1);
        THandle b(2);
        // Assigning over an owner closes what it held before it takes the new handle, so 2 is the
        // first number recorded.
        b = std::move(a); // 2; 1 is b's now, and a lets go of it without closing
        THandle c(std::move(b));
        // Reset closes the handle that travelled from a through b to c, and c then owns 3 until
        // the scope ends.
        c.Reset(3); // 1
        THandle released(4);
        EXPECT_EQ(released.Release(), 4); // the caller's now: never closed here
        THandle refused(9);
        // A refused close is reported once, and the owner gives the handle up anyway. The second
        // call finds nothing to close and returns true, so 9 is recorded a single time.
        EXPECT_FALSE(refused.Close()); // 9, once
        EXPECT_TRUE(refused.Close());
        THandle none;
        // Closing an owner that never had a handle succeeds and records nothing.
        EXPECT_TRUE(none.Close());
    } // 3
    // The order matters as well as the count: 2 by assignment, 1 by Reset, 9 by the explicit close
    // and 3 at the end of the scope. 4 is absent because Release gave it away, and the moved-from
    // owners add nothing.
    EXPECT_EQ(TCountedTraits::Closed, (std::vector<int>{2, 1, 9, 3}));
}

TEST(OsProcess, ExecutableAndCurrentFolder)
{
    // The actual paths depend on where the test is built and started, so only their existence can
    // be checked.
    const std::wstring exe = GetExePath();
    EXPECT_TRUE(FileExists(exe));
    EXPECT_TRUE(DirExists(GetCurrentDir()));
}

TEST(OsMessages, UnknownMessageComesBackUnchanged)
{
    // A text without a translation serves as its own fallback, and its %s placeholder must come
    // back unfilled.
    EXPECT_EQ(TranslateMessage(L"Interruzione della ricerca file. Supero tempo %s sec"),
              L"Interruzione della ricerca file. Supero tempo %s sec");
}

} // namespace
} // namespace rivanome::os
