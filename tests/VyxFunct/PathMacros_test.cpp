/*
 * Checks how macros between percent signs in a path are replaced, first from the environment and
 * then by the program's own values for folders, host, disk, executable and date. The fixture fills
 * a context with fixed answers, so results do not hang on the machine running the tests, and
 * Expand passes each text through it. Tests change the environment, folder and clock members
 * between calls, and the context's lambdas see the new values at once. The last tests ask the real
 * machine for its disk serial, address and executable name, and so check mainly the shape of the
 * answer.
 */
#include "TempDirTest.h"
#include "TraceCapture.h"
#include "VyxFunct/PathMacros.h"
#include "VyxFunct/VyxFunzioniBase.h"
#include "os/System.h"
#include "os/Text.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace rivanome::vyx
{
namespace
{

using test::NativePath;

// The names are fixed here so that expected texts do not follow the machine's language. Days start
// from Sunday: Tuesday is the third entry, "mar", which is also the short name of March.
TLocaleDateNames ItalianNames()
{
    TLocaleDateNames names;
    names.ShortMonths = {L"gen", L"feb", L"mar", L"apr", L"mag", L"giu",
                         L"lug", L"ago", L"set", L"ott", L"nov", L"dic"};
    names.LongMonths = {L"gennaio", L"febbraio", L"marzo",     L"aprile",  L"maggio",   L"giugno",
                        L"luglio",  L"agosto",   L"settembre", L"ottobre", L"novembre", L"dicembre"};
    names.ShortDays = {L"dom", L"lun", L"mar", L"mer", L"gio", L"ven", L"sab"};
    names.LongDays = {L"domenica", L"lunedì", L"martedì", L"mercoledì", L"giovedì", L"venerdì", L"sabato"};
    return names;
}

// An impossible date makes EncodeDateTime return false, which is recorded as a test failure while
// the function still returns a value.
TDateTime At(int year, int month, int day, int hour, int minute, int second, int ms)
{
    TLocalTime parts;
    parts.Year = year;
    parts.Month = month;
    parts.Day = day;
    parts.Hour = hour;
    parts.Minute = minute;
    parts.Second = second;
    parts.Millisecond = ms;
    TDateTime value = 0;
    EXPECT_TRUE(EncodeDateTime(parts, value));
    return value;
}

// A machine pinned down: environment, folders, host, disk, executable and clock.
class PathMacrosTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fContext.EnvironmentExpansion = TEnvironmentExpansion::kOwn;
        fContext.FindEnvVar = [this](std::wstring_view name, std::wstring& value) {
            // Keys of fEnv must be in upper case, because the name is upper-cased before the
            // search. Values are stored with "/" and turned to the platform's delimiter only when
            // handed out.
            const auto it = fEnv.find(os::UpperCase(name));
            if (it == fEnv.end())
                return false;
            value = NativePath(it->second);
            return true;
        };
        fContext.SpecialFolder = [this](int csidl) {
            // The query is counted before the search, so a request for an unknown folder counts
            // too. A test can then prove that a folder was not asked for at all.
            ++fFolderQueries[csidl];
            const auto it = fFolders.find(csidl);
            return it == fFolders.end() ? std::wstring() : NativePath(it->second);
        };
        fContext.IPAddress = [] { return std::wstring(L"192.168.1.20"); };
        fContext.DiskSerialNumber = [] { return std::wstring(L"1A2B-3C4D"); };
        fContext.ExePath = [] { return NativePath(L"/opt/gestione/Rivanome.app.exe"); };
        // The clock returns fNow as it is at the moment of the call, so a test moves time by
        // assigning the member.
        fContext.Now = [this] { return fNow; };
        // The context holds a pointer to fNames, not a copy, so fNames must live as long as the
        // context is used.
        fContext.LocaleNames = &fNames;
    }

    std::wstring Expand(std::wstring_view text) const { return ExpandPathMacros(text, fContext); }

    std::map<std::wstring, std::wstring> fEnv{{L"USERPROFILE", L"/home/anna"}};
    std::map<int, std::wstring> fFolders{{os::kCsidlPersonal, L"/home/anna/Documenti"},
                                         {os::kCsidlDesktopDirectory, L"/home/anna/Scrivania"},
                                         {os::kCsidlAppData, L"/home/anna/.config"},
                                         {os::kCsidlLocalAppData, L"/home/anna/.local/share"},
                                         {os::kCsidlCommonAppData, L"/var/lib"},
                                         {os::kCsidlCommonDocuments, L"/srv/pubblica/Documenti"},
                                         {os::kCsidlSystem, L"/usr/lib"}};
    std::map<int, int> fFolderQueries;
    TLocaleDateNames fNames = ItalianNames();
    // Tuesday, 5 March 2024, 14:07:09 and 45 ms.
    TDateTime fNow = At(2024, 3, 5, 14, 7, 9, 45);
    TMacroContext fContext;
};

