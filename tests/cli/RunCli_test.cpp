/*
 * Runs the complete command line inside the test process and compares its output lines, error
 * text, exit status and the files it leaves in a temporary folder. Each call of Run() starts with
 * a fresh capturing console, while the journal place stays in the fixture, which is how a later
 * --undo finds the run before it. Tests that need the console to ask for a stop prepare it
 * themselves and call RunCli directly. Loops that rename files go through TearDown and SetUp
 * between cases, since files renamed in one case would change the names and numbers of the next.
 */
#include "TempDirTest.h"
#include "TraceCapture.h"
#include "VyxFunct/PathMacros.h"
#include "VyxFunct/VyxFunzioniBase.h"
#include "cli/CapturingConsole.h"
#include "cli/RunCli.h"
#include "os/Files.h"
#include "os/Text.h"
#include "support/Invoices.h"

#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace rivanome::cli
{
namespace
{

// The names the default test::InvoiceXml({}) leads to. They differ only in the party at the end:
// the supplier without options, the customer with --customer.
const std::wstring kSupplierName = L"TD01 2019-08-22  12  01234567890 ACME.xml";
const std::wstring kCustomerName = L"TD01 2019-08-22  12  09876543210 BETA.xml";

class RunCliTest : public test::TempDirTest
{
protected:
    // The new console makes Out() and Err() hold the text of this call alone. It also drops
    // whatever was set on the old one, so a test that sets StopAfterLines must not go through
    // here.
    int Run(const std::vector<std::wstring>& arguments)
    {
        fConsole = test::TCapturingConsole();
        return RunCli(arguments, fConsole, fJournal);
    }
    // This refers to the current console, so the next Run() changes what it shows. A line needed
    // later has to be copied first, as the undo test does with its header.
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
    // Numbers go to the files listed, not to those renamed: in the customer row note.txt takes
    // number 2, b.xml.p7m gets 3, and the summary still says 2. One file without invoice data is
    // enough for kExitNotAllRenamed, while a file that already has its name is no failure. A
    // receipt that follows its invoice has a "+" line without a number and is left out of the
    // count, so that row says 1 file for two renames.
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
    // Arguments and expected lines both pass through here, because the message on a missing file
    // quotes the path as it was given. "@in/a.xml" becomes the test folder followed by "in/a.xml",
    // and NativePath then works on the complete text.
    const auto here = [this](std::wstring text) {
        for (std::size_t at = text.find(L'@'); at != std::wstring::npos; at = text.find(L'@', at))
            text.replace(at, 1, Dir());
        return test::NativePath(text);
    };
    // Number 7 keeps the signed invoice's name apart from that of a.xml, which has number 12.
    test::TInvoice seventh;
    seventh.Numero = "7";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets the same files, though it reads at most one of the folders in, done and
        // pair. Keeping them apart lets a folder be listed without the files meant for other rows.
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
        // The files must go before the next case. A renamed invoice left in "in" would be listed
        // as well and would already hold the name the new a.xml is to get.
        TearDown();
        SetUp();
    }
}

TEST_F(RunCliTest, TraceLinesGoToTheErrorTextOnlyWithVerboseAndWhileTheCliRuns)
{
    WriteFile(L"a.xml", test::InvoiceXml({}));
    WriteFile(L"b.xml", test::NumberedInvoiceXml("13"));
    // This sink stands for whatever was installed before the command line ran. At the end it must
    // hold "dopo" alone: nothing from either run reached it, not even from the one without -v, and
    // RunCli put it back when it returned.
    test::TTraceCapture before;
    EXPECT_EQ(Run({PathOf(L"a.xml")}), kExitOk);
    EXPECT_EQ(Err(), L"") << "by default the log alone";
    EXPECT_EQ(Run({L"-v", PathOf(L"b.xml")}), kExitOk);
    // The number starts at 1 again because it counts within a run. Invoice 13 gives b.xml a name
    // of its own, as a.xml has already taken the one for 12 in the same folder.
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
        // The reason comes first and the usage follows on the very next line, both as error text;
        // the output stays empty for a program that reads it.
        EXPECT_TRUE(Err().starts_with(c.message + L"Uso: rivanome-cli")) << os::WideToUtf8(Err());
        EXPECT_FALSE(fConsole.Watching) << "no run, no stop handler";
    }
}

