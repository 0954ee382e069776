/*
 * Pins down the shared text, path, formatting and trace helpers with fixed inputs, several of them
 * as tables whose loop names the failing row through SCOPED_TRACE. The path rows are put together
 * from os::PathDelimiter(), so one table serves each platform. The trace test changes state that
 * the whole process shares, the sink and the level, and has to put both back for the tests that
 * run after it.
 */
#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Files.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace rivanome::vyx
{
namespace
{

TEST(ReplaceAllIgnoreCase, ScansLeftToRightWithoutRescanning)
{
    struct Case
    {
        const wchar_t* text;
        const wchar_t* oldText;
        const wchar_t* newText;
        const wchar_t* expected;
    };
    // In the first row only "amp;" goes, in either case, so "&AMP; B" becomes "&" + the new blank
    // + the blank already there + "B". In the second, the matches at 0 and 2 give "aa"; searching
    // the result again would shrink it to "a".
    const Case cases[] = {
        {L"A &AMP; B &amp; C", L"amp;", L" ", L"A &  B &  C"},
        {L"aaaa", L"aa", L"a", L"aa"},               // no overlap, replacement not searched again
        {L"abc", L"b", L"bb", L"abbc"},              // inserted text not rescanned
        {L"abc", L"", L"x", L"abc"},                 // empty old leaves the text alone
        {L"\u00E0 \u00C0", L"\u00E0", L"a", L"a a"}, // case folding beyond ASCII
        {L"", L"a", L"b", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.text)));
        EXPECT_EQ(ReplaceAllIgnoreCase(c.text, c.oldText, c.newText), c.expected);
    }
}