TEST_F(PathMacrosTest, TextWithoutPercent_ComesBackUnchanged)
{
    // Trailing blanks survive here because there is no percent sign. A text with even a lone
    // percent loses them, as the first case of the next test shows.
    EXPECT_EQ(Expand(L"/dati/fatture  "), L"/dati/fatture  ");
    EXPECT_EQ(Expand(L""), L"");
}

TEST_F(PathMacrosTest, Macros_ReplacedByWhatTheMachineGivesInAnyCase)
{
    fEnv[L"NOME"] = L"anna";
    struct Case
    {
        const wchar_t* input;
        const wchar_t* expected;
        const char* what;
    };
    // Delimiters depend on the macro: %EXEPATH% ends with one and swallows the typed one, while
    // %DOCUMENTS%, %DESKTOP% and %Public% do not swallow it. With %Public%,
    // /srv/pubblica/Documenti loses its last part, leaves "/srv/pubblica/", and the typed "/Doc"
    // makes it double. In "%dd%mm%", %dd% takes the middle percent and becomes 05, so "mm%" has no
    // opening percent left and stays as text.
    const Case cases[] = {
        {L"/dati/50% sconto/a.xml  ", L"/dati/50% sconto/a.xml", "lone percent: only trailing blanks go"},
        {L"%NONESISTE%/%nome%", L"%NONESISTE%/anna", "undefined variable stays, defined one ignores case"},
        {L"%FOO%BAR%", L"%FOO%BAR%", "nothing handles it"},
        {L"%exepath%fatture", L"/opt/gestione/fatture", "executable folder, lower case"},
        {L"%EXEPATH%/fatture", L"/opt/gestione/fatture", "typed delimiter absorbed"},
        {L"%EXEDIR%/a;%EXEDIR%b", L"/opt/gestione/a;/opt/gestione/b", "every occurrence"},
        {L"%EXENAME%|%EXENAME-NOEXT%", L"Rivanome.app.exe|Rivanome.app", "name, then without last extension"},
        {L"%HDSERIALNUMBER%", L"1A2B-3C4D", "disk serial"},
        {L"%IPADDRESS%", L"192.168.1.20", "host address"},
        {L"%DOCUMENTS%/%desktop%", L"/home/anna/Documenti//home/anna/Scrivania", "two special folders"},
        {L"%APPDATA%|%APPDATA%|%SYSTEM%", L"/home/anna/.config|/home/anna/.config|/usr/lib", "every occurrence"},
        {L"%LocalAppData%/x", L"/home/anna/.local/share/x", "local app data"},
        {L"%ProgramData%/a;%ProgramData%/b", L"/var/lib/a;%ProgramData%/b", "first occurrence only"},
        {L"%Public%/Doc", L"/srv/pubblica//Doc", "parent of common documents, then the typed delimiter"},
        {L"%DOWNLOADS%/f.xml", L"/home/anna/Downloads/f.xml", "downloads under the profile"},
        {L"%dd%mm%", L"05mm%", "a percent used up by one macro is not there for the next"},
        {L"%MINUTES%-%MONTH%-%nn%", L"03-03-07", "MINUTES gives the month, nn the minutes"},
        {L"%year%", L"2024", "date macros ignore case"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Input and expected text both pass through NativePath, so one table written with "/"
        // serves platforms with another delimiter.
        EXPECT_EQ(Expand(NativePath(c.input)), NativePath(c.expected));
    }
}

TEST_F(PathMacrosTest, EnvironmentVariable_WinsOverOwnMacro)
{
    fEnv[L"PROGRAMDATA"] = L"/env/pd";
    fEnv[L"APPDATA"] = L"/env/ad";
    // Both %ProgramData% are replaced here, whereas the program's own macro replaces just the
    // first. The variable is settled in the earlier environment step, so nothing remains for the
    // own macro to find.
    EXPECT_EQ(Expand(NativePath(L"%ProgramData%/a;%ProgramData%/b;%AppData%")),
              NativePath(L"/env/pd/a;/env/pd/b;/env/ad"));
    // Reading an absent key of the map inserts zero, so these checks hold when the folder was not
    // requested.
    EXPECT_EQ(fFolderQueries[os::kCsidlCommonAppData], 0);
    EXPECT_EQ(fFolderQueries[os::kCsidlAppData], 0);
}

TEST_F(PathMacrosTest, MissingValues_BecomeEmptyText)
{
    fFolders.clear();
    fEnv.clear();
    fContext.ExePath = [] { return std::wstring(); };
    // A known macro without a value vanishes, unlike an unknown one, which stays as typed. An
    // empty executable path adds no delimiter either, so only "x" remains after the last bar.
    EXPECT_EQ(Expand(L"%ProgramData%|%Public%|%DOCUMENTS%|%EXEPATH%x"), L"|||x");
    // With neither USERPROFILE nor HOME defined, the profile stays visible as an unexpanded macro
    // instead of giving a path from the root. Once HOME is defined, it supplies the profile
    // folder.
    EXPECT_EQ(Expand(L"%DOWNLOADS%"), NativePath(L"%USERPROFILE%/Downloads"));
    fEnv[L"HOME"] = L"/root";
    EXPECT_EQ(Expand(L"%DOWNLOADS%"), NativePath(L"/root/Downloads"));
}

TEST_F(PathMacrosTest, DateTable_AllMacrosShowOneInstant)
{
    int clockReads = 0;
    // The clock is replaced by one that counts its reads. If each macro read the time itself, a
    // text expanded across midnight could join the old day to the new hour, so one read must serve
    // all 21 macros.
    fContext.Now = [&] {
        ++clockReads;
        return fNow;
    };
    const std::wstring all = L"%YEAR%|%MONTH%|%DAY%|%DATE-ISO%|%HOURS%|%MINUTES%|%SECONDS%|%dd%|%ddd%|%dddd%|"
                             L"%mm%|%mmm%|%mmmm%|%yy%|%yyyy%|%hh%|%nn%|%ss%|%zz%|%zzz%|%yyyymmdd%";
    EXPECT_EQ(Expand(all), L"2024|03|05|2024-03-05|14|03|09|05|mar|martedì|03|mar|marzo|24|2024|14|07|09|45|045|"
                           L"20240305");
    EXPECT_EQ(clockReads, 1);
}

TEST_F(PathMacrosTest, Milliseconds_HaveTheirWidths)
{
    fNow = At(2024, 3, 5, 14, 7, 9, 5);
    // The widths are minimums: %zz% pads 5 to "05" but does not shorten 123. It matches %zzz% from
    // 100 upwards.
    EXPECT_EQ(Expand(L"%zz%|%zzz%"), L"05|005");
    fNow = At(2024, 3, 5, 14, 7, 9, 123);
    EXPECT_EQ(Expand(L"%zz%|%zzz%"), L"123|123");
}

TEST(EnvironmentText, FollowsThePlatformExpansion)
{
    TMacroContext context;
    context.FindEnvVar = [](std::wstring_view name, std::wstring& value) {
        if (name != L"A")
            return false;
        value = L"x";
        return true;
    };
    struct Case
    {
        const wchar_t* input;
        const wchar_t* expected;
    };
    // Percent signs are paired from the left. In "%B%A%" the undefined %B% is copied with its
    // closing percent, so "A%" has no opener and stays. In "%%A%" the first two signs form an
    // empty name and are likewise kept, again leaving "A%". In "%B%%A%" the second pair is
    // complete, so A becomes x.
    const Case cases[] = {
        {L"%A%%A%", L"xx"}, {L"%B%A%", L"%B%A%"},   {L"%%A%", L"%%A%"},   {L"a%A", L"a%A"},
        {L"%A%%", L"x%"},   {L"50%%A%", L"50%%A%"}, {L"%B%%A%", L"%B%x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.input)));
        EXPECT_EQ(ExpandEnvironmentText(c.input, context), c.expected);
    }
}

TEST(DiskSerial, FormatsTwoHexHalves)
{
    // The upper 16 bits come first, and each half is padded to four upper-case hex digits: 0xFFFF
    // has an empty upper half and gives "0000-FFFF".
    EXPECT_EQ(FormatDiskSerial(0x1A2B3C4Du), L"1A2B-3C4D");
    EXPECT_EQ(FormatDiskSerial(0), L"0000-0000");
    EXPECT_EQ(FormatDiskSerial(0xFFFFu), L"0000-FFFF");
    const std::wstring real = GetDiskSerialNumber();
    // The length is asserted before the fifth character is read, since a shorter text would make
    // that index invalid.
    ASSERT_EQ(real.size(), 9u);
    EXPECT_EQ(real[4], L'-');
}

TEST(IPAddress, GivesDottedTextOrOneTraceLine)
{
    test::TTraceCapture trace;
    const std::wstring address = GetIPAddress();
    // Whether an address is found depends on the machine, so both outcomes pass, provided that a
    // failure leaves exactly one trace line and a success leaves none.
    if (address.empty()) {
        ASSERT_EQ(trace.Lines.size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix and leaves the rest of the message free.
        EXPECT_EQ(trace.Lines[0].rfind(L"Errore in GetIPAddress ", 0), 0u);
    } else {
        EXPECT_TRUE(trace.Lines.empty());
        EXPECT_EQ(std::count(address.begin(), address.end(), L'.'), 3);
    }
}

TEST(ExeName, IsTheNamePartOfTheExecutable)
{
    // This test program's own name (vyxfunct_tests, vyxfunct_tests.exe).
    EXPECT_TRUE(GetExeName().starts_with(L"vyxfunct_tests")) << os::WideToUtf8(GetExeName());
}

} // namespace
} // namespace rivanome::vyx
