/*
 * Checks how the launcher's server and local folders are found from a redirect file, a
 * configuration file and a batch file. The fixture writes these into a temp folder, answers
 * environment lookups from a map and records trace lines. Each test then asks GetServerDir,
 * GetLocalDir or GetConfigDir for a folder and compares the text returned, mostly along with the
 * traces. Because the trace lines pile up, tests that look more than once clear them before the
 * next lookup. Macros such as %SERVERDIR% come back into the same lookup through ExpandPathMacros,
 * so nesting and self-reference are covered too.
 */
#include "TempDirTest.h"
#include "TraceCapture.h"
#include "VyxFunct/LauncherDir.h"
#include "VyxFunct/TextFile.h"
#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Os.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace rivanome::vyx
{
namespace
{

using test::Utf8;

// Results and traces are compared with "/" as delimiter, whatever the platform's is.
using test::SlashPath;

TEST(LauncherText, CharAndAffixHelpers)
{
    // Both helpers split at the first match, so "a=b=c" gives "a" and "b=c". An empty result is
    // ambiguous: "abc" and "abc=" both give empty text after the "=".
    EXPECT_EQ(TextAfterChar(L"a=b=c", L'='), L"b=c");
    EXPECT_EQ(TextBeforeChar(L"a=b=c", L'='), L"a");
    EXPECT_EQ(TextAfterChar(L"abc", L'='), L"");
    EXPECT_EQ(TextBeforeChar(L"abc", L'='), L"");
    EXPECT_EQ(TextAfterChar(L"abc=", L'='), L"");
    // Affixes compare without regard to case, accented letters included ("ché" matches "CHÉ"). An
    // affix longer than the text gives false rather than reading past its end.
    EXPECT_TRUE(TextStartsWith(L"SET ServerDir=x", L"set serverdir="));
    EXPECT_TRUE(TextStartsWith(L"", L""));
    EXPECT_FALSE(TextStartsWith(L"se", L"set"));
    EXPECT_TRUE(TextEndsWith(L"CASSA*", L"*"));
    EXPECT_TRUE(TextEndsWith(L"Perché", L"CHÉ"));
    EXPECT_FALSE(TextEndsWith(L"*", L"a*"));
}

// The launcher's files in a temp folder; the executable lies in <dir>/Gestione.
class LauncherDirTest : public test::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        fExeDir = MakeDir(L"Gestione");
        // The lambda reads fExeDir when it is called, not when it is set. Lookups with an empty
        // base, and the %SERVERDIR% and %LOCALDIR% macros, start from this executable's folder.
        fContext.ExePath = [this] { return IncludeTrailingDelimiter(fExeDir) + L"Rivanome"; };
        fContext.EnvironmentExpansion = TEnvironmentExpansion::kOwn;
        fContext.FindEnvVar = [this](std::wstring_view name, std::wstring& value) {
            // The name is upper-cased before the search, so keys in fEnv must be written in upper
            // case; a key such as "Cfg" would not be found. On a miss, value is left untouched.
            const auto it = fEnv.find(os::UpperCase(name));
            if (it == fEnv.end())
                return false;
            value = it->second;
            return true;
        };
    }

    // The trace lines so far, with "/" as delimiter.
    std::vector<std::wstring> Traces() const
    {
        std::vector<std::wstring> out;
        for (const std::wstring& line : fTrace.Lines)
            out.push_back(SlashPath(line));
        return out;
    }
    std::wstring ServerDir(std::wstring_view base) const { return SlashPath(GetServerDir(base, fContext)); }
    std::wstring LocalDir(std::wstring_view base) const { return SlashPath(GetLocalDir(base, fContext)); }
    // The entries land under [lumetra_connect], the section the lookup reads. relativeFolder is
    // joined to the file name as it stands, so it needs its own trailing delimiter; empty text
    // means the temp folder itself. A second call replaces the earlier configuration.
    void WriteConfig(std::wstring_view relativeFolder, std::wstring_view entries) const
    {
        WriteFile(std::wstring(relativeFolder) + L"VyxConfigurazione.ini",
                  Utf8(L"[lumetra_connect]\r\n") + Utf8(entries));
    }

    std::wstring fExeDir;
    std::map<std::wstring, std::wstring> fEnv;
    TMacroContext fContext;
    test::TTraceCapture fTrace;
};