// The journal's own file calls, failing as a full disk, a read-only mount or a broken device would.
struct TFaultyJournalFiles
{
    // A default std::error_code means success, so a case sets only the step it wants to break and
    // the others go on working.
    std::error_code FolderError;
    std::error_code CreateError;
    std::error_code AppendError;
    int AppendErrorAt = 0; // the record it fails, the header not counted
    std::error_code SyncError;
    int Appends = 0;

    std::error_code operator()(TJournalCall call)
    {
        switch (call) {
        case TJournalCall::CreateFolder:
            return FolderError;
        case TJournalCall::Create:
            return CreateError;
        case TJournalCall::Append:
            // The counter goes up before it is compared, so the first record is 1 and the default
            // AppendErrorAt of 0 never matches. With 3, records 1 and 2 are written and the third
            // fails.
            return ++Appends == AppendErrorAt ? AppendError : std::error_code();
        case TJournalCall::Sync:
            return SyncError;
        }
        return {};
    }
};

TEST_F(RunCliTest, NoFileMovesWithoutItsRecordAndAJournalThatFailsIsSaid)
{
    const auto error = [](std::errc e) { return std::make_error_code(e); };
    struct Case
    {
        const char* what;
        std::function<void(TFaultyJournalFiles&)> fault;
        std::vector<std::wstring> options;
        int status;
        int renamed;      // of three invoices
        std::wstring err; // how standard error starts
    };
    const std::wstring noJournal = L"rivanome-cli: non \u00E8 possibile salvare il registro per annullare: ";
    const std::wstring stopped = L"rivanome-cli: Il registro per annullare non si pu\u00F2 scrivere (";
    // A record is written before its file moves, so a failure at record n leaves n - 1 files
    // renamed: 3 gives 2, 2 gives 1, 1 gives 0. A journal that cannot be created stops the run
    // before the first file, unless --no-undo asks to go on without it. A failing sync is
    // different: all three files have moved by then, and only the status and an output line tell
    // of it. The empty err of the last row matches any error text, which is why its message is
    // looked for in the output further down.
    const std::vector<Case> cases = {
        {"folder cannot be made",
         [&](auto& f) { f.FolderError = error(std::errc::not_a_directory); },
         {},
         kExitError,
         0,
         noJournal},
        {"read-only file system",
         [&](auto& f) { f.CreateError = error(std::errc::read_only_file_system); },
         {},
         kExitError,
         0,
         noJournal},
        {"no rights, renamed all the same when asked",
         [&](auto& f) { f.CreateError = error(std::errc::permission_denied); },
         {L"--no-undo"},
         kExitOk,
         3,
         L""},
        {"disk full at the third record",
         [&](auto& f) {
             f.AppendError = error(std::errc::no_space_on_device);
             f.AppendErrorAt = 3;
         },
         {},
         kExitError,
         2,
         stopped},
        {"I/O error at the second record",
         [&](auto& f) {
             f.AppendError = error(std::errc::io_error);
             f.AppendErrorAt = 2;
         },
         {},
         kExitError,
         1,
         stopped},
        {"file too large at the first record",
         [&](auto& f) {
             f.AppendError = error(std::errc::file_too_large);
             f.AppendErrorAt = 1;
         },
         {},
         kExitError,
         0,
         stopped},
        {"records cannot be made durable",
         [&](auto& f) { f.SyncError = error(std::errc::io_error); },
         {},
         kExitError,
         3,
         L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFaultyJournalFiles files;
        c.fault(files);
        // The hook refers to this case's files object, so the count of records lives there and
        // carries on from call to call. The object ends with the loop pass, so the hook must not
        // be used after that. The journal's folder lies inside the test folder and goes away with
        // it, so no case can undo the run of another.
        fJournal = {PathOf(L"state"), {}, [&files](TJournalCall call) { return files(call); }};
        for (const char* name : {"a.xml", "b.xml", "c.xml"}) {
            // The file's own name serves as the invoice number, which gives the three invoices
            // three different new names.
            test::TInvoice invoice;
            invoice.Numero = name;
            WriteFile(L"in/" + os::Utf8ToWide(name), test::InvoiceXml(invoice));
        }
        const std::wstring before = ListNames(L"in");
        std::vector<std::wstring> arguments = c.options;
        arguments.push_back(PathOf(L"in"));
        EXPECT_EQ(Run(arguments), c.status);
        EXPECT_TRUE(Err().starts_with(c.err)) << os::WideToUtf8(Err());
        // Renames are counted by the arrow in their log lines. This has to happen before the undo,
        // whose Run() replaces the console and logs arrows of its own.
        int renamed = 0;
        for (const std::wstring& line : Out())
            renamed += line.find(L"  ->  ") != std::wstring::npos ? 1 : 0;
        EXPECT_EQ(renamed, c.renamed);
        // The column is a const char*, and comparing two of those would compare addresses; the
        // std::string makes it a comparison of text.
        if (c.what == std::string("records cannot be made durable")) {
            EXPECT_TRUE(std::any_of(Out().begin(), Out().end(), [](const std::wstring& line) {
                return line.starts_with(L"Il registro per annullare non si pu\u00F2 salvare: ");
            }));
        }

        // Whatever moved with its record is taken back.
        fJournal.Fault = nullptr;
        // The undo succeeds only if the run renamed something and kept records. The rows with 0
        // renames have nothing to take back, and neither has the --no-undo row, although its three
        // files did move.
        EXPECT_EQ(Run({L"--undo"}), c.renamed != 0 && c.options.empty() ? kExitOk : kExitNotAllRenamed)
            << os::WideToUtf8(Out().front());
        // After --no-undo the old names cannot return, so the names from before the run are
        // required only of rows without options.
        EXPECT_EQ(ListNames(L"in"), c.options.empty() ? before : ListNames(L"in"));
        TearDown();
        SetUp();
    }
}

TEST_F(RunCliTest, DryRunThenRunThenUndoInStepsWithTheirStatus)
{
    // A folder of its own makes sure that the undo steps below find this test's run and no other.
    fJournal.Folder = PathOf(L"state");
    test::TInvoice invoice;
    WriteFile(L"in/a.xml", test::InvoiceXml(invoice));
    WriteFile(L"in/b.xml", test::InvoiceXml(invoice));
    WriteFile(L"in/c.txt", "nessuna fattura");
    const std::wstring in = PathOf(L"in");
    const std::wstring names = ListNames(L"in");
    // Both invoices are the same, so both lead to the same name and the second gets "_001". The
    // preview has to foresee this, although a.xml has not moved and the name is still free on
    // disk.
    const std::vector<std::wstring> lines = {
        L"1) \"a.xml\"  ->  \"" + kSupplierName + L"\"",
        L"2) \"b.xml\"  ->  \"TD01 2019-08-22  12  01234567890 ACME_001.xml\"",
        L"3) \"c.txt\" Dati non trovati, forse non \u00E8 un XML.",
    };

    for (const wchar_t* option : {L"--dry-run", L"-n"}) {
        // The text file has no invoice data, so the real run could not rename everything; the
        // preview already returns that status.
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
    // Called directly, since Run() would replace the console and lose the stop. Three lines name
    // the run and the fourth is the first file taken back, which triggers the stop.
    EXPECT_EQ(RunCli({L"--undo"}, fConsole, fJournal), kExitStopped);
    // The four lines plus the one about the stop. An ASSERT, because the lines are read by index
    // next.
    ASSERT_EQ(Out().size(), 5u);
    const std::wstring header = Out()[0];
    EXPECT_TRUE(header.starts_with(L"Esecuzione del ")) << os::WideToUtf8(header);
    EXPECT_EQ(Out()[1], L"Input: \"" + in + L"\"");
    EXPECT_EQ(Out()[2], L"2 files da riportare al nome originale.");
    // The same run again, named as before.
    EXPECT_EQ(Run({L"--undo"}), kExitOk);
    // One file is left, and it is the one renamed first: undo goes backwards, so the stopped pass
    // had already given b.xml its name back. The header is the same text as before, which shows
    // that both passes worked on one run.
    EXPECT_EQ(Out(),
              (std::vector<std::wstring>{header, L"Input: \"" + in + L"\"", L"1 files da riportare al nome originale.",
                                         L"1) \"" + kSupplierName + L"\"  ->  \"a.xml\"", L"Annullati 1 files."}));
    EXPECT_EQ(ListNames(L"in"), names);
    // A run that has been taken back completely is not offered again.
    EXPECT_EQ(Run({L"--undo"}), kExitNotAllRenamed);
    EXPECT_EQ(Out(), std::vector<std::wstring>{L"Nessuna esecuzione da annullare."});
    // A file that exists but is no journal ends with a failure status as well.
    EXPECT_EQ(Run({L"--undo", PathOf(L"in/c.txt")}), kExitNotAllRenamed);
}

TEST_F(RunCliTest, HelpAndVersion)
{
    EXPECT_EQ(Run({L"--version"}), kExitOk);
    ASSERT_EQ(Out().size(), 1u);
    // regex_match needs the entire line to fit, so text before or after the three numbers fails.
    EXPECT_TRUE(std::regex_match(os::WideToUtf8(Out()[0]), std::regex("rivanome-cli [0-9]+\\.[0-9]+\\.[0-9]+")));

    EXPECT_EQ(Run({L"a.xml", L"-h"}), kExitOk) << "help wins over the rest";
    // The help arrives as one entry with line breaks inside it, so Out()[0] is the complete text.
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
    // A name starts with a letter right after the percent sign, so "100%" alone is no match.
    // Matches do not overlap: in "%A%B%" only "%A%" is found, as the search goes on behind its
    // closing sign.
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
    // No environment at all, and nothing read from the machine: a name passes only as a macro of our own, not
    // because a variable of that name happens to be set here.
    vyx::TMacroContext context;
    context.EnvironmentExpansion = vyx::TEnvironmentExpansion::kOwn;
    context.FindEnvVar = [](std::wstring_view, std::wstring&) { return false; };
    // Fixed values replace what the machine would supply. None of them looks like a %NAME%, so a
    // macro that is expanded cannot come out equal to its own name, which is what the loop below
    // tests for.
    context.SpecialFolder = [](int) { return std::wstring(L"cartella"); };
    context.IPAddress = [] { return std::wstring(L"192.0.2.1"); };
    context.DiskSerialNumber = [] { return std::wstring(L"1A2B-3C4D"); };
    context.ExePath = [this] { return PathOf(test::NativePath(L"programma/rivanome-cli")); };
    context.Now = [] { return 45000.5; };
    for (const std::wstring& text : {Out()[0], os::Utf8ToWide(readme)}) {
        const std::vector<std::wstring> names = MacrosNamedIn(text);
        // Without a minimum, a pattern that no longer found anything would let the loop pass
        // without checking a name.
        EXPECT_GE(names.size(), 3u);
        for (const std::wstring& name : names)
            EXPECT_NE(vyx::ExpandPathMacros(name, context), name) << os::WideToUtf8(name) << " is no macro";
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
    // The request comes while the first file's line is written. That file is finished by then, and
    // the run ends before it takes the second.
    fConsole.StopAfterLines = 1;
    test::TTraceCapture trace;
    EXPECT_EQ(RunCli({Dir()}, fConsole, fJournal), kExitStopped);
    EXPECT_EQ(Out(), (std::vector<std::wstring>{
                         L"1) \"f1.xml\"  ->  \"TD01 2019-08-22  1  01234567890 ACME.xml\"",
                         L"Interrotto dopo 1 files (modificati 1): l'esecuzione si pu\u00F2 annullare con --undo."}))
        << "no summary line, one line on the stop";
    EXPECT_EQ(ListNames(), L"TD01 2019-08-22  1  01234567890 ACME.xml|f2.xml|f3.xml");

    // The preview needs a new console: the old one still has Stop set and would end the run before
    // its first line.
    fConsole = test::TCapturingConsole();
    fConsole.StopAfterLines = 1;
    EXPECT_EQ(RunCli({L"--dry-run", Dir()}, fConsole, fJournal), kExitStopped);
    EXPECT_EQ(Out().back(), L"Interrotto dopo 1 files.") << "a preview has nothing to undo";
}

} // namespace
} // namespace rivanome::cli
