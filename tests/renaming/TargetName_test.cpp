/*
 * Checks how a renamed invoice gets its path: BuildTargetName joins, cleans and shortens the
 * invoice fields into a name in the source's folder, and MakeFreeFileName adds a numbered suffix
 * when that name is taken. Most tests are tables of inputs with exact expected paths, and
 * SCOPED_TRACE puts the case's text into a failure. Existence is answered by lambdas, so the tests
 * themselves need no files.
 */
#include "os/Files.h"
#include "os/Text.h"
#include "renaming/TargetName.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace rivanome
{
namespace
{

// The order of these two matters: in is built from d before the tests run, and variables of one
// file are initialised top down.
const std::wstring d(1, os::PathDelimiter());
const std::wstring in = d + L"In" + d;

TEST(BuildTargetName, JoinsCleansAndKeepsFolderAndExtension)
{
    struct Case
    {
        const char* what;
        std::wstring source;
        InvoiceFields fields;
        std::wstring expected;
    };
    // The blanks of the layout stay even where values are empty: five empty fields leave 1 + 2 + 2
    // + 1 = 6 blanks. In the second case the ampersand is dropped and the rest of the entity
    // becomes one blank, which with its two neighbours makes three between A and B.
    const std::vector<Case> cases = {
        {"two blanks after date and number, slash and dots",
         in + L"a.xml",
         {L"TD01", L"2019-08-22", L"123/A", L"01234567890", L"ACME S.R.L."},
         in + L"TD01 2019-08-22  123-A  01234567890 ACME SRL.xml"},
        {"entity letters become a blank, the ampersand goes",
         in + L"a.xml",
         {L"TD01", L"2019-08-22", L"1", L"", L"A &amp; B"},
         in + L"TD01 2019-08-22  1   A   B.xml"},
        {"entity letters in any case",
         in + L"a.xml",
         {L"TD01", L"2019-08-22", L"1", L"", L"A &AMP; B &Amp; C"},
         in + L"TD01 2019-08-22  1   A   B   C.xml"},
        {"apostrophe entity keeps letters and semicolon",
         in + L"a.xml",
         {L"TD01", L"2019-08-22", L"1", L"", L"SOCIETA&apos; ALPHA"},
         in + L"TD01 2019-08-22  1   SOCIETAapos; ALPHA.xml"},
        {"last extension only",
         in + L"IT01234567890_00001.xml.p7m",
         {L"TD04", L"2019-09-02", L"7", L"01234567890", L"ACME"},
         in + L"TD04 2019-09-02  7  01234567890 ACME.p7m"},
        {"backslash and unwelcome characters",
         in + L"a.xml",
         {L"TD01", L"2019", L"1\\2", L"", L"a?b*c$d\u00A3e\"f%g|h\ti"},
         in + L"TD01 2019  1-2   abcdefghi.xml"},
        // Decoded entities put "<" and ">" into names, and a colon names an NTFS stream: Windows refuses both.
        {"characters Windows refuses, folder colon kept",
         d + L"C:" + d + L"a.xml",
         {L"TD01", L"2019", L"1", L"", L"Ditta <Rossi> ACME: SRL"},
         d + L"C:" + d + L"TD01 2019  1   Ditta Rossi ACME SRL.xml"},
        {"no folder, no extension, empty values", L"a", {L"", L"", L"", L"", L""}, L"      "},
        {"the folder is never cleaned",
         d + L"srv" + d + L"d$ & co" + d + L"a.xml",
         {L"TD01", L"2019", L"1", L"", L"X"},
         d + L"srv" + d + L"d$ & co" + d + L"TD01 2019  1   X.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BuildTargetName(c.source, c.fields), c.expected);
    }
}

TEST(BuildTargetName, NameIsCutAt200BeforeTheExtension)
{
    // The 22 characters before the company and 178 of its 300 make 200; the folder and the
    // extension do not count.
    const std::wstring target =
        BuildTargetName(in + L"a.p7m", {L"TD01", L"2019-08-22", L"1", L"0", std::wstring(300, L'x')});
    EXPECT_EQ(target, in + (L"TD01 2019-08-22  1  0 " + std::wstring(178, L'x')) + L".p7m");
}

// Where wchar_t is 16 bits (Windows) the supplementary character is two units, the second past the cut: both go.
TEST(BuildTargetName, CutNeverSplitsASurrogatePair)
{
    const std::wstring skull = L"\U0001F480";
    // 22 + 177 = 199, so the character starts at the last place allowed. As two units it would end
    // at 201 and the name stops at 199; as one unit it fits and gives exactly 200.
    const std::wstring xs(177, L'x');
    const std::wstring target =
        BuildTargetName(in + L"a.p7m", {L"TD01", L"2019-08-22", L"1", L"0", xs + skull + L"yyyy"});
    EXPECT_EQ(target, in + L"TD01 2019-08-22  1  0 " + (skull.size() == 2 ? xs : xs + skull) + L".p7m");
}

TEST(BuildTargetName, NameIsCutToTheFileSystemsBytesAtACharacterBoundary)
{
    const std::wstring prefix = L"TD01 2019-08-22  1  0 "; // 22 bytes
    struct Case
    {
        const char* what;
        std::wstring company;
        std::size_t maxNameBytes;
        std::wstring name; // expected, without folder and extension
    };
    // The limit is in UTF-8 bytes and covers the extension, with 0 meaning none. Four more bytes
    // stay free for a suffix such as _001, so a limit of 8 leaves 8 - 4 - 4 = 0 for the name
    // itself.
    const Case cases[] = {
        {"no limit", std::wstring(100, L'\u0416'), 0, prefix + std::wstring(100, L'\u0416')},
        {"fits as it is", L"ACME", 255, prefix + L"ACME"},
        // 255 - ".xml" - suffix room = 247 bytes: 22 + 112 letters of two bytes
        {"two-byte letters", std::wstring(150, L'\u0416'), 255, prefix + std::wstring(112, L'\u0416')},
        // 22 + 75 * 3 = 247
        {"three-byte letters", std::wstring(150, L'\u20AC'), 255, prefix + std::wstring(75, L'\u20AC')},
        // 22 + 74 * 3 = 244, one more would be 248
        {"no partial character", L"a" + std::wstring(150, L'\u20AC'), 255, prefix + L"a" + std::wstring(74, L'\u20AC')},
        {"room for nothing but the extension", L"X", 8, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BuildTargetName(in + L"a.xml", {L"TD01", L"2019-08-22", L"1", L"0", c.company}, c.maxNameBytes),
                  in + c.name + L".xml");
    }
}

TEST(MakeFreeFileName, JumpsByTenThenWalksBackToTheFirstGap)
{
    const auto numbered = [](const std::wstring& base, const std::vector<std::wstring>& suffixes) {
        std::set<std::wstring> out;
        for (const auto& s : suffixes)
            out.insert(base + L"_" + s + L".xml");
        return out;
    };
    const std::wstring x = in + L"X";
    struct Case
    {
        const char* what;
        std::wstring path;
        std::set<std::wstring> existing;
        std::wstring expected;
        int maxPasses;
    };
    std::vector<std::wstring> upTo4095;
    // 4095 is FFF, the last number of three hex digits, so taking them all forces a fourth digit.
    for (int n = 1; n <= 4095; ++n) {
        wchar_t buffer[8];
        std::swprintf(buffer, 8, L"%03X", n);
        upTo4095.emplace_back(buffer);
    }
    const std::vector<std::wstring> twelve(upTo4095.begin(), upTo4095.begin() + 12); // 001 to 00C
    // With twelve taken, 1 and 11 are taken and 21 is free; walking back from 20 to 12 meets a
    // taken name, so 13 (00D) wins after 3 + 9 = 12 calls. The walk ends at the first taken number
    // from above: with 001 and 003 taken the result is 004, and the free 002 is passed over. The
    // limit of 430 rules out counting up one by one.
    const std::vector<Case> cases = {
        {"none taken", x + L".xml", {}, x + L"_001.xml", 2},
        {"three taken", x + L".xml", numbered(x, {L"001", L"002", L"003"}), x + L"_004.xml", 12},
        {"twelve taken", x + L".xml", numbered(x, twelve), x + L"_00D.xml", 12},
        {"gap below the jump", x + L".xml", numbered(x, {L"001", L"003"}), x + L"_004.xml", 12},
        {"existing hex suffix is replaced", x + L"_00A.xml", {}, x + L"_001.xml", 2},
        {"non-hex ending is kept", x + L"_00G.xml", {}, x + L"_00G_001.xml", 2},
        {"no extension keeps the suffix", x + L"_002", {}, x + L"_002_001", 2},
        {"grows past FFF", x + L".xml", numbered(x, upTo4095), x + L"_1000.xml", 430},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int passes = 0;
        const auto exists = [&](std::wstring_view p) {
            ++passes;
            return c.existing.count(std::wstring(p)) != 0;
        };
        EXPECT_EQ(MakeFreeFileName(c.path, 3, exists), c.expected);
        EXPECT_LE(passes, c.maxPasses);
    }
}

TEST(MakeFreeFileName, AnExistenceTestThatNeverSaysNoDoesNotHoldTheRun)
{
    // When each name is reported as taken, the search has to end by itself. Jumps of ten up to
    // kMaxFreeNameSuffix cost about a tenth of that number in calls.
    int passes = 0;
    const std::wstring name = MakeFreeFileName(in + L"X.xml", 3, [&](std::wstring_view) {
        ++passes;
        return true;
    });
    EXPECT_TRUE(name.starts_with(in + L"X_") && name.ends_with(L".xml")) << os::WideToUtf8(name);
    EXPECT_LE(passes, static_cast<int>(kMaxFreeNameSuffix / 10 + 2));
}

} // namespace
} // namespace rivanome
