/*
 * Checks how INI text is read, changed and saved. The plain tests work in memory and compare what
 * ReadString, ReadSection and Text give back, so they touch no disk. The fixture tests go through
 * real files in the temporary directory; those on encodings load a file, write a value, save, and
 * load again into a second object, so the comparison rests on the bytes on disk. ReadIniSection,
 * which takes a path instead of an object, is held to the same reading rules.
 */
#include "TempDirTest.h"
#include "VyxFunct/IniFile.h"
#include "os/Files.h"
#include "os/System.h"
#include "os/Text.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace rivanome::vyx
{
namespace
{

TEST(IniFile, Read_FollowsTheProfileRules)
{
    TIniFile ini;
    // The first line that matters to the lookups is the header, itself set in blanks. "orfana"
    // stands above it and so belongs to no section, and the CR LF ends must not leak into the
    // values.
    ini.SetText(L"; intestazione\r\n"
                L"orfana=1\r\n"
                L"  [Lumetra_Connect]  \r\n"
                L"  Uno  =  valore uno  \r\n"
                L"due=\"  tra virgolette  \"\r\n"
                L"tre='semplici'\r\n"
                L"quattro=\"\"doppie\"\"\r\n"
                L"cinque=\"aperta\r\n"
                L"sei=a=b\r\n"
                L"; sette=commento\r\n"
                L"senza uguale\r\n"
                L"=senza nome\r\n"
                L"UNO=secondo\r\n"
                L"\r\n"
                L"[altra]\r\n"
                L"uno=altra\r\n"
                L"[lumetra_connect]\r\n"
                L"otto=ignorata\r\n");
    struct Case
    {
        const wchar_t* key;
        const wchar_t* value;
        const char* what;
    };
    // A missing entry comes back as the default "-", which keeps it apart from an entry that
    // exists with an empty value.
    const Case cases[] = {
        {L"uno", L"valore uno", "names ignore case, blanks around name and value go"},
        {L"due", L"  tra virgolette  ", "one pair of double quotes keeps the blanks inside"},
        {L"tre", L"semplici", "single quotes"},
        {L"quattro", L"\"doppie\"", "only one pair"},
        {L"cinque", L"\"aperta", "unmatched quote stays"},
        {L"sei", L"a=b", "value after the first ="},
        {L" sei ", L"a=b", "the asked name is trimmed"},
        {L"sette", L"-", "comment"},
        {L"senza uguale", L"-", "line without ="},
        {L"otto", L"-", "a second section of the same name does not count"},
        {L"", L"-", "empty name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The section is asked for in capitals and with blanks around it, so each case also proves
        // that section names are trimmed and compared without case.
        EXPECT_EQ(ini.ReadString(L" LUMETRA_CONNECT ", c.key, L"-"), c.value);
    }
    const std::vector<std::pair<std::wstring, std::wstring>> section = ini.ReadSection(L"lumetra_connect");
    // Seven entries: Uno, due, tre, quattro, cinque, sei and UNO. The comment, the line without
    // "=", the line without a name and the second section of the same name add nothing.
    ASSERT_EQ(section.size(), 7u);
    EXPECT_EQ(section[0], (std::pair<std::wstring, std::wstring>{L"Uno", L"valore uno"}));
    // A repeated name keeps its own place and spelling in the list but carries the value of the
    // first one: "UNO=secondo" is listed as UNO with "valore uno", in agreement with ReadString.
    EXPECT_EQ(section[6], (std::pair<std::wstring, std::wstring>{L"UNO", L"valore uno"}));
    EXPECT_EQ(ini.ReadString(L"manca", L"uno", L"def"), L"def");
    EXPECT_EQ(ini.ReadString(L"altra", L"uno"), L"altra");
    // An empty section name does not reach the lines above the first header; the default is
    // returned.
    EXPECT_EQ(ini.ReadString(L"", L"orfana", L"-"), L"-");
    EXPECT_TRUE(ini.ValueExists(L"altra", L"UNO"));
    EXPECT_FALSE(ini.ValueExists(L"altra", L"due"));
}

TEST(IniFile, Read_CutsLongValues)
{
    TIniFile ini;
    // 3000 characters are more than kMaxIniValueChars, so both values must be cut.
    ini.SetText(L"[s]\nk=" + std::wstring(3000, L'x') + L"\nq=\"" + std::wstring(3000, L'y') + L"\"\n");
    EXPECT_EQ(ini.ReadString(L"s", L"k"), std::wstring(kMaxIniValueChars, L'x'));
    // The quotes have to go before the cut. Cutting first would lose the closing quote, and the
    // opening one, now unmatched, would stay as the first character.
    EXPECT_EQ(ini.ReadString(L"s", L"q"), std::wstring(kMaxIniValueChars, L'y'));
}

TEST(IniFile, Write_KeepsEverythingElse)
{
    TIniFile ini;
    ini.SetText(L"; commento\r\n[FormRivanome]\r\nTop=10\r\nLeft=20\r\n\r\n[Altro]\r\nX=1\r\n");
    // An existing entry changes in place and keeps the spelling of the file: "Left", not the
    // "LEFT" asked for here.
    ini.WriteString(L"formrivanome", L"LEFT", L"30");
    // A new entry goes after the last line of its section that is not blank, so the empty line
    // before [Altro] still separates the two.
    ini.WriteString(L"FormRivanome", L"Width", L"640");
    ini.WriteString(L"Nuova", L"A", L"b");
    EXPECT_EQ(ini.Text(), L"; commento\r\n[FormRivanome]\r\nTop=10\r\nLeft=30\r\nWidth=640\r\n\r\n[Altro]\r\nX=1\r\n"
                          L"\r\n[Nuova]\r\nA=b\r\n");
}

TEST(IniFile, Write_ValuesReadBackAsWritten)
{
    TIniFile ini;
    // Values that the reading rules would alter: outer blanks would be trimmed and one pair of
    // quotes removed. Writing has to protect them so that reading gives back the same text.
    const std::wstring values[] = {L"", L"  C:\\Fatture\\  ", L"\"quoted\"", L"'x'", L"a=b;c", L"%EXEPATH%*.xml"};
    for (const std::wstring& value : values) {
        SCOPED_TRACE(::testing::PrintToString(value));
        // Each pass overwrites the same entry, which is why a single k line is left in the text
        // checked at the end.
        ini.WriteString(L"s", L"k", value);
        EXPECT_EQ(ini.ReadString(L"s", L"k"), value);
    }
    // A line break in a value never opens a line of its own.
    ini.WriteString(L"s", L"k", L"a\r\n[x]\nb=c");
    const std::wstring lineBreak(os::NativeLineBreak());
    // Each line break character becomes one blank: CR LF gives two, the lone LF one. With no
    // earlier text to follow, the lines end in the platform's own break.
    EXPECT_EQ(ini.Text(), L"[s]" + lineBreak + L"k=a  [x] b=c" + lineBreak);
}

class IniFileTest : public test::TempDirTest
{
};

TEST_F(IniFileTest, SaveToFile_KeepsEncodingAndLineEnds)
{
    std::error_code ec;
    struct Case
    {
        TTextEncoding encoding;
        const wchar_t* text;
        const char* what;
    };
    const Case cases[] = {
        {TTextEncoding::Utf16Le, L"[s]\r\nk=caff\u00E8\r\n", "UTF-16 stays"},
        {TTextEncoding::Utf8Bom, L"[s]\nk=v\n", "UTF-8 mark stays"},
        {TTextEncoding::Ansi, L"[s]\rk=caff\u00E8\r", "Windows-1252 stays"},
        {TTextEncoding::Utf8, L"[s]\nk=caff\u00E8\n", "UTF-8 without mark stays"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is rewritten in each pass, so no case sees the encoding left by the one before.
        const std::wstring path = WriteFile(L"a.ini", EncodeText(c.text, c.encoding));
        TIniFile ini;
        ASSERT_TRUE(ini.LoadFromFile(path, ec)) << ec.message();
        // Without a mark the bytes decide: the e with grave accent is the single byte E8 in
        // Windows-1252, which before a CR is not valid UTF-8, while in UTF-8 it is C3 A8.
        EXPECT_EQ(ini.Encoding(), c.encoding);
        ini.WriteString(L"s", L"n", L"1");
        ASSERT_TRUE(ini.SaveToFile(path, ec)) << ec.message();
        TIniFile again;
        ASSERT_TRUE(again.LoadFromFile(path, ec));
        EXPECT_EQ(again.Encoding(), c.encoding);
        EXPECT_EQ(again.Text(), ini.Text());
        EXPECT_EQ(again.ReadString(L"s", L"k"), ini.ReadString(L"s", L"k"));
    }
}

TEST_F(IniFileTest, SaveToFile_Cp1252FileGainingOtherCharacters_BecomesUtf8)
{
    std::error_code ec;
    const std::wstring path = WriteFile(L"a.ini", "[s]\r\nk=caff\xE8\r\n");
    TIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(path, ec));
    ASSERT_EQ(ini.Encoding(), TTextEncoding::Ansi);
    // The first and last letters do not exist in Windows-1252, so the file cannot keep its
    // encoding without losing them.
    ini.WriteString(L"s", L"nome", L"\u0141\u00F3d\u017A");
    ASSERT_TRUE(ini.SaveToFile(path, ec));
    TIniFile again;
    ASSERT_TRUE(again.LoadFromFile(path, ec));
    EXPECT_EQ(again.Encoding(), TTextEncoding::Utf8Bom);
    EXPECT_EQ(again.ReadString(L"s", L"nome"), L"\u0141\u00F3d\u017A");
    // The old value must be converted too: its byte E8 copied as it was would be invalid in a
    // UTF-8 file.
    EXPECT_EQ(again.ReadString(L"s", L"k"), L"caff\u00E8");
}

// An ASCII file is ANSI and UTF-8 alike: gaining other characters, it is written as a new file would be, so
// Windows' own INI reader (ANSI without a mark) still reads it right.
TEST_F(IniFileTest, SaveToFile_AsciiFileGainingOtherCharacters_TakesANewFilesEncoding)
{
    const bool windows = os::HasProfileFunctions();
    struct Case
    {
        const char* what;
        const wchar_t* value;
        TTextEncoding encoding;
        const char* start;
    };
    const Case cases[] = {
        {"a Windows-1252 letter", L"C:\\Fatture\\caff\u00E8", windows ? TTextEncoding::Ansi : TTextEncoding::Utf8,
         "[s]"},
        {"a letter outside Windows-1252", L"\u0141\u00F3d\u017A",
         windows ? TTextEncoding::Utf8Bom : TTextEncoding::Utf8, windows ? "\xEF\xBB\xBF[s]" : "[s]"},
        {"ASCII only: still both", L"C:\\Fatture", TTextEncoding::Utf8, "[s]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        const std::wstring path = WriteFile(L"a.ini", "[s]\r\nk=v\r\n");
        TIniFile ini;
        ASSERT_TRUE(ini.LoadFromFile(path, ec));
        ini.WriteString(L"s", L"nome", c.value);
        ASSERT_TRUE(ini.SaveToFile(path, ec));
        // The raw bytes show whether a mark was written: "[s]" at the very start means there is
        // none.
        EXPECT_TRUE(test::ReadBytes(path).starts_with(c.start));
        TIniFile again;
        ASSERT_TRUE(again.LoadFromFile(path, ec));
        EXPECT_EQ(again.Encoding(), c.encoding);
        EXPECT_EQ(again.ReadString(L"s", L"nome"), c.value);
    }
}

TEST_F(IniFileTest, ReadIniSection_ThroughThePlatformByTheSameRules)
{
    // Where the platform has profile functions (Windows) they read the lines; the rules are ours either way.
    const std::wstring path = WriteFile(L"conf.ini", "; commento=no\r\n"
                                                     "[altra]\r\nNome=sbagliato\r\n"
                                                     "[LUMETRA_CONNECT]\r\n"
                                                     "  Nome  =  valore  \r\n"
                                                     "; Nome=commento\r\n"
                                                     "Doppie=\"  tra virgolette  \"\r\n"
                                                     "Semplici='x'\r\n"
                                                     "Spaiate=\"x'\r\n"
                                                     "SenzaUguale\r\n"
                                                     "NOME=secondo\r\n"
                                                     "Vuoto=\r\n"
                                                     "Uguali=a=b\r\n"
                                                     "Lungo=" +
                                                         std::string(3000, 'v') +
                                                         "\r\n"
                                                         "[dopo]\r\nAltro=1\r\n");
    using TEntries = std::vector<std::pair<std::wstring, std::wstring>>;
    // SenzaUguale is left out for want of "=", Vuoto stays with an empty value, and NOME repeats
    // the value of the first Nome. The mixed quotes of Spaiate are no pair and remain.
    const TEntries expected = {{L"Nome", L"valore"}, {L"Doppie", L"  tra virgolette  "},
                               {L"Semplici", L"x"},  {L"Spaiate", L"\"x'"},
                               {L"NOME", L"valore"}, {L"Vuoto", L""},
                               {L"Uguali", L"a=b"},  {L"Lungo", std::wstring(kMaxIniValueChars, L'v')}};
    EXPECT_EQ(ReadIniSection(path, L"lumetra_connect"), expected);
    EXPECT_EQ(ReadIniSection(path, L"manca"), TEntries{});
    // A missing file gives the same empty list as a missing section.
    EXPECT_EQ(ReadIniSection(PathOf(L"manca.ini"), L"lumetra_connect"), TEntries{});
}

TEST_F(IniFileTest, LoadAndSave_Failures)
{
    std::error_code ec;
    TIniFile ini;
    EXPECT_FALSE(ini.LoadFromFile(PathOf(L"manca.ini"), ec));
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    // After a failed load the object is empty but usable, as the write and save that follow show.
    EXPECT_EQ(ini.Text(), L"");
    ini.WriteString(L"s", L"k", L"v");
    ASSERT_TRUE(ini.SaveToFile(PathOf(L"nuovo.ini"), ec)) << ec.message();
    // A new file gets the platform's line break (CR LF on Windows).
    const std::string lineBreak = os::WideToUtf8(os::NativeLineBreak());
    EXPECT_EQ(test::ReadBytes(PathOf(L"nuovo.ini")), "[s]" + lineBreak + "k=v" + lineBreak);

    const std::wstring readOnly = WriteFile(L"sola.ini", "[s]\nk=vecchio\n");
    SetReadOnly(readOnly, true);
    EXPECT_FALSE(ini.SaveToFile(readOnly, ec));
    EXPECT_EQ(test::ReadBytes(readOnly), "[s]\nk=vecchio\n");
    // The failed save leaves no extra file behind, and the failed load did not create manca.ini.
    EXPECT_EQ(ListNames(), L"nuovo.ini|sola.ini");
}

} // namespace
} // namespace rivanome::vyx