TEST(InputPaths, OneUnquotedPathOrSeveralQuotedOnes)
{
    struct Case
    {
        const char* what;
        const wchar_t* text;
        std::vector<std::wstring> paths;
    };
    // A list needs every path in quotes and blanks between them. Otherwise the trimmed text is one
    // path, which loses an outer pair of quotes if it has one: "a""b" becomes a""b, while "a" b
    // does not end in a quote and stays whole. A lone quote is no pair.
    const Case cases[] = {
        {"plain, trimmed", L"  C:\\F\\a.xml ", {L"C:\\F\\a.xml"}},
        {"one pair of quotes goes", L" \"C:\\F lunghi\" ", {L"C:\\F lunghi"}},
        {"two quoted paths", L"\"a b.xml\"  \"c\"", {L"a b.xml", L"c"}},
        {"empty ones dropped", L"\"a\" \"\" \"b\"", {L"a", L"b"}},
        {"quotes touching: no list", L"\"a\"\"b\"", {L"a\"\"b"}},
        {"an unquoted tail: no list", L"\"a\" b", {L"\"a\" b"}},
        {"a lone quote", L"\"", {L"\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(InputPaths(c.text), c.paths);
        // Only rows with several paths go through InputTextFor and back; the same paths must
        // return in the same order.
        if (c.paths.size() > 1) {
            EXPECT_EQ(InputPaths(InputTextFor(c.paths)), c.paths) << "the text made for the paths gives them back";
        }
    }
}

TEST(CharacterHelpers, HexDeleteAndTrim)
{
    EXPECT_TRUE(IsHexText(L"09afAF"));
    EXPECT_FALSE(IsHexText(L""));
    EXPECT_FALSE(IsHexText(L"00G"));
    EXPECT_FALSE(IsHexText(L"\uFF10")); // full-width digit
    // One sum checks three digits at once: 700 + 120 + 15 = 835.
    EXPECT_EQ(HexDigitValue(L'7') * 100 + HexDigitValue(L'c') * 10 + HexDigitValue(L'F'), 7 * 100 + 12 * 10 + 15);
    EXPECT_EQ(HexDigitValue(L'g'), -1);
    EXPECT_EQ(HexDigitValue(static_cast<wchar_t>(0x146)), -1); // "F" + 256 is not "F"
    // The length 11 is needed because the text holds a null before its last letter; without it the
    // string would end at "d". Five control characters go and six characters stay.
    EXPECT_EQ(DeleteControlChars(std::wstring(L"a\tb\r\nc\x1F d\0e", 11)), L"abc de");
    EXPECT_EQ(Trim(L" \t\x01 testo \r\n"), L"testo");
    EXPECT_EQ(Trim(L"   "), L"");
    EXPECT_EQ(TrimRight(L"  a  "), L"  a");
}

TEST(PathParts, SplitOnThePlatformDelimiters)
{
    const std::wstring d(1, os::PathDelimiter());
    struct Case
    {
        std::wstring path, folder, name, extension;
    };
    // Folder and name joined give the path back. The extension starts at the last dot of the name,
    // so the dot in "in.d" does not count.
    const std::vector<Case> cases = {
        {d + L"in" + d + L"a.xml", d + L"in" + d, L"a.xml", L".xml"},
        {L"a.xml.p7m", L"", L"a.xml.p7m", L".p7m"},
        {d + L"in.d" + d + L"noext", d + L"in.d" + d, L"noext", L""},
        {d + L"in" + d, d + L"in" + d, L"", L""},
        {L"", L"", L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.path));
        EXPECT_EQ(FolderPart(c.path), c.folder);
        EXPECT_EQ(NamePart(c.path), c.name);
        EXPECT_EQ(ExtensionPart(c.path), c.extension);
    }
    EXPECT_EQ(IncludeTrailingDelimiter(L"x"), L"x" + d);
    EXPECT_EQ(IncludeTrailingDelimiter(L"x" + d), L"x" + d);
    EXPECT_TRUE(IsAbsolutePath(d + L"in"));
    EXPECT_FALSE(IsAbsolutePath(L"in" + d + L"a.xml"));
    EXPECT_FALSE(IsAbsolutePath(L""));
    EXPECT_EQ(FileNamePrefix(3, d + L"in" + d + L"a.xml"), L"3) \"a.xml\" ");
    EXPECT_EQ(FileNamePrefix(1204, L"b\x01.xml"), L"1204) \"b?.xml\" ");
}

TEST(SafeFormat, FillsPlaceholdersOrFallsBackToBlanks)
{
    EXPECT_EQ(SafeFormat(L"Supero tempo %s sec", {L"10"}), L"Supero tempo 10 sec");
    EXPECT_EQ(SafeFormat(L"%s e %s, 100%%", {L"a", L"b"}), L"a e b, 100%");
    // With too few arguments each %s turns into one blank and the rest stays: " " + " e " + " ".
    EXPECT_EQ(SafeFormat(L"%s e %s", {L"a"}), L"  e  ");
    EXPECT_EQ(SafeFormat(L"%d di %s", {L"a"}), L"%d di  ");
    EXPECT_EQ(SafeFormat(L"fine %", {}), L"fine %");
}

// The sink lambda captures nothing, so it needs a vector at namespace scope.
std::vector<std::wstring> gTraced;

TEST(DebugTrace, WritesOnlyWhileLevelIsAboveZero)
{
    const auto previous = SetDebugTraceSink([](std::wstring_view line) { gTraced.emplace_back(line); });
    gTraced.clear();
    EXPECT_EQ(DebugTraceLevel, 1);
    DebugTrace(L"uno");
    DebugTraceLevel = 0;
    DebugTrace(L"due");
    DebugTraceLevel = 1;
    // The sink goes back before the comparison, so a failure cannot leave it installed.
    SetDebugTraceSink(previous);
    EXPECT_EQ(gTraced, std::vector<std::wstring>{L"uno"});
}

TEST(MessageLookup, WithoutCatalogueTheTextComesBack)
{
    EXPECT_EQ(_(L"Interruzione della ricerca file."), L"Interruzione della ricerca file.");
    const std::wstring exeDir = GetExeDir();
    // Calling back() on an empty string is undefined, so the test stops here if the folder is
    // empty.
    ASSERT_FALSE(exeDir.empty());
    EXPECT_EQ(exeDir.back(), os::PathDelimiter());
}

TEST(TextHelpers, CharAndAffix)
{
    // The first "=" splits the text. Without one both halves are empty, so "abc" and "abc=" give
    // the same TextAfterChar.
    EXPECT_EQ(TextAfterChar(L"a=b=c", L'='), L"b=c");
    EXPECT_EQ(TextBeforeChar(L"a=b=c", L'='), L"a");
    EXPECT_EQ(TextAfterChar(L"abc", L'='), L"");
    EXPECT_EQ(TextBeforeChar(L"abc", L'='), L"");
    EXPECT_EQ(TextAfterChar(L"abc=", L'='), L"");
    EXPECT_TRUE(TextStartsWith(L"SET ServerDir=x", L"set serverdir="));
    EXPECT_TRUE(TextStartsWith(L"", L""));
    EXPECT_FALSE(TextStartsWith(L"se", L"set"));
    EXPECT_TRUE(TextEndsWith(L"CASSA*", L"*"));
    EXPECT_TRUE(TextEndsWith(L"Perché", L"CHÉ"));
    EXPECT_FALSE(TextEndsWith(L"*", L"a*"));
}

} // namespace
} // namespace rivanome::vyx
