#include "TempDirTest.h"
#include "TraceCapture.h"
#include "VyxFunct/PathMacros.h"
#include "VyxFunct/VyxFunzioniBase.h"
#include "cli/CapturingConsole.h"
#include "cli/RunCli.h"
#include "os/Text.h"
#include "support/Invoices.h"

#include <regex>
#include <string>
#include <vector>

namespace rivanome::cli
{
namespace
{

const std::wstring kSupplierName = L"TD01 2019-08-22  12  01234567890 ACME.xml";
const std::wstring kCustomerName = L"TD01 2019-08-22  12  09876543210 BETA.xml";

class RunCliTest : public test::TempDirTest
{
protected:
    int Run(const std::vector<std::wstring>& arguments)
    {
        fConsole = test::TCapturingConsole();
        return RunCli(arguments, fConsole, fJournal);
    }
    const std::vector<std::wstring>& Out() const { return fConsole.Out; }
    const std::wstring& Err() const { return fConsole.Err; }

    test::TCapturingConsole fConsole;
    // Tests that undo have their own.
    TJournalPlace fJournal{test::ScratchJournalFolder(), {}};
};

TEST_F(RunCliTest, RunsLogToTheOutputAndEndWithTheirStatus)
{
    const std::wstring nonInvoice = L"\"note.txt\" Dati non trovati, forse non \u00E8 un XML.";
    const std::wstring kDone = L"TD01 2019-08-22  7  01234567890 ACME.p7m";
    struct Case
    {
        const char* what;
        std::vector<std::wstring> arguments; // "@" stands for the test folder with its delimiter
        std::vector<std::wstring> out;
        int status;
    };
    const std::vector<Case> cases = {
        {"single file",
         {L"@in/a.xml"},
         {L"1) \"a.xml\"  ->  \"" + kSupplierName + L"\"", L"Modificati 1 files."},
         kExitOk},
        {"folder with subfolders, customer names, a file not renamed",
         {L"--customer", L"--subfolders", L"@in"},
         {L"1) \"a.xml\"  ->  \"" + kCustomerName + L"\"", L"2) " + nonInvoice,
          L"3) \"b.xml.p7m\"  ->  \"TD01 2019-08-22  7  09876543210 BETA.p7m\"", L"Modificati 2 files."},
         kExitNotAllRenamed},
        {"already renamed is no failure",
         {L"@done/*.p7m"},
         {L"1) \"" + kDone + L"\" File con nome gi\u00E0 cambiato."},
         kExitOk},
        {"missing file", {L"@in/manca.xml"}, {L"Il file \"@in/manca.xml\" non esiste."}, kExitNotAllRenamed},
        {"empty input", {L"   "}, {L"Indicare un nome file o un gruppo di files o una cartella."}, kExitNotAllRenamed},
        {"a receipt follows its invoice",
         {L"@pair"},
         {L"1) \"IT01234567890_1.xml\"  ->  \"" + kSupplierName + L"\"",
          L"   + \"IT01234567890_1_RC_001.xml\"  ->  \"TD01 2019-08-22  12  01234567890 ACME_RC_001.xml\"",
          L"Modificati 1 files."},
         kExitOk},
        {"invoices only: the receipt is a file of its own",
         {L"--invoices-only", L"@pair"},
         {L"1) \"IT01234567890_1.xml\"  ->  \"" + kSupplierName + L"\"",
          L"2) \"IT01234567890_1_RC_001.xml\" Dati non trovati, forse non \u00E8 un XML.", L"Modificati 1 files."},
         kExitNotAllRenamed},
        {"after --, a dash starts an input",
         {L"--", L"-a.xml"},
         {L"Il file \"-a.xml\" non esiste."},
         kExitNotAllRenamed},
    };
    const auto here = [this](std::wstring text) {
        for (std::size_t at = text.find(L'@'); at != std::wstring::npos; at = text.find(L'@', at))
            text.replace(at, 1, Dir());
        return test::NativePath(text);
    };
    test::TInvoice seventh;
    seventh.Numero = "7";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(L"in/a.xml", test::InvoiceXml({}));
        WriteFile(L"in/note.txt", "nessuna fattura");
        WriteFile(L"in/sub/b.xml.p7m", test::SignedEnvelope(test::InvoiceXml(seventh)));
        WriteFile(L"done/" + kDone, test::SignedEnvelope(test::InvoiceXml(seventh)));
        WriteFile(L"pair/IT01234567890_1.xml", test::InvoiceXml({}));
        WriteFile(L"pair/IT01234567890_1_RC_001.xml",
                  "<RicevutaConsegna><NomeFile>IT01234567890_1.xml</NomeFile></RicevutaConsegna>");
        std::vector<std::wstring> arguments;
        for (const std::wstring& argument : c.arguments)
            arguments.push_back(here(argument));
        std::vector<std::wstring> expected;
        for (const std::wstring& line : c.out)
            expected.push_back(here(line));
        EXPECT_EQ(Run(arguments), c.status);
        EXPECT_EQ(Out(), expected);
        TearDown();
        SetUp();
    }
}

TEST_F(RunCliTest, TraceLinesGoToTheErrorTextOnlyWithVerboseAndWhileTheCliRuns)
{
    WriteFile(L"a.xml", test::InvoiceXml({}));
    WriteFile(L"b.xml", test::NumberedInvoiceXml("13"));
    test::TTraceCapture before;
    EXPECT_EQ(Run({PathOf(L"a.xml")}), kExitOk);
    EXPECT_EQ(Err(), L"") << "by default the log alone";
    EXPECT_EQ(Run({L"-v", PathOf(L"b.xml")}), kExitOk);
    EXPECT_EQ(Err(), L"1 " + PathOf(L"b.xml") + L"   ->   " + PathOf(test::NumberedInvoiceName(L"13")) + L"\n");
    EXPECT_TRUE(fConsole.Watching) << "stop requests are watched during a run";
    vyx::DebugTrace(L"dopo");
    EXPECT_EQ(before.Lines, std::vector<std::wstring>{L"dopo"}) << "the sink before the run is back";
}

TEST_F(RunCliTest, BadUsageExplainsAndShowsTheHelp)
{
    struct Case
    {
        const char* what;
        std::vector<std::wstring> arguments;
        std::wstring message;
    };
    const std::vector<Case> cases = {
        {"no input", {}, L"rivanome-cli: manca INPUT\n"},
        {"unknown option", {L"--bogus", L"x"}, L"rivanome-cli: opzione sconosciuta --bogus\n"},
        // An unquoted mask arrives expanded by the shell: the message points at the quotes.
        {"two inputs",
         {L"a.xml", L"b.xml"},
         L"rivanome-cli: un solo INPUT (racchiudere tra virgolette le maschere e i nomi con spazi)\n"},
        {"undo with run options",
         {L"--undo", L"--dry-run"},
         L"rivanome-cli: --undo non si combina con altre opzioni\n"},
        {"undo of two journals", {L"--undo", L"a", L"b"}, L"rivanome-cli: --undo prende al pi\u00F9 un REGISTRO\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run(c.arguments), kExitUsage);
        EXPECT_TRUE(Out().empty());
        EXPECT_TRUE(Err().starts_with(c.message + L"Uso: rivanome-cli")) << os::WideToUtf8(Err());
        EXPECT_FALSE(fConsole.Watching) << "no run, no stop handler";
    }
}

TEST_F(RunCliTest, DryRunThenRunThenUndoInStepsWithTheirStatus)
{
    fJournal.Folder = PathOf(L"state");
    test::TInvoice invoice;
    WriteFile(L"in/a.xml", test::InvoiceXml(invoice));
    WriteFile(L"in/b.xml", test::InvoiceXml(invoice));
    WriteFile(L"in/c.txt", "nessuna fattura");
    const std::wstring in = PathOf(L"in");
    const std::wstring names = ListNames(L"in");
    const std::vector<std::wstring> lines = {
        L"1) \"a.xml\"  ->  \"" + kSupplierName + L"\"",
        L"2) \"b.xml\"  ->  \"TD01 2019-08-22  12  01234567890 ACME_001.xml\"",
        L"3) \"c.txt\" Dati non trovati, forse non \u00E8 un XML.",
    };

    for (const wchar_t* option : {L"--dry-run", L"-n"}) {
        EXPECT_EQ(Run({option, in}), kExitNotAllRenamed) << "the real run's status";
        std::vector<std::wstring> expected = lines;
        expected.emplace_back(L"Anteprima: 2 files da rinominare.");
        EXPECT_EQ(Out(), expected);
        EXPECT_EQ(ListNames(L"in"), names);
    }
    EXPECT_EQ(Run({in}), kExitNotAllRenamed);
    EXPECT_EQ(Out().back(), L"Modificati 2 files.");

    fConsole = test::TCapturingConsole();
    // First the run it takes back, as the window's question names it; then one file, and the stop.
    fConsole.StopAfterLines = 4;
    EXPECT_EQ(RunCli({L"--undo"}, fConsole, fJournal), kExitStopped);
    ASSERT_EQ(Out().size(), 5u);
    EXPECT_TRUE(Out()[0].starts_with(L"Esecuzione del ")) << os::WideToUtf8(Out()[0]);
    EXPECT_EQ(Out()[1], L"Input: \"" + in + L"\"");
    EXPECT_EQ(Out()[2], L"2 files da riportare al nome originale.");
    EXPECT_EQ(Run({L"--undo"}), kExitOk);
    EXPECT_EQ(Out(), (std::vector<std::wstring>{
                         Out()[0], L"Input: \"" + in + L"\"", L"1 files da riportare al nome originale.",
                         L"1) \"" + kSupplierName + L"\"  ->  \"a.xml\"", L"Annullati 1 files."}));
    EXPECT_EQ(ListNames(L"in"), names);
    EXPECT_EQ(Run({L"--undo"}), kExitNotAllRenamed);
    EXPECT_EQ(Out(), std::vector<std::wstring>{L"Nessuna esecuzione da annullare."});
    EXPECT_EQ(Run({L"--undo", PathOf(L"in/c.txt")}), kExitNotAllRenamed);
}

TEST_F(RunCliTest, HelpAndVersion)
{
    EXPECT_EQ(Run({L"--version"}), kExitOk);
    ASSERT_EQ(Out().size(), 1u);
    EXPECT_TRUE(std::regex_match(os::WideToUtf8(Out()[0]), std::regex("rivanome-cli [0-9]+\\.[0-9]+\\.[0-9]+")));

    EXPECT_EQ(Run({L"a.xml", L"-h"}), kExitOk) << "help wins over the rest";
    ASSERT_EQ(Out().size(), 1u);
    const std::wstring help = Out()[0];
    for (const wchar_t* option : {L"--customer", L"--subfolders", L"--verbose", L"--help", L"--version"})
        EXPECT_NE(help.find(option), std::wstring::npos) << os::WideToUtf8(option);
    EXPECT_FALSE(help.ends_with(L"\n")) << "no blank line at the end";
}

// Names like %NAME% in a text, in order.
std::vector<std::wstring> MacrosNamedIn(const std::wstring& text)
{
    std::vector<std::wstring> names;
    const std::wregex macro(L"%[A-Za-z][A-Za-z0-9_-]*%");
    for (auto it = std::wsregex_iterator(text.begin(), text.end(), macro); it != std::wsregex_iterator(); ++it)
        names.push_back(it->str());
    return names;
}

TEST_F(RunCliTest, HelpAndReadmeNameOnlyMacrosThatExist)
{
    ASSERT_EQ(Run({L"--help"}), kExitOk);
    test::TTraceCapture trace; // the launcher lookup's lines
    const std::string readme = test::ReadBytes(RIVANOME_SOURCE_DIR L"/README.md");
    ASSERT_FALSE(readme.empty());
    for (const std::wstring& text : {Out()[0], os::Utf8ToWide(readme)}) {
        const std::vector<std::wstring> names = MacrosNamedIn(text);
        EXPECT_GE(names.size(), 3u);
        for (const std::wstring& name : names)
            EXPECT_NE(vyx::ExpandPathMacros(name), name) << os::WideToUtf8(name) << " is no macro";
    }
}

TEST_F(RunCliTest, StopRequestEndsTheRunBetweenFilesWithItsOwnStatus)
{
    for (const char* numero : {"1", "2", "3"}) {
        test::TInvoice invoice;
        invoice.Numero = numero;
        WriteFile(L"f" + os::Utf8ToWide(numero) + L".xml", test::InvoiceXml(invoice));
    }
    fConsole = test::TCapturingConsole();
    fConsole.StopAfterLines = 1;
    test::TTraceCapture trace;
    EXPECT_EQ(RunCli({Dir()}, fConsole, fJournal), kExitStopped);
    EXPECT_EQ(Out().size(), 1u) << "no summary line";
    EXPECT_EQ(ListNames(), L"TD01 2019-08-22  1  01234567890 ACME.xml|f2.xml|f3.xml");
}

} // namespace
} // namespace rivanome::cli
