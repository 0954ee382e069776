/*
 * Feeds argument lists to ParseCliArguments and compares the command, the text that goes with it
 * and the options set, then checks which paths CliUsage names. Both functions take the platform as
 * a bool, so the Windows and POSIX answers are tested on either system. The tables matter most for
 * rules of order: which of two arguments wins, and what "--" switches off.
 */
#include "cli/CliArguments.h"
#include "os/Text.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace rivanome::cli
{
namespace
{

// NOLINTNEXTLINE(readability-function-size): one table of cases, a row per command line.
TEST(ParseCliArguments, OptionsInputsAndMistakes)
{
    using enum TCliCommand;
    struct Case
    {
        const char* what;
        std::vector<std::wstring> arguments;
        bool windows;
        TCliCommand command;
        std::wstring input;       // or the error of a bad usage
        std::wstring flags = L""; // c customer, s subfolders, n dry run, i invoices only, v verbose
    };
    // An argument that settles the outcome wins over those after it: {"a.xml", "-h"} is help, but
    // {"--bogus", "--help"} is a bad usage because the unknown option comes first. After "--"
    // nothing is an option any more, so "-v" and even "/?" on Windows are inputs.
    const std::vector<Case> cases = {
        {"plain input", {L"a.xml"}, false, Run, L"a.xml"},
        {"every run option",
         {L"--customer", L"--subfolders", L"--dry-run", L"--invoices-only", L"--verbose", L"in"},
         false,
         Run,
         L"in",
         L"csniv"},
        {"short options", {L"-n", L"-v", L"in"}, false, Run, L"in", L"nv"},
        {"after --, a dash starts an input", {L"--", L"-v"}, false, Run, L"-v"},
        {"a lone dash is an input", {L"-"}, false, Run, L"-"},
        {"help wins over the rest", {L"a.xml", L"-h"}, false, Help, L""},
        {"help after an unknown option is too late",
         {L"--bogus", L"--help"},
         false,
         BadUsage,
         L"opzione sconosciuta --bogus"},
        {"version", {L"--version"}, false, Version, L""},
        {"/? on Windows is the help", {L"/?"}, true, Help, L""},
        {"/? on POSIX is a mask", {L"/?"}, false, Run, L"/?"},
        {"/? after -- is an input on Windows too", {L"--", L"/?"}, true, Run, L"/?"},
        {"undo of the last run, verbose", {L"--undo", L"-v"}, false, Undo, L"", L"v"},
        {"undo of a journal", {L"--undo", L"j.txt"}, false, Undo, L"j.txt"},
        {"undo with run options",
         {L"--undo", L"--customer"},
         false,
         BadUsage,
         L"--undo non si combina con altre opzioni"},
        {"undo with invoices only",
         {L"--undo", L"--invoices-only"},
         false,
         BadUsage,
         L"--undo non si combina con altre opzioni"},
        {"undo of two journals", {L"--undo", L"a", L"b"}, false, BadUsage, L"--undo prende al pi\u00F9 un REGISTRO"},
        {"no input", {L"-v"}, false, BadUsage, L"manca INPUT"},
        {"a mask the shell expanded",
         {L"a.xml", L"b.xml"},
         false,
         BadUsage,
         L"un solo INPUT (racchiudere tra virgolette le maschere e i nomi con spazi)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TCliArguments parsed = ParseCliArguments(c.arguments, c.windows);
        EXPECT_EQ(parsed.Command, c.command);
        // One column serves two fields: the error of a bad usage, else the input. The help and
        // version rows thereby also check that Input is empty, even where "a.xml" came before
        // "-h".
        EXPECT_EQ(c.command == BadUsage ? parsed.Error : parsed.Input, c.input);
        std::wstring flags;
        // The letters are gathered in the fixed order c, s, n, i, v, so a row must write them in
        // that order whatever the order of its arguments.
        for (const auto& [set, letter] :
             {std::pair{parsed.Customer, L'c'}, std::pair{parsed.SubFolders, L's'}, std::pair{parsed.DryRun, L'n'},
              std::pair{parsed.InvoicesOnly, L'i'}, std::pair{parsed.Verbose, L'v'}}) {
            if (set)
                flags += letter;
        }
        // Flags count only for commands that use them. The "no input" row passes -v but lists no
        // flag, and comparing it would tie the test to what was set before the parser gave up.
        if (c.command == Run || c.command == Undo) {
            EXPECT_EQ(flags, c.flags);
        }
    }
}

TEST(CliUsage, NamesThePlatformsOwnPaths)
{
    struct Case
    {
        bool windows;
        std::vector<std::wstring> named;
        std::vector<std::wstring> notNamed;
    };
    // Each help text must name its own platform's paths and none of the other's. "/fatture/" with
    // slashes tells the POSIX example from "C:\fatture\", which has the same word between
    // backslashes.
    const Case cases[] = {
        {false, {L"\"/fatture/*.p7m\"", L"~/.local/state/rivanome", L"--verbose"}, {L"%LOCALAPPDATA%", L"/?"}},
        {true,
         {L"\"C:\\fatture\\*.p7m\"", L"%LOCALAPPDATA%\\Rivanome", L"/?", L"--verbose"},
         {L"~/.local", L"/fatture/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windows ? "Windows" : "POSIX");
        const std::wstring usage = CliUsage(c.windows);
        for (const std::wstring& text : c.named)
            EXPECT_NE(usage.find(text), std::wstring::npos) << os::WideToUtf8(text);
        for (const std::wstring& text : c.notNamed)
            EXPECT_EQ(usage.find(text), std::wstring::npos) << os::WideToUtf8(text);
    }
}

} // namespace
} // namespace rivanome::cli