TEST_F(LauncherDirTest, RedirectedConfigAndConditions_GiveFoldersAndTracesInOrder)
{
    const std::wstring config = MakeDir(L"Config");
    // The comment line comes first on purpose: the reader has to pass over it to reach the folder
    // on the second line.
    WriteFile(L"Gestione/RedirectVyxConfigurazione.ini",
              Utf8(L"; cartella della configurazione\r\n" + config + L"\r\n"));
    const std::wstring if1 = L"IF %COMPUTERNAME%=CASSA* THEN ServerDir=/srv/cassa";
    const std::wstring if2 = L"IF %USERNAME%=rossi THEN LocalDir=/lavoro/rossi";
    // The [altra] section holds the same entry name with a wrong folder, so a reader that ignored
    // sections would return /sbagliato. The two conditions name different targets, which lets one
    // file serve both lookups.
    WriteFile(L"Config/VyxConfigurazione.ini",
              Utf8(L"[altra]\r\nVYXLauncher_ServerDir=/sbagliato\r\n[lumetra_connect]\r\n"
                   L"VYXLauncher_ServerDir=/srv/dati\r\nVYXLauncher_LocalDir=/locale\r\n"
                   L"VYXLauncher_If_1=" +
                   if1 + L"\r\nVYXLauncher_If_2=" + if2 + L"\r\n"));

    // CASSA* is matched by cutting the left side to the five characters before the star: CASSA2
    // becomes CASSA and the line holds, beating the plain /srv/dati.
    fEnv = {{L"COMPUTERNAME", L"CASSA2"}, {L"USERNAME", L"bianchi"}};
    EXPECT_EQ(ServerDir(fExeDir), L"/srv/cassa/");
    EXPECT_EQ(Traces(), (std::vector<std::wstring>{L"GetServerDir , considera valida la riga: " + if1,
                                                   L"GetServerDir, Result \"/srv/cassa/\""}));

    fTrace.Lines.clear();
    // The computer no longer matches, so the plain value serves. The second condition does hold
    // for rossi, but it sets LocalDir and therefore leaves no trace in a ServerDir lookup.
    fEnv = {{L"COMPUTERNAME", L"UFFICIO1"}, {L"USERNAME", L"rossi"}};
    EXPECT_EQ(ServerDir(fExeDir), L"/srv/dati/");
    EXPECT_EQ(Traces(), (std::vector<std::wstring>{L"GetServerDir, Result \"/srv/dati/\""}));

    fTrace.Lines.clear();
    fEnv = {{L"COMPUTERNAME", L"UFFICIO1"}, {L"USERNAME", L"ROSSI"}};
    // An empty base falls back to the executable's folder, where the redirect file lies. ROSSI
    // equals rossi because conditions ignore case.
    EXPECT_EQ(LocalDir(L""), L"/lavoro/rossi/");
    EXPECT_EQ(Traces(), (std::vector<std::wstring>{L"GetLocalDir , considera valida la riga: " + if2,
                                                   L"GetLocalDir, Result \"/lavoro/rossi/\""}));

    // Through the expansion: the server folder's trailing delimiter joins the typed text.
    EXPECT_EQ(SlashPath(ExpandPathMacros(L"%SERVERDIR%Fatture", fContext)), L"/srv/dati/Fatture");
    // A typed delimiter after the macro is kept, so the folder's own "/" and the typed one stand
    // side by side. This differs from %EXEPATH%, which absorbs it.
    EXPECT_EQ(SlashPath(ExpandPathMacros(L"%SERVERDIR%/Fatture|%localdir%", fContext)),
              L"/srv/dati//Fatture|/lavoro/rossi/");
}

TEST_F(LauncherDirTest, NoFiles_EmptyResultAndOneTraceLine)
{
    // Nothing lies directly in the temp folder but Gestione. Even a failed lookup closes with its
    // Result line.
    EXPECT_EQ(ServerDir(Dir()), L"");
    EXPECT_EQ(Traces(), (std::vector<std::wstring>{L"GetServerDir, Result \"\""}));
}

