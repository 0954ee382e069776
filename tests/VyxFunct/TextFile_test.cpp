/*
 * Checks how text files are decoded, encoded, split into lines and read from disk. Most tests work
 * on bytes and strings in memory: DecodeText reports the encoding it found, and EncodeText with
 * that encoding should restore the bytes. The file tests use a temp folder and follow the same
 * path through WriteTextFile, ReadTextFile and ReadTextFileLines. Failed reads are checked for the
 * error code, and the first also for what is left in the output arguments.
 */
#include "TempDirTest.h"
#include "VyxFunct/TextFile.h"
#include "os/Text.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace rivanome::vyx
{
namespace
{

TEST(TextFile, Decode_ChoosesEncodingByMarkThenContent)
{
    struct Case
    {
        std::string bytes;
        std::wstring text;
        TTextEncoding encoding;
        const char* what;
    };
    // A byte-order mark decides first; without one, valid UTF-8 is preferred and anything else is
    // read as Windows-1252. The bytes ED A0 80 would spell the surrogate U+D800, which UTF-8
    // forbids, so they become three separate characters. Literals are split after some hex escapes
    // because a following "a" or "b" would be read as another hex digit, and the UTF-16 cases give
    // their length because they contain zero bytes.
    const Case cases[] = {
        {"", L"", TTextEncoding::Utf8, "empty"},
        {"caff\xC3\xA8", L"caff\u00E8", TTextEncoding::Utf8, "valid UTF-8"},
        {"\xEF\xBB\xBF"
         "a\xC3\xA8",
         L"a\u00E8", TTextEncoding::Utf8Bom, "UTF-8 mark"},
        {"caff\xE8 \x80", L"caff\u00E8 \u20AC", TTextEncoding::Ansi, "not UTF-8: Windows-1252"},
        {"\xED\xA0\x80", L"\u00ED\u00A0\u20AC", TTextEncoding::Ansi, "encoded surrogate is not UTF-8"},
        {"\xC3", L"\u00C3", TTextEncoding::Ansi, "cut sequence"},
        {std::string("\xFF\xFE"
                     "a\0\xE8\0",
                     6),
         L"a\u00E8", TTextEncoding::Utf16Le, "UTF-16 LE"},
        {std::string("\xFE\xFF\0a\0\xE8", 6), L"a\u00E8", TTextEncoding::Utf16Be, "UTF-16 BE"},
        {std::string("\xFF\xFE"
                     "a\0b",
                     5),
         L"a", TTextEncoding::Utf16Le, "odd last byte dropped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTextEncoding encoding = TTextEncoding::Utf8;
        EXPECT_EQ(DecodeText(c.bytes, encoding), c.text);
        EXPECT_EQ(encoding, c.encoding);
        // Writing back gives the same bytes, but for the half character.
        const bool halfCharacter = c.encoding == TTextEncoding::Utf16Le && c.bytes.size() % 2 == 1;
        EXPECT_EQ(EncodeText(c.text, c.encoding), c.bytes.substr(0, c.bytes.size() - (halfCharacter ? 1 : 0)));
    }
}

TEST(TextFile, NewFileEncoding_AnsiWhereTheSystemReadsAnsiAndEverythingFits)
{
    struct Case
    {
        const wchar_t* text;
        bool ansiSystem;
        TTextEncoding encoding;
    };
    // The euro sign exists in Windows-1252, the check mark U+2713 does not. A single character
    // that does not fit moves the whole text to UTF-8, with a mark so that it can be told from
    // ANSI. Where the system does not read ANSI, no mark is written.
    const Case cases[] = {
        {L"Societ\u00E0 \u20AC", true, TTextEncoding::Ansi},
        {L"Societ\u00E0 \u2713", true, TTextEncoding::Utf8Bom},
        {L"\U0001F4C4", true, TTextEncoding::Utf8Bom},
        {L"Societ\u00E0", false, TTextEncoding::Utf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ansiSystem << " " << static_cast<int>(c.encoding));
        EXPECT_EQ(NewFileEncoding(c.text, c.ansiSystem), c.encoding);
    }
}

TEST(TextFile, Utf16_CarriesCharactersBeyondTheBasicPlane)
{
    // U+1F4C4 lies above U+FFFF, so UTF-16 needs the pair D83D DCC4 for it. The little-endian,
    // big-endian and marked UTF-8 forms must each give back both the text and the encoding.
    const std::wstring text = L"fattura \U0001F4C4 \u00E8";
    for (const TTextEncoding encoding : {TTextEncoding::Utf16Le, TTextEncoding::Utf16Be, TTextEncoding::Utf8Bom}) {
        TTextEncoding found = TTextEncoding::Utf8;
        EXPECT_EQ(DecodeText(EncodeText(text, encoding), found), text);
        EXPECT_EQ(found, encoding);
    }
    // A lone surrogate stays as it is, so a name that is not UTF-8 (its bytes held as U+DC80..U+DCFF) comes
    // back unchanged from a UTF-16 file.
    TTextEncoding found = TTextEncoding::Utf8;
    const std::wstring decoded = DecodeText(std::string("\xFF\xFE\x80\xDC"
                                                        "a\0",
                                                        6),
                                            found);
    EXPECT_EQ(decoded, std::wstring({static_cast<wchar_t>(0xDC80), L'a'}));
    // The byte E8 before "." is not valid UTF-8, so it is held as the lone surrogate U+DCE8 and
    // must pass through the UTF-16 form unchanged.
    const std::wstring name = os::Utf8ToWide("fattura\xE8.xml");
    EXPECT_EQ(DecodeText(EncodeText(name, TTextEncoding::Utf16Le), found), name);
}

TEST(TextFile, SplitLines_AtCrLfLfAndCr)
{
    struct Case
    {
        const wchar_t* text;
        std::vector<std::wstring> lines;
    };
    // CR followed by LF is one break, but LF followed by CR is two, so "a\n\rb" has an empty line
    // in the middle. A break at the very end closes the last line without opening another: "a\r\n"
    // is one line, and empty text has none.
    const Case cases[] = {
        {L"", {}},
        {L"a", {L"a"}},
        {L"a\r\nb\nc\rd", {L"a", L"b", L"c", L"d"}},
        {L"a\r\n", {L"a"}},
        {L"\r\n\r\n", {L"", L""}},
        {L"a\n\rb", {L"a", L"", L"b"}},
        {L"a\r\r\nb", {L"a", L"", L"b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.text)));
        EXPECT_EQ(SplitLines(c.text), c.lines);
    }
    // The break itself is returned, with CR LF kept whole, and empty text when there is none.
    // Later breaks of another kind do not matter.
    EXPECT_EQ(FirstLineBreak(L"a\r\nb\n"), L"\r\n");
    EXPECT_EQ(FirstLineBreak(L"a\rb"), L"\r");
    EXPECT_EQ(FirstLineBreak(L"ab"), L"");
}

class TextFileTest : public test::TempDirTest
{
};

TEST_F(TextFileTest, WriteThenRead_KeepsEncodingAndText)
{
    const std::wstring path = PathOf(L"a.ini");
    std::error_code ec;
    ASSERT_TRUE(WriteTextFile(path, L"[s]\r\nk=\u00E8\r\n", TTextEncoding::Utf16Le, ec)) << ec.message();
    std::wstring text;
    // The encoding starts at a value other than the one written, so the check below passes only if
    // the read really set it.
    TTextEncoding encoding = TTextEncoding::Utf8;
    ASSERT_TRUE(ReadTextFile(path, text, encoding, ec)) << ec.message();
    EXPECT_EQ(text, L"[s]\r\nk=\u00E8\r\n");
    EXPECT_EQ(encoding, TTextEncoding::Utf16Le);
    std::vector<std::wstring> lines;
    ASSERT_TRUE(ReadTextFileLines(path, lines, ec));
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"[s]", L"k=\u00E8"}));
}

TEST_F(TextFileTest, Read_FailsOnMissingFolderAndHugeFiles)
{
    // The outputs start with values that a failed read must replace: the text is emptied and the
    // encoding goes back to UTF-8, so a caller does not see leftovers from an earlier file.
    std::wstring text = L"x";
    TTextEncoding encoding = TTextEncoding::Ansi;
    std::error_code ec;
    EXPECT_FALSE(ReadTextFile(PathOf(L"manca.txt"), text, encoding, ec));
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(encoding, TTextEncoding::Utf8);
    // A folder has to be reported as an error of its own, not read as an empty file.
    EXPECT_FALSE(ReadTextFile(MakeDir(L"cartella"), text, encoding, ec));
    EXPECT_EQ(ec, std::errc::is_a_directory);
    const std::wstring huge = WriteFile(L"grande.txt", "");
    // One byte above the limit is enough to be refused; growing the file by resizing avoids
    // building that much text in memory.
    std::filesystem::resize_file(test::FsPath(huge), kMaxTextFileBytes + 1);
    EXPECT_FALSE(ReadTextFile(huge, text, encoding, ec));
    EXPECT_EQ(ec, std::errc::file_too_large);
}

} // namespace
} // namespace rivanome::vyx
