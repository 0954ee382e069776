/*
 * Drives whole runs of RenameRun, and PreviewRun in one test, over a small folder tree and checks
 * what they report. TFakeEvents plays the user interface: it supplies the input text and options,
 * records log lines and events, and can throw, change an option or ask for a stop in the middle of
 * a run. The fixture builds the same tree for each test, and since a run renames the files in it,
 * a test that loops over inputs has to rebuild the tree or use a folder per case. Tests then
 * compare the recorded lines and events, the returned summary and the names left on disk.
 */
#include "Invoices.h"
#include "TempDirTest.h"
#include "TraceCapture.h"
#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Files.h"
#include "os/Text.h"
#include "renaming/FileOps.h"
#include "renaming/RenameRun.h"

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace rivanome
{
namespace
{

const auto Invoice = test::NumberedInvoiceXml;

std::wstring Renamed(const std::wstring& numero)
{
    return test::NumberedInvoiceName(numero);
}

// Records what the run reports: log lines apart, every other event in order.
class TFakeEvents final : public TRunEvents
{
public:
    std::wstring InputText() override { return Input; }
    bool SubFolders() override { return Sub; }
    bool Supplier() override
    {
        // Counted before the comparison, so the first read is number 1 and the default of 0 in
        // ThrowAtSupplierRead never matches.
        ++SupplierReads;
        if (SupplierReads == ThrowAtSupplierRead)
            throw std::runtime_error("errore di lettura");
        return SupplierOption;
    }
    bool StopRequested() override { return Stop; }

    void RunStarted() override { Events.emplace_back(L"started"); }
    void Log(std::wstring_view line) override { Lines.emplace_back(line); }
    void InputRejected() override { Events.emplace_back(L"rejected"); }
    void FileDone(int n, std::wstring_view path, TRenameOutcome outcome) override
    {
        // Indexed by the numeric value of the outcome, so the order has to follow TRenameOutcome:
        // a new value or another order there needs the same change here.
        const wchar_t* const names[] = {L"renamed", L"already renamed", L"failed"};
        Events.push_back(std::to_wstring(n) + L" " + vyx::NamePart(path) + L" " + names[static_cast<int>(outcome)]);
    }
    void Yield() override
    {
        // The hook gets the count with this yield included, so the first one passes 1. It runs
        // inside the run, which lets it change options between files.
        ++Yields;
        if (OnYield)
            OnYield(Yields);
    }
    void RunFinished(const TRunSummary& summary) override
    {
        Events.emplace_back(L"finished");
        // Kept so that tests can compare it with the returned summary, and can still read it when
        // the run ends by an exception and returns nothing.
        Finished = summary;
    }

    std::wstring Input;
    bool Sub = false;
    // Read through Supplier(), so a change made in OnYield takes effect at the run's next read.
    bool SupplierOption = true;
    bool Stop = false;
    int SupplierReads = 0;
    int ThrowAtSupplierRead = 0;
    int Yields = 0;
    std::function<void(int)> OnYield;
    std::vector<std::wstring> Lines;
    // Holds the start, the rejection, the files done and the end; log lines go to Lines, and
    // yields are just counted.
    std::vector<std::wstring> Events;
    TRunSummary Finished;
};

class RenameRunTest : public test::TempDirTest
{
protected:
    void SetUp() override
    {
        // The base class has to go first, since the files below are written into the folder it
        // prepares.
        TempDirTest::SetUp();
        // The finder lists names in ascending order ignoring case, depth first after the folder's own files.
        WriteFile(L"a.xml", Invoice("1"));
        WriteFile(L"b.txt", "nessuna fattura");
        WriteFile(L"sub/c.xml", Invoice("3"));
        // An empty folder, for the mask that finds nothing.
        MakeDir(L"vuota");
    }

private:
    test::TTraceCapture fTrace; // keeps the run's trace lines off the debug channel
};

// NOLINTNEXTLINE(readability-function-size): one table of cases, a row per input.
TEST_F(RenameRunTest, InputsAndTheirLogs)
{
    const std::wstring d(1, os::PathDelimiter());
    // Numbered 2 because b.txt comes after a.xml; files that cannot be renamed use up a number
    // too.
    const std::wstring nonXml = L"2) \"b.txt\" Dati non trovati, forse non \u00E8 un XML.";
    struct Case
    {
        const char* what;
        std::wstring input;
        bool sub;
        std::vector<std::wstring> log;
    };
    // "@" stands for the test folder with its delimiter; each case runs on a fresh copy of the same tree.
    const std::vector<Case> cases = {
        {"empty input", L" \t ", false, {L"Indicare un nome file o un gruppo di files o una cartella."}},
        {"missing file", L"  @manca.xml  ", false, {L"Il file \"@manca.xml\" non esiste."}},
        {"mask matching nothing",
         L"@vuota" + d + L"*.xml",
         false,
         {L"Nessun file trovato con \"@vuota" + d + L"*.xml\""}},
        {"single file ignores the subfolder box",
         L"@a.xml",
         true,
         {L"1) \"a.xml\"  ->  \"" + Renamed(L"1") + L"\"", L"Modificati 1 files."}},
        {"folder becomes folder + *.*",
         L"@",
         false,
         {L"1) \"a.xml\"  ->  \"" + Renamed(L"1") + L"\"", nonXml, L"Modificati 1 files."}},
        {"folder without trailing delimiter, with subfolders",
         L"@.",
         true,
         {L"1) \"a.xml\"  ->  \"" + Renamed(L"1") + L"\"", nonXml, L"3) \"c.xml\"  ->  \"" + Renamed(L"3") + L"\"",
          L"Modificati 2 files."}},
        {"mask", L"@*.TXT", false, {L"1) \"b.txt\" Dati non trovati, forse non \u00E8 un XML."}},
        // Explorer's "Copia come percorso" puts the path between double quotes; one pair goes, after trimming.
        {"quoted path",
         L" \"@a.xml\" ",
         false,
         {L"1) \"a.xml\"  ->  \"" + Renamed(L"1") + L"\"", L"Modificati 1 files."}},
        {"quoted missing file", L"\"\"@manca.xml\"\"", false, {L"Il file \"\"@manca.xml\"\" non esiste."}},
        // Several paths handed to the window (Explorer's selection): one run over all, each file once.
        {"several quoted paths",
         L"\"@a.xml\" \"@sub\" \"@a.xml\"",
         false,
         {L"1) \"a.xml\"  ->  \"" + Renamed(L"1") + L"\"", L"2) \"c.xml\"  ->  \"" + Renamed(L"3") + L"\"",
          L"Modificati 2 files."}},
        {"several paths, one missing",
         L"\"@manca.xml\"  \"@a.xml\"",
         false,
         {L"Il file \"@manca.xml\" non esiste.", L"1) \"a.xml\"  ->  \"" + Renamed(L"1") + L"\"",
          L"Modificati 1 files."}},
        {"control characters of a name shown as ?",
         L"@man\nca\x1B[2J\u009B.xml",
         false,
         {L"Il file \"@man?ca?[2J?.xml\" non esiste."}},
    };
    // Replaces each "@" in inputs and expected lines alike. The search goes on from the start of
    // the text just put in, so the folder's path must not hold an "@" itself.
    const auto here = [this](std::wstring text) {
        for (std::size_t at = text.find(L'@'); at != std::wstring::npos; at = text.find(L'@', at))
            text.replace(at, 1, Dir());
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFakeEvents ui;
        ui.Input = here(c.input);
        ui.Sub = c.sub;
        (void)RenameRun(ui, {test::ScratchJournalFolder(), {}});
        std::vector<std::wstring> expected;
        for (const auto& line : c.log)
            expected.push_back(here(line));
        EXPECT_EQ(ui.Lines, expected);
        // The start and the end are reported for rejected input as well, so an interface can rely
        // on the pair.
        EXPECT_EQ(ui.Events.front(), L"started");
        EXPECT_EQ(ui.Events.back(), L"finished");
        // Called by hand because the run has renamed files of the tree. The last SetUp leaves a
        // tree for the teardown that the test framework does itself.
        TearDown();
        SetUp();
    }
}

TEST_F(RenameRunTest, EventsOfARunInOrder)
{
    struct Case
    {
        const char* what;
        std::wstring input;
        std::vector<std::wstring> events;
        bool inputError;
    };
    const std::vector<Case> cases = {
        {"empty input is rejected", L"  ", {L"started", L"rejected", L"finished"}, true},
        {"missing file", L"manca.xml", {L"started", L"finished"}, true},
        {"each file reported after its log line",
         L"*.*",
         {L"started", L"1 a.xml renamed", L"2 b.txt failed", L"finished"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFakeEvents ui;
        // The blank input must stay blank: with the folder put before it, it would no longer be
        // empty and nothing would be rejected.
        ui.Input = c.input == L"  " ? c.input : Dir() + c.input;
        const TRunSummary summary = RenameRun(ui, {test::ScratchJournalFolder(), {}});
        EXPECT_EQ(ui.Events, c.events);
        // Blank input and a missing file both count as input errors, but just the blank one raises
        // the rejected event. A file that fails during the run, like b.txt, does not set the flag.
        EXPECT_EQ(summary.InputError, c.inputError);
        EXPECT_EQ(ui.Finished.InputError, c.inputError) << "RunFinished carries the summary";
        EXPECT_EQ(ui.Finished.Renamed, summary.Renamed);
    }
}

TEST_F(RenameRunTest, ErrorEscapingAStepEndsTheRunAndStillReportsItsEnd)
{
    // A second file after c.xml, so that the exception strikes when one rename has already been
    // done.
    WriteFile(L"sub/d.xml", Invoice("4"));
    TFakeEvents ui;
    ui.Input = Dir() + L"sub";
    ui.ThrowAtSupplierRead = 3; // the first read is for the journal's options, the second for c.xml
    EXPECT_THROW((void)RenameRun(ui, {test::ScratchJournalFolder(), {}}), std::runtime_error);
    // There is no event for d.xml, because the option is read before the file is handled; the end
    // is reported even though the exception goes on to the caller.
    EXPECT_EQ(ui.Events, (std::vector<std::wstring>{L"started", L"1 c.xml renamed", L"finished"}));
    EXPECT_TRUE(ui.Finished.Aborted);
    EXPECT_EQ(ui.Finished.Renamed, 1);
    EXPECT_EQ(ui.Lines.size(), 1u) << "no summary line";
    // The finished rename stays in place and is not rolled back, while d.xml keeps its name.
    EXPECT_EQ(ListNames(L"sub"), Renamed(L"3") + L"|d.xml");
}

TEST_F(RenameRunTest, SupplierOptionIsReadAnewForEveryFile)
{
    WriteFile(L"sub/d.xml", Invoice("4"));
    TFakeEvents ui;
    ui.Input = Dir() + L"sub";
    // The user switches to the customer while the run yields after the first file.
    ui.OnYield = [&ui](int yields) {
        if (yields == 1)
            ui.SupplierOption = false;
    };
    const TRunSummary summary = RenameRun(ui, {test::ScratchJournalFolder(), {}});
    // The first line still has the supplier and the second has the customer, so the option was not
    // fixed at the start of the run.
    EXPECT_EQ(ui.Lines, (std::vector<std::wstring>{
                            L"1) \"c.xml\"  ->  \"" + Renamed(L"3") + L"\"",
                            L"2) \"d.xml\"  ->  \"" + test::NumberedInvoiceName(L"4", L"09876543210 BETA") + L"\"",
                            L"Modificati 2 files.",
                        }));
    EXPECT_EQ(summary.Renamed, 2);
}

TEST_F(RenameRunTest, StopEndsTheRunBetweenFilesWithoutSummary)
{
    TFakeEvents ui;
    ui.Input = Dir() + L"*.*";
    // Set during the first yield, while a.xml is being handled. That file is still finished and
    // logged, and the stop takes effect before b.txt.
    ui.OnYield = [&ui](int yields) { ui.Stop = yields == 1; };
    const TRunSummary summary = RenameRun(ui, {test::ScratchJournalFolder(), {}});
    // One file was renamed, yet the closing count is missing: a stopped run leaves it out.
    EXPECT_EQ(ui.Lines, std::vector<std::wstring>{L"1) \"a.xml\"  ->  \"" + Renamed(L"1") + L"\""});
    EXPECT_TRUE(summary.Stopped);
    EXPECT_EQ(ui.Events, (std::vector<std::wstring>{L"started", L"1 a.xml renamed", L"finished"}));
    EXPECT_EQ(ListNames(), Renamed(L"1") + L"|b.txt|sub|vuota");
}

TEST_F(RenameRunTest, NoSummaryWhenNothingWasRenamed)
{
    // The file already has the name its invoice gives, so the run has nothing to change.
    WriteFile(Renamed(L"9"), Invoice("9"));
    TFakeEvents ui;
    ui.Input = Dir() + L"TD01*";
    const TRunSummary summary = RenameRun(ui, {test::ScratchJournalFolder(), {}});
    // The file's own line is all there is; no line saying that 0 files were changed follows.
    EXPECT_EQ(ui.Lines, std::vector<std::wstring>{L"1) \"" + Renamed(L"9") + L"\" File con nome gi\u00E0 cambiato."});
    EXPECT_EQ(summary.AlreadyRenamed, 1);
    EXPECT_EQ(summary.Failed, 0);
}

// A file named as its invoice plus a suffix the free-name search makes is a numbered copy: already renamed,
// so runs over a renamed folder leave it. Any other ending is no copy of this invoice and is renamed.
TEST_F(RenameRunTest, NumberedCopiesAreAlreadyRenamed)
{
    const std::wstring stem = L"TD01 2019-08-22  1  01234567890 ACME";
    const std::wstring done = L" File con nome gi\u00E0 cambiato.";
    struct Case
    {
        const char* what;
        std::wstring name; // holding invoice 1
        bool renamed;
    };
    // The suffix is an underscore and a number in upper-case hex, padded with zeros to three
    // digits and starting at 1: 12 gives _00C and 4096 gives _1000. An ending that the search
    // could not have produced is treated as part of a foreign name.
    const std::vector<Case> cases = {
        {"three digits", stem + L"_001.xml", false},
        {"hex digit", stem + L"_00C.xml", false},
        {"four digits, past 4095", stem + L"_1000.xml", false},
        {"lower-case hex: the search never makes it", stem + L"_00c.xml", true},
        {"more zeros than the padding", stem + L"_0001.xml", true},
        {"number zero", stem + L"_000.xml", true},
        {"two digits", stem + L"_01.xml", true},
        {"the source's own extension", stem + L"_001.txt", false},
        {"looks like a copy of invoice 2", L"TD01 2019-08-22  2  01234567890 ACME_001.xml", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case and removed at its end, so the plain name is free and a rename
        // gets no suffix.
        const std::wstring folder = MakeDir(L"copie");
        WriteFile(L"copie" + std::wstring(1, os::PathDelimiter()) + c.name, Invoice("1"));
        TFakeEvents ui;
        ui.Input = folder;
        (void)RenameRun(ui, {test::ScratchJournalFolder(), {}});
        ASSERT_FALSE(ui.Lines.empty());
        // A renamed file gets the plain stem with the extension it had, so "_00c.xml" turns into
        // the stem followed by ".xml".
        const std::wstring expected =
            L"1) \"" + c.name + L"\"" + (c.renamed ? L"  ->  \"" + stem + vyx::ExtensionPart(c.name) + L"\"" : done);
        EXPECT_EQ(ui.Lines[0], expected);
        std::error_code ec;
        // The form with an error code does not throw, so trouble in cleaning up does not end the
        // loop.
        std::filesystem::remove_all(test::FsPath(folder), ec);
    }

    // Two invoices with one name: the second run finds both renamed and moves nothing.
    MakeDir(L"doppie");
    // Both files hold invoice 1, so one gets the plain name and the other the _001 suffix.
    WriteFile(L"doppie" + std::wstring(1, os::PathDelimiter()) + L"x.xml", Invoice("1"));
    WriteFile(L"doppie" + std::wstring(1, os::PathDelimiter()) + L"y.xml", Invoice("1"));
    TFakeEvents first;
    first.Input = PathOf(L"doppie");
    (void)RenameRun(first, {test::ScratchJournalFolder(), {}});
    EXPECT_EQ(first.Lines.back(), L"Modificati 2 files.");
    TFakeEvents second;
    second.Input = PathOf(L"doppie");
    const TRunSummary summary = RenameRun(second, {test::ScratchJournalFolder(), {}});
    // The numbered copy counts as done just like the plain one. Otherwise each run over the folder
    // would rename it again.
    EXPECT_EQ(summary.AlreadyRenamed, 2);
    EXPECT_EQ(ListNames(L"doppie"), stem + L".xml|" + stem + L"_001.xml");
}

TEST_F(RenameRunTest, MacrosAreExpandedBeforeUseUnlessTheNameExistsAsWritten)
{
    TFakeEvents ui;
    // The variable holds the test folder with its trailing delimiter, so the file name follows the
    // macro directly.
    ui.Input = L"%RIVANOME_TEST_DIR%a.xml";
    test::SetEnvVar(L"RIVANOME_TEST_DIR", Dir());
    (void)RenameRun(ui, {test::ScratchJournalFolder(), {}});
    EXPECT_EQ(ui.Lines.back(), L"Modificati 1 files.");

    // A folder whose name reads as a macro is that folder, not the one the macro names.
    WriteFile(L"%RIVANOME_TEST_DIR%/x.xml", Invoice("9"));
    // Taken after the first run and with the oddly named folder in place, so it shows any change
    // the second run makes at the top level.
    const std::wstring before = ListNames();
    TFakeEvents literal;
    literal.Input = PathOf(L"%RIVANOME_TEST_DIR%");
    (void)RenameRun(literal, {test::ScratchJournalFolder(), {}});
    // The variable belongs to the whole process and would otherwise still be set for the tests
    // that follow.
    test::UnsetEnvVar(L"RIVANOME_TEST_DIR");
    EXPECT_EQ(literal.Lines,
              (std::vector<std::wstring>{L"1) \"x.xml\"  ->  \"" + Renamed(L"9") + L"\"", L"Modificati 1 files."}));
    // The rename happened inside the folder with the odd name. Had the macro been expanded, the
    // run would have worked on the test folder itself.
    EXPECT_EQ(ListNames(), before);
}

} // namespace
} // namespace rivanome

namespace rivanome
{
namespace
{

// Whatever holds the target name, a folder or a link that leads nowhere, the name is taken: the preview and
// the run agree on the next suffix, and nothing there is touched.
TEST_F(RenameRunTest, AnyEntryOnTheTargetNameIsTakenAlikeByPreviewAndRun)
{
    struct Case
    {
        std::wstring what;
        // Puts something other than a regular file on the name the invoice would get.
        std::function<void(const std::wstring& target)> make;
    };
    const std::vector<Case> cases = {
        {L"folder", [](const std::wstring& target) { std::filesystem::create_directory(test::FsPath(target)); }},
#ifndef _WIN32
        {L"broken link",
         [](const std::wstring& target) { std::filesystem::create_symlink("nowhere.xml", test::FsPath(target)); }},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(os::WideToUtf8(c.what));
        // A folder for each case, so that what one case leaves behind does not affect the next.
        const std::wstring folder = MakeDir(c.what);
        const std::wstring a = WriteFile(c.what + std::wstring(1, os::PathDelimiter()) + L"a.xml", Invoice("5"));
        const std::wstring target = vyx::IncludeTrailingDelimiter(folder) + Renamed(L"5");
        c.make(target);
        // The plain name is occupied, so the first suffix is expected: "01234567890 ACME_001" in
        // place of "01234567890 ACME".
        const std::vector<std::wstring> expected = {
            L"1) \"a.xml\"  ->  \"" + test::NumberedInvoiceName(L"5", L"01234567890 ACME_001") + L"\"",
            L"Modificati 1 files."};
        // The preview goes before the run because the run moves a.xml, and the preview needs to
        // find it in place.
        TFakeEvents preview;
        preview.Input = a;
        (void)PreviewRun(preview);
        EXPECT_EQ(preview.Lines[0], expected[0]);
        TFakeEvents run;
        run.Input = a;
        TOsFileOps ops;
        // This call takes the file operations directly, where the other tests give a journal
        // folder.
        const TRunSummary summary = RenameRun(run, ops);
        EXPECT_EQ(run.Lines, expected);
        EXPECT_EQ(summary.Renamed, 1);
        // The folder or link still stands on the name, and a.xml has left its old place for the
        // numbered one.
        EXPECT_TRUE(os::EntryExists(target));
        EXPECT_FALSE(os::FileExists(a));
    }
}

} // namespace
} // namespace rivanome