TEST_F(LauncherDirTest, ConditionalLines)
{
    fEnv = {{L"COMPUTERNAME", L"CASSA2"}};
    struct Case
    {
        const wchar_t* entries;
        const wchar_t* expected;
        // The count includes the closing Result line, so 1 means that no condition was applied, 2
        // that one was, and 3 that two were.
        std::size_t traces;
        const char* what;
    };
    // The wildcard cuts the other side to the length of the text before the star. With CASSA2X*
    // that length is seven, CASSA2 has only six characters, and the line fails; with * alone
    // nothing is left to compare, so a non-empty side matches. In the case of two entries named
    // If_1, both are visited but both read the first one's text, hence two condition traces and
    // /a/ rather than /b/.
    const Case cases[] = {
        {L"VYXLauncher_ServerDir=/dati\r\nVYXLauncher_If_1=IF %COMPUTERNAME%=CASSA2 THEN ServerDir=/cassa", L"/cassa/",
         2, "a holding line beats the plain value"},
        {L"VYXLauncher_If_1=IF %COMPUTERNAME%=CASSA* THEN ServerDir=/a\r\n"
         L"VYXLauncher_If_2=IF %COMPUTERNAME%=cassa2 THEN ServerDir=/b",
         L"/b/", 3, "the later holding line wins, both traced"},
        {L"VYXLauncher_If_1=IF %COMPUTERNAME%=CASSA2 THEN ServerDir=/a\r\n"
         L"VYXLauncher_If_1=IF %COMPUTERNAME%=ALTRO THEN ServerDir=/b",
         L"/a/", 3, "entries sharing a name carry the first one's value"},
        {L"VYXLauncher_ServerDir=/dati\r\nVYXLauncher_If_1=IF %COMPUTERNAME%=CASSA2 THEN LocalDir=/x", L"/dati/", 1,
         "a line for another key is not considered"},
        {L"VYXLauncher_If_1=IF %COMPUTERNAME%=* THEN ServerDir=/tutti", L"/tutti/", 2, "right side * alone"},
        {L"VYXLauncher_If_1=IF CASS*=%COMPUTERNAME% THEN ServerDir=/c", L"/c/", 2, "left side wildcard"},
        {L"VYXLauncher_If_1=IF %COMPUTERNAME%=CASSA2X* THEN ServerDir=/c", L"", 1, "cut left still differs"},
        {L"VYXLauncher_ServerDir=/dati\r\nVYXLauncher_If_1=IF =CASSA2 THEN ServerDir=/x", L"/dati/", 1,
         "empty left never holds"},
        {L"VYXLauncher_If_1=IF CASSA2= THEN ServerDir=/x", L"", 1, "empty right never holds"},
        {L"VYXLauncher_If_1=IF CASSA2 THEN ServerDir=/x", L"", 1, "no = in the condition"},
        {L"VYXLauncher_If_1=IF a=a ServerDir=/x", L"", 1, "no THEN"},
        {L"VYXLauncher_If_1=if a=A then serverdir= /x", L" /x/", 2, "case ignored; the blank stays in the folder"},
        {L"VYXLauncher_If_1=I", L"", 1, "too short to hold anything"},
        {L"VYXLauncher_ServerDir=\"/tra virgolette\"", L"/tra virgolette/", 1, "one pair of quotes dropped"},
        {L"; VYXLauncher_ServerDir=/commento\r\nVYXLauncher_ServerDir\r\n\r\n  vyxlauncher_serverdir  =  /spazi  ",
         L"/spazi/", 1, "comments and lines without = are no entries; blanks around name and value go"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fTrace.Lines.clear();
        // Each case overwrites the same file, so the expected values also depend on the lookup
        // reading the configuration again on every call.
        WriteConfig(L"", c.entries);
        EXPECT_EQ(ServerDir(Dir()), c.expected);
        EXPECT_EQ(fTrace.Lines.size(), c.traces);
    }
}

TEST_F(LauncherDirTest, BatchFile_FirstMatchingSetLine)
{
    struct Case
    {
        std::string content;
        const wchar_t* expected;
        const char* what;
    };
    // There is no configuration file here, so the batch file decides. A line counts when it begins
    // exactly with "set ServerDir=", case aside: a blank before "set" or before "=" spoils it. The
    // binary case gives its length explicitly, since its first byte is zero and would otherwise
    // end the string.
    const Case cases[] = {
        {"SET SERVERDIR=/srv/dati\r\n", L"/srv/dati/", "upper case"},
        {"@echo off\r\nset ServerDir=/srv/dati   \r\n", L"/srv/dati/", "trailing blanks trimmed"},
        {"set ServerDir =/srv/dati\n", L"", "blank before ="},
        {"  set ServerDir=/srv/dati\n", L"", "leading blanks"},
        {"set LocalDir=/l\rset ServerDir=/primo\rset ServerDir=/secondo", L"/primo/", "CR line ends, first wins"},
        {"\xEF\xBB\xBFset ServerDir=/bom\n", L"/bom/", "UTF-8 byte-order mark"},
        {"set ServerDir=/caff\xE8\n", L"/caff\u00E8/", "Windows-1252 bytes"},
        {EncodeText(L"set ServerDir=/u\r\n", TTextEncoding::Utf16Le), L"/u/", "UTF-16 LE"},
        {std::string("\0\1\2\xFF\xFE", 5), L"", "binary"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fTrace.Lines.clear();
        WriteFile(L"Vyx_Launcher.bat", c.content);
        EXPECT_EQ(ServerDir(Dir()), c.expected);
        // A match in the batch file is not traced on its own, unlike a condition that holds; the
        // Result line is the only one.
        EXPECT_EQ(fTrace.Lines.size(), 1u);
    }
}

TEST_F(LauncherDirTest, EmptyPlainValue_ReadsTheBatchFile)
{
    // An entry with nothing after "=" counts as no value, so the search goes on to the batch file
    // instead of stopping with an empty folder.
    WriteConfig(L"", L"VYXLauncher_ServerDir=\r\n");
    WriteFile(L"Vyx_Launcher.bat", "set ServerDir=/dal/batch\r\n");
    EXPECT_EQ(ServerDir(Dir()), L"/dal/batch/");
}

TEST_F(LauncherDirTest, ProgramFiles_TriesBothFolders)
{
    fEnv = {{L"PROGRAMFILES", Dir() + L"pf32"}, {L"PROGRAMW6432", Dir() + L"pf64"}};
    WriteConfig(L"", L"VYXLauncher_ServerDir=%PROGRAMFILES%/Gestione\r\nVYXLauncher_LocalDir=%ProgramFiles%/Altro");
    // Gestione exists only under pf64, so the expanded pf32 path is swapped for its pf64
    // counterpart. Altro exists under neither, and there the pf32 path is kept.
    MakeDir(L"pf64/Gestione");
    EXPECT_EQ(ServerDir(Dir()), SlashPath(Dir() + L"pf64/Gestione/"));
    EXPECT_EQ(LocalDir(Dir()), SlashPath(Dir() + L"pf32/Altro/"));
    // Once both folders exist, the one under PROGRAMFILES wins, which fixes the order in which
    // they are tried.
    MakeDir(L"pf32/Gestione");
    EXPECT_EQ(ServerDir(Dir()), SlashPath(Dir() + L"pf32/Gestione/"));
}

TEST_F(LauncherDirTest, RedirectFile)
{
    const std::wstring config = MakeDir(L"Config");
    // The two configurations hold different folders, so the result alone tells whether the
    // redirect was followed.
    WriteFile(L"Config/VyxConfigurazione.ini", "[lumetra_connect]\nVYXLauncher_ServerDir=/redirect\n");
    WriteFile(L"Gestione/VyxConfigurazione.ini", "[lumetra_connect]\nVYXLauncher_ServerDir=/base\n");
    fEnv = {{L"CFG", L"Config"}};
    struct Case
    {
        std::wstring content;
        const wchar_t* expected;
        std::vector<std::wstring> traces;
        const char* what;
    };
    // Empty lines and lines starting with ";" are skipped, and the first other line is taken as
    // the folder. Both tests come before trimming: a line of blanks is chosen and trimmed to "",
    // so the valid folder below it is not reached, and " ;x" is tried as a folder named ";x". In
    // the last case %CFG% becomes Config and the tab is dropped.
    const Case cases[] = {
        {L"", L"/base/", {L"*** non esiste cartella \"\""}, "empty file"},
        {L";uno\r\n;due\r\n", L"/base/", {L"*** non esiste cartella \"\""}, "comments only"},
        {L"   \r\n" + config, L"/base/", {L"*** non esiste cartella \"\""}, "a line of blanks is not empty"},
        {L" ;x\n", L"/base/", {L"*** non esiste cartella \";x\""}, "blank then ; is no comment"},
        {Dir() + L"Manca\n", L"/base/", {L"*** non esiste cartella \"" + Dir() + L"Manca\""}, "missing folder"},
        {L"\n;c\n" + Dir() + L"%CFG%\t\n", L"/redirect/", {}, "macros expanded, control characters dropped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(L"Gestione/RedirectVyxConfigurazione.ini", Utf8(c.content));
        fTrace.Lines.clear();
        EXPECT_EQ(ServerDir(fExeDir), c.expected);
        std::vector<std::wstring> expectedTraces;
        for (const std::wstring& trace : c.traces)
            expectedTraces.push_back(SlashPath(trace));
        // The redirect's complaint comes while the configuration folder is being sought, so the
        // Result line has to be last.
        expectedTraces.push_back(L"GetServerDir, Result \"" + std::wstring(c.expected) + L"\"");
        EXPECT_EQ(Traces(), expectedTraces);
    }
    // The last case leaves a working redirect file behind, and this check relies on it: the empty
    // base leads to Gestione and from there to Config.
    EXPECT_EQ(GetConfigDir(L"", fContext), IncludeTrailingDelimiter(Dir() + L"Config"));
}

TEST_F(LauncherDirTest, RedirectFile_TooLargeToRead_TracedAndBaseServes)
{
    WriteFile(L"Gestione/VyxConfigurazione.ini", "[lumetra_connect]\nVYXLauncher_ServerDir=/base\n");
    const std::wstring redirect = WriteFile(L"Gestione/RedirectVyxConfigurazione.ini", "");
    // Resizing makes the file one byte longer than the limit without writing that much text from
    // the test. Only GetConfigDir is called afterwards, so the error is the single trace line and
    // no Result line follows.
    std::filesystem::resize_file(test::FsPath(redirect), kMaxTextFileBytes + 1);
    EXPECT_EQ(GetConfigDir(fExeDir, fContext), IncludeTrailingDelimiter(fExeDir));
    ASSERT_EQ(fTrace.Lines.size(), 1u);
    EXPECT_EQ(Traces()[0], os::ErrorText(std::make_error_code(std::errc::file_too_large)));
}

TEST_F(LauncherDirTest, SelfReference_EndsWithEmptyText)
{
    // Nested macros look in the executable's folder, so it is moved to where the configuration is
    // written.
    fContext.ExePath = [this] { return Dir() + L"Rivanome"; };
    WriteConfig(L"", L"VYXLauncher_ServerDir=%LOCALDIR%s\r\nVYXLauncher_LocalDir=/l%SERVERDIR%\r\n"
                     L"VYXLauncher_If_1=IF %SERVERDIR%=* THEN ServerDir=/mai");
    // ServerDir asks for LocalDir, which asks for ServerDir again; that inner request yields empty
    // text. LocalDir thus becomes "/l" and, with its delimiter, "/l/"; the outer value is "/l/s"
    // and then "/l/s/". The condition fails because its left side is empty, even against *. The
    // inner lookup finishes first, so its trace comes first.
    EXPECT_EQ(ServerDir(Dir()), L"/l/s/");
    EXPECT_EQ(Traces(), (std::vector<std::wstring>{L"GetLocalDir, Result \"/l/\"", L"GetServerDir, Result \"/l/s/\""}));
}

TEST_F(LauncherDirTest, ValueExpandingToNothing_GivesEmptyTextNotTheRoot)
{
    // Every special folder is reported as unobtainable. Adding the trailing delimiter to the
    // resulting empty text would turn it into "/", the root of the file system, so empty text has
    // to stay empty.
    fContext.SpecialFolder = [](int) { return std::wstring(); };
    struct Case
    {
        const wchar_t* entries;
        const char* what;
    };
    const Case cases[] = {
        {L"VYXLauncher_ServerDir=%SERVERDIR%", "a value naming its own macro"},
        {L"VYXLauncher_ServerDir=%ProgramData%", "a special folder that cannot be obtained"},
        {L"VYXLauncher_If_1=IF a=a THEN ServerDir=%APPDATA%", "a holding line whose folder expands to nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fTrace.Lines.clear();
        WriteConfig(L"", c.entries);
        EXPECT_EQ(ServerDir(Dir()), L"");
        // The assertion stops the test before back() is called on an empty list, which would be
        // undefined behaviour. Only the last line is compared, since the number before it may
        // differ by case.
        ASSERT_FALSE(fTrace.Lines.empty());
        EXPECT_EQ(Traces().back(), L"GetServerDir, Result \"\"");
    }
}

TEST_F(LauncherDirTest, FoldersAndBinaryFiles_GiveNothing)
{
    // Folders bearing the files' names must be treated as absent files, not as an error that stops
    // the lookup.
    MakeDir(L"cartella/VyxConfigurazione.ini");
    MakeDir(L"cartella/Vyx_Launcher.bat");
    EXPECT_EQ(ServerDir(Dir() + L"cartella"), L"");
    // The explicit length of 23 keeps the bytes after the embedded zeros; without it the string
    // would end at the first one.
    WriteFile(L"binario/VyxConfigurazione.ini", std::string("\0\xFF[lumetra_connect]\0=\n\xFE", 23));
    EXPECT_EQ(ServerDir(Dir() + L"binario"), L"");
}

} // namespace
} // namespace rivanome::vyx
