/*
 * Tests the journal that a rename run writes and the undo that reads it back, with real files in a
 * temporary folder. A test puts invoices in place, runs RenameRun through Run or with its own
 * events, then calls Undo and compares a Snapshot of the folder with the one taken before. Hooks
 * in TLogEvents and THookedFileOps let a test step in at a chosen point of a run: to start another
 * run or an undo, to fail a move or to kill the process. The runs and undos of a test share one
 * journal folder and mostly one clock, so their order matters.
 */
#include "Invoices.h"
#include "TempDirTest.h"
#include "TraceCapture.h"
#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Files.h"
#include "os/System.h"
#include "os/Text.h"
#include "renaming/Journal.h"
#include "renaming/RenameRun.h"
#include "renaming/Undo.h"

#include <filesystem>
#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rivanome
{
namespace
{

// Takes the invoice number as narrow text while Renamed takes it as wide text; the two must agree
// for a test to expect the right name.
const auto Xml = test::NumberedInvoiceXml;

// The name a run gives when it uses the supplier's values. The suffix follows the company
// directly, so L"_001" yields the name of a second invoice with the same number.
std::wstring Renamed(const std::wstring& numero, const std::wstring& suffix = L"")
{
    return test::NumberedInvoiceName(numero, L"01234567890 ACME" + suffix);
}

// Stands in for the window during a run: it answers the run's questions from plain fields and
// keeps the log lines. The hooks are called in the middle of the run, on the run's own thread, so
// whatever a hook does happens between two steps of that run.
class TLogEvents final : public TRunEvents
{
public:
    std::wstring InputText() override { return Input; }
    bool SubFolders() override
    {
        if (OnSubFolders)
            OnSubFolders(++fSubFoldersAsked);
        return Sub;
    }
    // The window's option may change while a run lists its files: from the given question on.
    bool Supplier() override { return ++fSupplierAsked < CustomerFrom; }
    bool StopRequested() override { return false; }
    void RunStarted() override {}
    void Log(std::wstring_view line) override { Lines.emplace_back(line); }
    void InputRejected() override {}
    void FilesListed(int) override
    {
        if (OnListed)
            OnListed();
    }
    void FileDone(int, std::wstring_view, TRenameOutcome) override {}
    void Yield() override
    {
        if (OnYield)
            OnYield(++fYields);
    }
    void RunFinished(const TRunSummary&) override {}

    std::wstring Input;
    bool Sub = false;
    int CustomerFrom = 1 << 30;
    std::vector<std::wstring> Lines;
    std::function<void()> OnListed;
    std::function<void(int n)> OnYield;      // before the n-th file read is renamed
    std::function<void(int n)> OnSubFolders; // the n-th question: the second comes after the journal is made

private:
    int fSupplierAsked = 0;
    int fYields = 0;
    int fSubFoldersAsked = 0;
};

// Answers for the user during an undo. It agrees to each question and notes the input of the run
// asked about, so a test can check which run the user was shown.
class TUndoLog final : public TUndoEvents
{
public:
    // Counts logged lines, not moves: StopAfter = 1 stops the undo once the first file's line is
    // out. The negative default never stops it.
    bool StopRequested() override { return StopAfter >= 0 && static_cast<int>(Lines.size()) >= StopAfter; }
    void Log(std::wstring_view line) override { Lines.emplace_back(line); }
    void Yield() override {}
    bool Confirm(const TJournal& journal) override
    {
        Confirmed.push_back(journal.Header.Input);
        return true;
    }

    int StopAfter = -1;
    std::vector<std::wstring> Lines;
    std::vector<std::wstring> Confirmed; // the inputs of the runs asked about
};

// Keeps the order of ListJournals, which the tests rely on: they take front() as the oldest
// journal and back() as the one of the last run.
std::vector<std::wstring> JournalPaths(const std::wstring& folder)
{
    std::vector<std::wstring> paths;
    for (const TJournalListing& journal : ListJournals(folder))
        paths.push_back(journal.Path);
    return paths;
}

// Every file under the folder with its bytes, by path relative to it.
std::map<std::wstring, std::string> Snapshot(const std::wstring& dir)
{
    std::map<std::wstring, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(test::FsPath(dir))) {
        if (!entry.is_regular_file())
            continue;
        const std::wstring path = os::Utf8ToWide(entry.path().string());
        files[path.substr(dir.size())] = test::ReadBytes(path);
    }
    return files;
}

// A clock that moves a second on at each reading, in a zone two hours ahead of UTC.
class TStepClock
{
public:
    std::int64_t Next = 1797500000000; // 2026-12-17, around 08:53 UTC
    vyx::TClockReading operator()()
    {
        const vyx::TClockReading reading{Next, 120};
        Next += 1000;
        return reading;
    }
};

// Gives each test an empty folder for invoices and a separate one for the program's state, so
// journals never appear in a Snapshot of the invoices. Tests with a table of cases call TearDown
// and SetUp between cases, because leftover files or journals would change the suffixes handed out
// and the run that undo picks.
class JournalTest : public test::TempDirTest
{
protected:
    void SetUp() override
    {
        // The base class comes first, since MakeDir needs its temporary folder.
        TempDirTest::SetUp();
        fState = vyx::IncludeTrailingDelimiter(MakeDir(L"state"));
        fFiles = vyx::IncludeTrailingDelimiter(MakeDir(L"files"));
        fClock = std::make_shared<TStepClock>();
        // The lambda holds the clock by shared pointer, so copies of fPlace go on from the same
        // time and do not start over. JournalFolder() is named here but not created: a run has to
        // do that itself, and a preview must not.
        fPlace = {JournalFolder(), [clock = fClock] { return (*clock)(); }};
    }

    std::wstring Files(std::wstring_view relative = L"") const { return fFiles + std::wstring(relative); }
    std::wstring Put(std::wstring_view relative, const std::string& bytes) const
    {
        return WriteFile(L"files/" + std::wstring(relative), bytes);
    }
    std::wstring JournalFolder() const { return fState + L"rivanome"; }
    std::vector<std::wstring> Run(bool preview, const std::wstring& input, bool sub = false) const
    {
        TLogEvents events;
        events.Input = input;
        events.Sub = sub;
        (void)(preview ? PreviewRun(events) : RenameRun(events, fPlace));
        return events.Lines;
    }
    // An empty journal path leaves the choice of the run to undo; a path names one journal.
    TUndoSummary Undo(TUndoLog& undo, std::wstring_view journal = L"") const { return UndoRun(journal, undo, fPlace); }
    // A folder with collisions and names freed on the way: two invoices number 12 (one already named for
    // it), "13"'s name held by invoice 12 until it moves away, a non-invoice and a read-only invoice.
    void MakeCollisionFolder() const
    {
        Put(Renamed(L"12"), Xml("12"));
        Put(Renamed(L"13"), Xml("12"));
        Put(L"a.xml", Xml("12"));
        Put(L"b.txt", "nessuna fattura");
        Put(L"z13.xml", Xml("13"));
    }

    test::TTraceCapture fTrace;
    std::wstring fState;
    std::wstring fFiles;
    std::shared_ptr<TStepClock> fClock;
    TJournalPlace fPlace;
};

// A preview has to predict the run exactly, including suffixes and names that become free on the
// way. Each case previews, checks that neither the files nor the journal folder changed, then runs
// on the same folder and compares the logs line by line.
TEST_F(JournalTest, PreviewGivesTheLinesOfTheFollowingRunAndTouchesNothing)
{
    struct Case
    {
        const char* what;
        std::function<void()> make;
        std::wstring input; // relative to the files folder
        bool sub;
    };
    const std::vector<Case> cases = {
        {"collisions and freed names", [this] { MakeCollisionFolder(); }, L"", false},
        {"already renamed",
         [this] {
             Put(Renamed(L"7"), Xml("7"));
             Put(L"b.xml", Xml("7"));
         },
         L"", false},
        {"read-only",
         [this] {
             Put(L"b.xml", Xml("8"));
             SetReadOnly(Put(L"a.xml", Xml("7")), true);
         },
         L"", false},
        {"non-invoices",
         [this] {
             Put(L"a.txt", "testo");
             Put(L"b.xml", "<xml/>");
         },
         L"", false},
        {"subfolders with the same names",
         [this] {
             Put(L"a.xml", Xml("5"));
             Put(L"sub/a.xml", Xml("5"));
             Put(L"sub/b.xml", Xml("5"));
         },
         L"*.xml", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const auto before = Snapshot(Files());
        std::vector<std::wstring> preview = Run(true, Files(c.input), c.sub);
        EXPECT_EQ(Snapshot(Files()), before);
        // The folder itself must be missing, not just empty.
        EXPECT_FALSE(std::filesystem::exists(test::FsPath(JournalFolder())));
        std::vector<std::wstring> run = Run(false, Files(c.input), c.sub);
        // Only the closing line differs between the two logs, so it is checked apart and then
        // removed from both. "Modificati " has 11 characters and the tail cut off has 7, so
        // "Modificati 3 files." leaves "3". A run without that closing line must match its preview
        // in full.
        if (!run.empty() && run.back().starts_with(L"Modificati ")) {
            ASSERT_FALSE(preview.empty());
            EXPECT_EQ(preview.back(),
                      L"Anteprima: " + run.back().substr(11, run.back().size() - 11 - 7) + L" files da rinominare.");
            preview.pop_back();
            run.pop_back();
        }
        EXPECT_EQ(preview, run);
        // Two empty logs would be equal as well; this keeps a case from passing without having
        // listed its files.
        EXPECT_GE(run.size(), 2u);
        TearDown();
        SetUp();
    }
}

TEST_F(JournalTest, PreviewHandsOutSuffixesAndFreedNames)
{
    MakeCollisionFolder();
    EXPECT_EQ(Run(true, Files()), (std::vector<std::wstring>{
                                      L"1) \"a.xml\"  ->  \"" + Renamed(L"12", L"_001") + L"\"",
                                      L"2) \"b.txt\" Dati non trovati, forse non \u00E8 un XML.",
                                      L"3) \"" + Renamed(L"12") + L"\" File con nome gi\u00E0 cambiato.",
                                      L"4) \"" + Renamed(L"13") + L"\"  ->  \"" + Renamed(L"12", L"_002") + L"\"",
                                      L"5) \"z13.xml\"  ->  \"" + Renamed(L"13") + L"\"",
                                      L"Anteprima: 3 files da rinominare.",
                                  }));
}

TEST_F(JournalTest, RunJournalsEveryRenameWithItsStamp)
{
    Put(L"a.xml", Xml("1"));
    Put(L"b.txt", "nessuna fattura");
    Put(L"c.xml", Xml("2"));
    (void)Run(false, Files(L"*.*"));

    const std::vector<std::wstring> journals = JournalPaths(JournalFolder());
    ASSERT_EQ(journals.size(), 1u);
    const std::string text = test::ReadBytes(journals[0]);
    EXPECT_TRUE(text.starts_with("Rivanome\t")) << text;
    // The field after the input holds the options, empty here, and the 1 after that is the run's
    // order number, the first in this folder.
    EXPECT_NE(text.find("\t" + test::Utf8(Files(L"*.*")) + "\t\t1\t"), std::string::npos) << text;

    TJournal journal;
    std::error_code ec;
    ASSERT_TRUE(ReadJournal(journals[0], journal, ec)) << ec.message();
    EXPECT_EQ(journal.Header.Input, Files(L"*.*"));
    EXPECT_EQ(journal.Header.Options, L"");
    // Three files were listed but only two renamed: b.txt is no invoice and leaves no record.
    ASSERT_EQ(journal.Entries.size(), 2u);
    EXPECT_EQ(journal.Entries[0].OldPath, Files(L"a.xml"));
    EXPECT_EQ(journal.Entries[0].NewPath, Files(Renamed(L"1")));
    EXPECT_EQ(journal.Entries[1].OldPath, Files(L"c.xml"));
    os::TFileStamp stamp;
    ASSERT_TRUE(os::GetFileStamp(Files(Renamed(L"2")), stamp));
    // Comparing stamps covers size and time but not the identity, as the expectations in
    // OnlyWholeLinesCount show, so the identity needs a check of its own.
    EXPECT_EQ(journal.Entries[1].Stamp, stamp);
    EXPECT_EQ(journal.Entries[1].Stamp.Identity, stamp.Identity);
    EXPECT_EQ(journal.Entries[1].Stamp.Identity.Birth, stamp.Identity.Birth);
    EXPECT_TRUE(stamp.Identity.Known());
    // Holds strictly because the step clock moves on at each reading.
    EXPECT_GT(journal.Entries[1].Time, journal.Entries[0].Time);
    EXPECT_EQ(journal.Entries[1].Stamp.Size, Xml("2").size());
    EXPECT_EQ(journal.Entries[0].Move, TMoveState::Moved);
    EXPECT_EQ(journal.Entries[1].Move, TMoveState::Moved);
    // A run that has ended is not yet a complete journal: its renames can still be taken back.
    EXPECT_FALSE(journal.Complete);

    // A run that renames nothing leaves no journal; the next that does comes after this one.
    (void)Run(false, Files(L"*.*"));
    EXPECT_EQ(ListJournals(JournalFolder()).size(), 1u);
    Put(L"d.xml", Xml("3"));
    (void)Run(false, Files(L"*.*"));
    const std::vector<TJournalListing> listed = ListJournals(JournalFolder());
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].Header.Order, 1u);
    EXPECT_EQ(listed[1].Header.Order, 2u);
}

// A listing reads only a journal's ends, but its header whole, however long the input it names.
TEST_F(JournalTest, ListingReadsALongHeaderWhole)
{
    const std::string input(10000, 'x');
    std::string text = "Rivanome\t2026-12-18 10:00:00\t" + input + "\t\t7\t1\n";
    // A move takes one line: old path, new path, size, time of change, three numbers of identity
    // and the time of the move. Its outcome follows on a line that starts with a tab, which tells
    // it from a move, and carries the move's number counted from 1.
    for (int k = 1; k <= 200; ++k) {
        const std::string n = std::to_string(k);
        text += "/a/" + n + ".xml\t/a/T" + n + ".xml\t1\t2\t3\t4\t5\t" + std::to_string(1000 + k) + "\n\tmoved\t" + n +
                "\n";
    }
    WriteFile(L"state/rivanome/20261218T100000000Z-0.txt", text);
    const std::vector<TJournalListing> listed = ListJournals(JournalFolder());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_FALSE(listed[0].Error) << listed[0].Error.message();
    EXPECT_EQ(listed[0].Header.Input, std::wstring(input.begin(), input.end()));
    EXPECT_EQ(listed[0].Header.Order, 7u);
    EXPECT_EQ(listed[0].Last, 1200);
}

// Fills the folder with exactly kJournalsKept old journals and lets a run add one more. The
// oldest, ending in 000000-000, has to go, so the list starts at 000001-000. A file that is not
// named like a journal is neither counted nor deleted.
TEST_F(JournalTest, FolderKeepsTheLastJournals)
{
    MakeDir(L"state/rivanome");
    WriteFile(L"state/rivanome/appunti.txt", "not ours");
    for (int i = 0; i < static_cast<int>(kJournalsKept); ++i) {
        WriteFile(L"state/rivanome/2000010" + std::to_wstring(i / 10) + L"-00000" + std::to_wstring(i % 10) +
                      L"-000.txt",
                  "Rivanome\t\t\t\n");
    }
    Put(L"a.xml", Xml("1"));
    (void)Run(false, Files());
    const std::vector<std::wstring> journals = JournalPaths(JournalFolder());
    ASSERT_EQ(journals.size(), kJournalsKept);
    EXPECT_EQ(vyx::NamePart(journals.front()), L"20000100-000001-000.txt");
    EXPECT_TRUE(vyx::NamePart(journals.back()).starts_with(L"2026")) << "the run's own, the newest";
    EXPECT_TRUE(std::filesystem::exists(test::FsPath(JournalFolder() + L"/appunti.txt")));
}

TEST(JournalFieldTest, EscapesRoundTrip)
{
    // "%41 stays" must not come back as "A stays", so the percent sign has to be escaped too. The
    // raw unit is split into two literals because the b of "byte" would otherwise be read as one
    // more hex digit.
    std::vector<std::wstring> texts = {L"/plain/path.xml",
                                       L"tab\there",
                                       L"line\nbreak\r",
                                       L"100%",
                                       L"%41 stays",
                                       std::wstring(L"raw\xDCE9"
                                                    L"byte"),
                                       L"\u00E8 accented"};
    // Characters beyond U+FFFF whose low surrogate (UTF-16) falls where escaped bytes of broken names go.
    std::wstring supplementary = L"skull ";
    // In UTF-16 this character ends in DC80 and the one appended next, 0x200FF, in DCFF. An escape
    // that took such a unit for a broken byte without looking at the unit before it would tear the
    // pair apart.
    os::AppendCodePoint(supplementary, 0x1F480);
    supplementary += L" ext-b ";
    os::AppendCodePoint(supplementary, 0x200FF);
    texts.push_back(supplementary);
    for (const std::wstring& text : texts) {
        SCOPED_TRACE(os::WideToUtf8(text));
        const std::wstring escaped = EscapeJournalField(text);
        // Tabs separate the fields of a journal and line breaks its records; one left in a path
        // would shift whatever follows.
        EXPECT_EQ(escaped.find_first_of(L"\t\n\r"), std::wstring::npos);
        // The text goes through UTF-8 as it does in the file, so the escape must also turn lone
        // surrogates into something UTF-8 can hold.
        const std::string stored = os::WideToUtf8(escaped);
        EXPECT_TRUE(os::IsValidUtf8(stored));
        EXPECT_EQ(UnescapeJournalField(os::Utf8ToWide(stored)), text);
    }
}

// The order of undo matters here: z13.xml now holds the name that belongs to the file renamed to
// _002, so it has to go back first. Three renames in the folder and one in the subfolder make
// four, plus the closing line of the log.
TEST_F(JournalTest, UndoRestoresNamesAndContentsAndIsNotRepeated)
{
    MakeCollisionFolder();
    Put(L"sub/a.xml", Xml("12"));
    const auto before = Snapshot(Files());
    (void)Run(false, Files(L"*.*"), true);
    // Without this check the test would also pass if the run had renamed nothing.
    ASSERT_NE(Snapshot(Files()), before);

    TUndoLog undo;
    const TUndoSummary summary = Undo(undo);
    EXPECT_EQ(summary.Undone, 4);
    EXPECT_EQ(summary.NotUndone, 0);
    EXPECT_EQ(Snapshot(Files()), before);
    ASSERT_EQ(undo.Lines.size(), 5u);
    // Newest first: the last rename of the run (in the subfolder) is the first taken back.
    EXPECT_EQ(undo.Lines[0], L"1) \"" + Renamed(L"12") + L"\"  ->  \"a.xml\"");
    EXPECT_EQ(undo.Lines[3], L"4) \"" + Renamed(L"12", L"_001") + L"\"  ->  \"a.xml\"");
    EXPECT_EQ(undo.Lines.back(), L"Annullati 4 files.");

    // A finished journal stays in the folder but is no longer chosen. Naming it gives a different
    // answer, AlreadyUndone, and again moves nothing.
    TUndoLog again;
    EXPECT_TRUE(Undo(again).NoJournal);
    EXPECT_EQ(again.Lines, std::vector<std::wstring>{L"Nessuna esecuzione da annullare."});
    TUndoLog named;
    EXPECT_TRUE(Undo(named, JournalPaths(JournalFolder()).front()).AlreadyUndone);
    EXPECT_EQ(Snapshot(Files()), before);
}

// Gives four of five renamed files a different reason to stay: changed content, old name taken,
// file gone, file replaced. Only the taken name can become free again, so only that file is tried
// by the next undo; the other three are settled, and after the retry no journal is left to undo.
TEST_F(JournalTest, UndoLeavesFilesItCannotVouchForAndRetriesThoseThatMayComeBack)
{
    Put(L"a.xml", Xml("1"));
    Put(L"b.xml", Xml("2"));
    Put(L"c.xml", Xml("3"));
    Put(L"d.xml", Xml("4"));
    Put(L"e.xml", Xml("5"));
    (void)Run(false, Files());
    WriteFile(L"files/" + Renamed(L"1"), Xml("1") + "modificato");
    Put(L"b.xml", "un altro file");
    std::filesystem::remove(test::FsPath(Files(Renamed(L"3"))));
    // Another file of the same size and time under the new name: only its identity tells it apart.
    const std::wstring renamed5 = Files(Renamed(L"5"));
    const auto time5 = std::filesystem::last_write_time(test::FsPath(renamed5));
    // Made while the renamed file still exists, so the two cannot share an identity. Size and time
    // are then made equal and the impostor is moved over the original.
    const std::wstring impostor = Put(L"impostor", std::string(Xml("5").size(), 'x'));
    std::filesystem::last_write_time(test::FsPath(impostor), time5);
    std::filesystem::rename(test::FsPath(impostor), test::FsPath(renamed5));

    TUndoLog undo;
    const TUndoSummary summary = Undo(undo);
    // The files back first, then those that are not, newest first.
    EXPECT_EQ(undo.Lines, (std::vector<std::wstring>{
                              L"1) \"" + Renamed(L"4") + L"\"  ->  \"d.xml\"",
                              L"2) \"" + Renamed(L"5") + L"\" Non annullato: il file \u00E8 stato sostituito.",
                              L"3) \"" + Renamed(L"3") + L"\" Non annullato: file non trovato.",
                              L"4) \"" + Renamed(L"2") + L"\" Non annullato: il nome originale \u00E8 occupato.",
                              L"5) \"" + Renamed(L"1") + L"\" Non annullato: il file \u00E8 stato modificato.",
                              L"Annullati 1 files.",
                          }));
    EXPECT_EQ(summary.NotUndone, 4);
    EXPECT_EQ(ListNames(L"files"), Renamed(L"1") + L"|" + Renamed(L"2") + L"|" + Renamed(L"5") + L"|b.xml|d.xml")
        << "nothing replaced";
    EXPECT_EQ(test::ReadBytes(Files(L"b.xml")), "un altro file");

    // The taken name may be freed: the journal stays open for that file alone.
    std::filesystem::remove(test::FsPath(Files(L"b.xml")));
    TUndoLog retry;
    EXPECT_EQ(Undo(retry).Undone, 1);
    EXPECT_EQ(retry.Lines,
              (std::vector<std::wstring>{L"1) \"" + Renamed(L"2") + L"\"  ->  \"b.xml\"", L"Annullati 1 files."}));
    TUndoLog done;
    EXPECT_TRUE(Undo(done).NoJournal);
}

// Stopping after the first line leaves two moves open. The next undo must continue with those two,
// still newest first and numbered from 1 again, without touching c.xml.
TEST_F(JournalTest, StoppedUndoResumesWithTheRest)
{
    Put(L"a.xml", Xml("1"));
    Put(L"b.xml", Xml("2"));
    Put(L"c.xml", Xml("3"));
    const auto before = Snapshot(Files());
    (void)Run(false, Files());

    TUndoLog first;
    first.StopAfter = 1;
    const TUndoSummary stopped = Undo(first);
    EXPECT_TRUE(stopped.Stopped);
    EXPECT_EQ(first.Lines,
              (std::vector<std::wstring>{L"1) \"" + Renamed(L"3") + L"\"  ->  \"c.xml\"", L"Annullati 1 files."}));

    TUndoLog rest;
    EXPECT_EQ(Undo(rest).Undone, 2);
    EXPECT_EQ(rest.Lines,
              (std::vector<std::wstring>{L"1) \"" + Renamed(L"2") + L"\"  ->  \"b.xml\"",
                                         L"2) \"" + Renamed(L"1") + L"\"  ->  \"a.xml\"", L"Annullati 2 files."}));
    EXPECT_EQ(Snapshot(Files()), before);
}

// The record of /c has only four fields and is ignored although a line break follows it. The
// record of /e has all its fields but no line break, so its last number could be the start of a
// longer one, and it is ignored too. The mark "undone 1" counts whole records and therefore
// belongs to /a.
TEST_F(JournalTest, OnlyWholeLinesCount)
{
    // A line cut short (a full disk, a kill) says nothing, wherever it stands; undo's marks may follow it.
    const std::string text =
        std::string("Rivanome\t2026-12-17 08:00:00\tin\t\t3\n/a\t/b\t5\t7\t1\t2\t3\t4\n/c\t/d\t5\t1") +
        "\n\tundone\t1\n/e\t/f\t5\t7\t1\t2\t3\t4";
    TJournal journal;
    ASSERT_TRUE(ParseJournal(text, journal));
    EXPECT_EQ(journal.Header.Order, 3u);
    ASSERT_EQ(journal.Entries.size(), 1u);
    EXPECT_EQ(journal.Entries[0].NewPath, L"/b");
    // Equal although the identity given here is empty: the comparison of stamps leaves it out, and
    // the next line checks it.
    EXPECT_EQ(journal.Entries[0].Stamp, (os::TFileStamp{5, 7, {}}));
    EXPECT_EQ(journal.Entries[0].Stamp.Identity, (os::TFileIdentity{1, 2, 3}));
    EXPECT_EQ(journal.Entries[0].Time, 4);
    EXPECT_EQ(journal.Entries[0].Undo, TUndoMark::Undone);
    EXPECT_FALSE(journal.EndsInLine);
}

// The OS operations with a hook around each move: the k-th move (1-based), its names, and whether it is done.
class THookedFileOps final : public TFileOps
{
public:
    std::function<void(int k, std::wstring_view from, std::wstring_view to)> BeforeMove;
    std::function<void(int k)> AfterMove;
    // A fault for a move: a non-empty code fails it.
    std::function<std::error_code(std::wstring_view from)> MoveFault;

    bool ProbeForWrite(std::wstring_view path, std::unique_ptr<TOpenFile>& readable) override
    {
        return fOs.ProbeForWrite(path, readable);
    }
    std::unique_ptr<TOpenFile> OpenForRead(std::wstring_view path, std::error_code& ec) override
    {
        return fOs.OpenForRead(path, ec);
    }
    bool EntryExists(std::wstring_view path) override { return fOs.EntryExists(path); }
    bool GetFileStamp(std::wstring_view path, os::TFileStamp& stamp) override { return fOs.GetFileStamp(path, stamp); }
    bool MoveNoReplace(TOpenFile& file, std::wstring_view from, std::wstring_view to, std::error_code& ec) override
    {
        const int k = ++fMoves;
        if (BeforeMove)
            BeforeMove(k, from, to);
        // The fault comes after BeforeMove and takes the place of the real move. AfterMove is then
        // not called, and an empty code lets the move go ahead.
        if (MoveFault) {
            ec = MoveFault(from);
            if (ec)
                return false;
        }
        const bool moved = fOs.MoveNoReplace(file, from, to, ec);
        if (AfterMove)
            AfterMove(k);
        return moved;
    }
    std::size_t MaxNameBytes(std::wstring_view folder) override { return fOs.MaxNameBytes(folder); }

private:
    TOsFileOps fOs;
    int fMoves = 0;
};

#ifndef _WIN32
// The journal must be enough to restore the folder wherever the run died. A child process does the
// run and kills itself at the chosen move; the parent then undoes it and compares the folder. The
// folder gives four renames (a.xml, d.xml, the file under 13's name and z13.xml), so k = 4 is the
// last one.
TEST_F(JournalTest, RunKilledAtAnyPointIsTakenBackWholeAndBeforeAnyOlderRun)
{
    enum class TKill
    {
        BeforeMove,     // its intent written, the move not made
        AfterMove,      // moved, the outcome not yet written
        AfterReserving, // the fallback's reservation made under the target name, the rename not made
    };
    struct Case
    {
        const char* what;
        TKill kill;
        int k;
    };
    const Case cases[] = {
        {"before the first move", TKill::BeforeMove, 1},
        {"before the third move", TKill::BeforeMove, 3},
        {"after the first move", TKill::AfterMove, 1},
        {"after the second move", TKill::AfterMove, 2},
        {"after the fourth move", TKill::AfterMove, 4},
        {"after the first reservation", TKill::AfterReserving, 1},
        {"after the third reservation", TKill::AfterReserving, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An older, finished run in another folder: undo must not reach it while the killed run is there.
        WriteFile(L"older/x.xml", Xml("9"));
        (void)Run(false, PathOf(L"older"));
        const std::wstring olderNames = ListNames(L"older");
        // Colliding invoices: suffixes and names freed on the way.
        MakeCollisionFolder();
        Put(L"d.xml", Xml("12"));
        const auto before = Snapshot(Files());

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            THookedFileOps ops;
            ops.BeforeMove = [&c](int k, std::wstring_view, std::wstring_view to) {
                if (k != c.k)
                    return;
                // The reservation case creates the empty target first and then also reaches the
                // kill below, which only AfterMove leaves out.
                if (c.kill == TKill::AfterReserving)
                    std::ofstream(test::FsPath(to)).close();
                if (c.kill != TKill::AfterMove)
                    ::kill(::getpid(), SIGKILL); // killed for real: no destructor, no sync, no exit handler
            };
            ops.AfterMove = [&c](int k) {
                if (k == c.k && c.kill == TKill::AfterMove)
                    ::kill(::getpid(), SIGKILL);
            };
            TLogEvents events;
            events.Input = Files();
            (void)RenameRun(events, ops, fPlace);
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        TUndoLog undo;
        const TUndoSummary summary = Undo(undo);
        EXPECT_EQ(summary.NotUndone, 0) << os::WideToUtf8(undo.Lines.front());
        // The killed move's reservation, an empty file made after its record, goes too.
        EXPECT_EQ(Snapshot(Files()), before);
        EXPECT_EQ(ListNames(L"older"), olderNames) << "the older run is not taken back in its place";
        // With the killed run taken back, its journal is finished and the next undo reaches the
        // older one.
        TUndoLog older;
        EXPECT_EQ(Undo(older).Undone, 1);
        TearDown();
        SetUp();
    }
}
#endif

// Undo must refuse while a run or another undo is at work, and must not fall back on the older
// run, which is free to be undone. In the first two cases the undo is called from inside the run's
// own callbacks, so the refusal has to work within a single process too.
TEST_F(JournalTest, UndoDuringARunOrAnotherUndoIsRefusedAndTakesNothingElse)
{
    enum class TWhen
    {
        AfterListing, // the run has made its journal and moved nothing yet
        BeforeSecondMove,
        DuringAnotherUndo,
    };
    for (const TWhen when : {TWhen::AfterListing, TWhen::BeforeSecondMove, TWhen::DuringAnotherUndo}) {
        SCOPED_TRACE(static_cast<int>(when));
        WriteFile(L"older/x.xml", Xml("9"));
        (void)Run(false, PathOf(L"older"));
        const std::wstring olderNames = ListNames(L"older");
        Put(L"a.xml", Xml("1"));
        Put(L"b.xml", Xml("2"));
        Put(L"c.xml", Xml("3"));
        const auto before = Snapshot(Files());

        std::vector<std::wstring> during;
        TUndoSummary refused;
        // Keeps the summary and the lines of the refused undo, to be checked once the run is over.
        // A refusal writes exactly one line.
        const auto undoNow = [&] {
            TUndoLog undo;
            refused = Undo(undo);
            during = undo.Lines;
        };
        THookedFileOps ops;
        TLogEvents events;
        events.Input = Files();
        if (when == TWhen::AfterListing)
            events.OnListed = undoNow;
        ops.BeforeMove = [&](int k, std::wstring_view, std::wstring_view) {
            if (k == 2 && when == TWhen::BeforeSecondMove)
                undoNow();
        };
        EXPECT_EQ(RenameRun(events, ops, fPlace).Renamed, 3);
        if (when == TWhen::DuringAnotherUndo) {
            // Plays the other undo by holding its lock file. It is closed at the end of this
            // block, and only then can the undo below go through.
            os::TAppendFile otherUndo;
            std::error_code ec;
            ASSERT_TRUE(otherUndo.OpenHeld(JournalFolder() + L"/undo.lock", ec, true)) << ec.message();
            undoNow();
            EXPECT_TRUE(refused.Busy);
            EXPECT_EQ(during, std::vector<std::wstring>{std::wstring(kUndoInProgress)});
        } else {
            EXPECT_TRUE(refused.Running);
            EXPECT_EQ(during, std::vector<std::wstring>{std::wstring(kRunInProgress)});
        }
        EXPECT_EQ(ListNames(L"older"), olderNames);

        TUndoLog undo;
        EXPECT_EQ(Undo(undo).Undone, 3);
        EXPECT_EQ(Snapshot(Files()), before);
        TearDown();
        SetUp();
    }
}

// The order of the runs decides, not the time in a journal's header or file name. Each case makes
// two runs in separate folders and expects the first undo to restore "two" alone and the next one
// "one".
TEST_F(JournalTest, UndoTakesTheLatestRunFirstWhateverTheClockSays)
{
    constexpr std::int64_t kNoon = 1797508800000; // 2026-12-17 12:00:00 UTC
    struct Case
    {
        const char* what;
        vyx::TClockReading first;
        vyx::TClockReading second;
        bool oldStyleFirst; // the first run's journal as older versions named and wrote it
    };
    // In the second case the later run has the earlier local time: 12:10 UTC at -300 minutes is
    // 07:10, against 13:00 for the first. In the first case both readings are the same, so time
    // cannot tell the runs apart at all.
    const Case cases[] = {
        {"same millisecond", {kNoon, 60}, {kNoon, 60}, false},
        {"second run in a zone whose local time is earlier", {kNoon, 60}, {kNoon + 600000, -300}, false},
        {"clock set back between the runs", {kNoon, 0}, {kNoon - 3600000, 0}, false},
        {"journal of the version before, named past every other", {kNoon, 0}, {kNoon, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(L"one/a.xml", Xml("1"));
        WriteFile(L"two/a.xml", Xml("2"));
        const auto beforeOne = Snapshot(PathOf(L"one/"));
        const auto beforeTwo = Snapshot(PathOf(L"two/"));
        TLogEvents events;
        events.Input = PathOf(L"one");
        if (c.oldStyleFirst) {
            (void)RenameRun(events, {PathOf(L"scratch"), [&c] { return c.first; }});
            os::TFileStamp stamp;
            ASSERT_TRUE(os::GetFileStamp(PathOf(L"one/" + Renamed(L"1")), stamp));
            // The version before: a name far past the others, no run number, six fields of a move.
            MakeDir(L"state/rivanome");
            WriteFile(L"state/rivanome/99991231T235959999Z-0.txt",
                      "Rivanome\t2099-12-31 23:59:59\t" + test::Utf8(PathOf(L"one")) + "\t\n" +
                          test::Utf8(PathOf(L"one/a.xml")) + "\t" + test::Utf8(PathOf(L"one/" + Renamed(L"1"))) + "\t" +
                          std::to_string(stamp.Size) + "\t" + std::to_string(stamp.ModTime) + "\t" +
                          std::to_string(stamp.Identity.Volume) + "\t" + std::to_string(stamp.Identity.FileId) +
                          "\n\tmoved\t1\n");
        } else {
            (void)RenameRun(events, {JournalFolder(), [&c] { return c.first; }});
        }
        events.Input = PathOf(L"two");
        (void)RenameRun(events, {JournalFolder(), [&c] { return c.second; }});

        TUndoLog undo;
        EXPECT_EQ(Undo(undo).Undone, 1);
        EXPECT_EQ(Snapshot(PathOf(L"two/")), beforeTwo);
        EXPECT_NE(Snapshot(PathOf(L"one/")), beforeOne);
        TUndoLog next;
        EXPECT_EQ(Undo(next).Undone, 1);
        EXPECT_EQ(Snapshot(PathOf(L"one/")), beforeOne);
        TearDown();
        SetUp();
    }
}

// A file that is merely busy may be free later, so its move stays open, unlike that of a file that
// was changed or replaced. The two cases fail at different steps: opening a file that someone
// holds, and the move itself.
TEST_F(JournalTest, FileLeftBecauseItWasLockedIsTakenBackByTheNextUndo)
{
    struct Case
    {
        const char* what;
        bool heldByARun; // else the move itself is refused, as Windows refuses a file a viewer holds open
    };
    for (const Case c : {Case{"held by another run", true}, Case{"move refused", false}}) {
        SCOPED_TRACE(c.what);
        Put(L"a.xml", Xml("1"));
        Put(L"b.xml", Xml("2"));
        const auto before = Snapshot(Files());
        (void)Run(false, Files());

        THookedFileOps ops;
        os::TReadStream holder;
        bool readable = false;
        if (c.heldByARun) {
            ASSERT_TRUE(holder.OpenExclusive(Files(Renamed(L"1")), readable));
        } else {
            // Fails just one file, so the other one shows that undo goes on past the failure.
            ops.MoveFault = [this](std::wstring_view from) {
                return from == Files(Renamed(L"1")) ? std::make_error_code(std::errc::device_or_resource_busy)
                                                    : std::error_code();
            };
        }
        TUndoLog first;
        const TUndoSummary summary = UndoRun(L"", first, fPlace, ops);
        EXPECT_EQ(summary.Undone, 1);
        EXPECT_EQ(summary.NotUndone, 1);
        ASSERT_EQ(first.Lines.size(), 3u);
        EXPECT_TRUE(first.Lines[1].starts_with(L"2) \"" + Renamed(L"1") + L"\" Non annullato: "))
            << os::WideToUtf8(first.Lines[1]);
        // The holder has to let go before the retry, or the file would be refused again.
        holder.Close();

        TUndoLog retry;
        EXPECT_EQ(Undo(retry).Undone, 1);
        EXPECT_EQ(retry.Lines,
                  (std::vector<std::wstring>{L"1) \"" + Renamed(L"1") + L"\"  ->  \"a.xml\"", L"Annullati 1 files."}));
        EXPECT_EQ(Snapshot(Files()), before);
        TUndoLog done;
        EXPECT_TRUE(Undo(done).NoJournal);
        TearDown();
        SetUp();
    }
}

// Undo goes backwards across both runs: T returns to b.xml, then C to T, then T to a.xml, three
// moves in all. Taken back alone, B would find T occupied and its file would stay.
TEST_F(JournalTest, OverlappingRunsThatMovedEachOthersFilesAreAllTakenBack)
{
    // Run A (the supplier's names) renames a.xml to T; run B (the customer's) renames T on to C while A goes on;
    // A then renames b.xml, an invoice with the same values, to the name T that B freed.
    Put(L"a.xml", Xml("1"));
    Put(L"b.xml", Xml("1"));
    const auto before = Snapshot(Files());
    TLogEvents a;
    a.Input = Files();
    a.OnYield = [this](int n) {
        // The second yield comes when a.xml already has its new name and b.xml is still waiting,
        // the only point at which B finds T and can free it for A.
        if (n != 2)
            return;
        TLogEvents b;
        b.Input = Files(Renamed(L"1"));
        b.CustomerFrom = 0;
        EXPECT_EQ(RenameRun(b, fPlace).Renamed, 1);
    };
    THookedFileOps ops;
    EXPECT_EQ(RenameRun(a, ops, fPlace).Renamed, 2);
    ASSERT_EQ(ListNames(L"files"), Renamed(L"1") + L"|" + test::NumberedInvoiceName(L"1", L"09876543210 BETA"));

    // The last run, B, cannot put its file back while A's holds the name: A is taken back with it. The question
    // is about B.
    TUndoLog undo;
    const TUndoSummary summary = Undo(undo);
    // Confirm is asked once, about the run the user is undoing, and not again for the run that has
    // to come along.
    EXPECT_EQ(undo.Confirmed, std::vector<std::wstring>{Files(Renamed(L"1"))});
    EXPECT_EQ(summary.Undone, 3) << os::WideToUtf8(undo.Lines.front());
    EXPECT_EQ(summary.NotUndone, 0);
    EXPECT_EQ(Snapshot(Files()), before);
    TUndoLog done;
    EXPECT_TRUE(Undo(done).NoJournal);
}

// Journal numbers follow the start of a run, so going by number alone would take A back first,
// while its file is under the name B gave it. The moves themselves have to decide: B's goes back
// first and frees A's.
TEST_F(JournalTest, RunStartedFirstAndMovingLastIsTakenBackFirst)
{
    // Run B (the customer's names) makes its journal first and lists the folder after run A (the supplier's)
    // has renamed a.xml: B then renames A's new name on. B's number is the lower, its move the later.
    Put(L"a.xml", Xml("1"));
    const auto before = Snapshot(Files());
    std::mutex mutex;
    std::condition_variable changed;
    bool bWaits = false;
    bool aDone = false;
    std::thread b([&] {
        TLogEvents events;
        events.Input = Files();
        events.CustomerFrom = 0;
        // The second question comes once B has its journal but before it lists the files. Waiting
        // here fixes the order of the two threads without any sleep.
        events.OnSubFolders = [&](int n) {
            if (n != 2)
                return;
            std::unique_lock lock(mutex);
            bWaits = true;
            changed.notify_all();
            // The wait gives up the mutex, so the main thread can set aDone. The condition is
            // checked again after waking, so an early or stray wake-up does no harm.
            changed.wait(lock, [&] { return aDone; });
        };
        EXPECT_EQ(RenameRun(events, fPlace).Renamed, 1);
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return bWaits; });
    }
    TLogEvents a;
    a.Input = Files(L"a.xml");
    EXPECT_EQ(RenameRun(a, fPlace).Renamed, 1);
    {
        const std::lock_guard lock(mutex);
        aDone = true;
    }
    changed.notify_all();
    b.join();
    ASSERT_EQ(ListNames(L"files"), test::NumberedInvoiceName(L"1", L"09876543210 BETA"));

    TUndoLog undo;
    EXPECT_EQ(Undo(undo).Undone, 2) << os::WideToUtf8(undo.Lines.back());
    EXPECT_EQ(Snapshot(Files()), before);
}

// The first undo tries only the last run and leaves the older one alone. Once that run has been
// tried and cannot move, it must not block the history for good: the second undo tries it again
// and then takes the run before it, and says so in the log.
TEST_F(JournalTest, RunWhoseFilesAreStuckDoesNotHoldBackTheRunBefore)
{
    WriteFile(L"older/x.xml", Xml("9"));
    const auto beforeOlder = Snapshot(PathOf(L"older/"));
    (void)Run(false, PathOf(L"older"));
    Put(L"a.xml", Xml("1"));
    (void)Run(false, Files());
    Put(L"a.xml", "another file took the old name");

    TUndoLog first; // tries the last run, which cannot move
    EXPECT_EQ(Undo(first).NotUndone, 1);
    EXPECT_NE(Snapshot(PathOf(L"older/")), beforeOlder);
    TUndoLog second; // tries it again, and then goes on to the run before
    const TUndoSummary summary = Undo(second);
    EXPECT_EQ(summary.Undone, 1);
    EXPECT_EQ(Snapshot(PathOf(L"older/")), beforeOlder);
    EXPECT_TRUE(std::any_of(second.Lines.begin(), second.Lines.end(), [](const std::wstring& line) {
        return line.starts_with(L"Si annulla anche l'esecuzione precedente");
    }));
}

// An empty file under the old name is normally in the way, like any other. Here the "undoing" mark
// in the journal shows that the move back had begun, so the empty file is taken for its
// reservation and removed.
TEST_F(JournalTest, KilledUndosReservationOfTheOldNameIsRemovedAndTheFileComesBack)
{
    Put(L"a.xml", Xml("1"));
    const auto before = Snapshot(Files());
    (void)Run(false, Files());
    // Killed between reserving the old name (an empty file, by the fallback move) and renaming over it.
    const std::wstring journal = JournalPaths(JournalFolder()).back();
    // The stream is a temporary and closes at the end of this statement, so the mark is in the
    // file before the undo reads it.
    std::ofstream(test::FsPath(journal), std::ios::app) << "\tundoing\t1\n";
    Put(L"a.xml", "");

    TUndoLog undo;
    EXPECT_EQ(Undo(undo).Undone, 1) << os::WideToUtf8(undo.Lines.front());
    EXPECT_EQ(Snapshot(Files()), before);
}

// Edits a real journal by hand and expects undo to leave the file where it is. A record counts
// only if the file is the one it describes and both of its names lie in the same folder; otherwise
// a damaged line could move files anywhere.
TEST_F(JournalTest, UndoMovesOnlyTheFileOfTheRecordAndOnlyWithinItsFolder)
{
    struct Case
    {
        const char* what;
        std::function<std::string(std::string line)> edit; // of the move's line, without its line break
        std::wstring why;
    };
    // Splits the line at its tabs, replaces one field and joins it again. Field 0 is the old path,
    // 4 and 5 are the first two numbers of the identity and 6 is the birth.
    const auto field = [](const std::string& line, std::size_t index, const std::string& value) {
        std::vector<std::string> fields;
        for (std::size_t start = 0;;) {
            const std::size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        fields[index] = value;
        std::string joined = fields[0];
        for (std::size_t i = 1; i < fields.size(); ++i)
            joined += "\t" + fields[i];
        return joined;
    };
    const std::wstring invalid = L"Non annullato: la riga del registro non \u00E8 valida.";
    const std::vector<Case> cases = {
        // A new file that took the inode number of the renamed one, with its size and time: its birth differs.
        {"another file's birth", [&](const std::string& l) { return field(l, 6, "12345"); },
         L"Non annullato: il file \u00E8 stato sostituito."},
        {"no identity", [&](const std::string& l) { return field(field(l, 4, "0"), 5, "0"); }, invalid},
        {"old name through ..",
         [&](const std::string& l) { return field(l, 0, test::Utf8(Files(L"../elsewhere.xml"))); }, invalid},
        {"old name in another folder",
         [&](const std::string& l) { return field(l, 0, test::Utf8(PathOf(L"other/a.xml"))); }, invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(L"a.xml", Xml("1"));
        MakeDir(L"other");
        (void)Run(false, Files());
        const std::wstring journal = JournalPaths(JournalFolder()).back();
        std::string text = test::ReadBytes(journal);
        // The header is the first line, so the first move starts after the first line break. The
        // rest, from the move's own line break on, is kept as it is, with the "moved" line in it.
        const std::size_t start = text.find('\n') + 1;
        const std::size_t end = text.find('\n', start);
        text = text.substr(0, start) + c.edit(text.substr(start, end - start)) + text.substr(end);
        std::ofstream(test::FsPath(journal), std::ios::binary | std::ios::trunc) << text;
        // Lists the parent folder as well, since the old name through ".." would put the file
        // there.
        const std::wstring after = ListNames(L"files") + L"/" + ListNames(L"other") + L"/" + ListNames();

        TUndoLog undo;
        EXPECT_EQ(Undo(undo).NotUndone, 1);
        EXPECT_EQ(undo.Lines.front(), L"1) \"" + Renamed(L"1") + L"\" " + c.why);
        EXPECT_EQ(ListNames(L"files") + L"/" + ListNames(L"other") + L"/" + ListNames(), after) << "nothing moved";
        TearDown();
        SetUp();
    }
}

// Neither an oversized journal nor an unusable one may make undo pass over the last run without a
// word and take the older one. The unreadable journal is reported by name before the undo's own
// lines.
TEST_F(JournalTest, EveryJournalIsTakenOrNamedWhateverItsSizeOrName)
{
    // An older run, then a journal of the last run made larger than any limit by lines undo skips.
    WriteFile(L"older/x.xml", Xml("9"));
    const auto beforeOlder = Snapshot(PathOf(L"older/"));
    (void)Run(false, PathOf(L"older"));
    Put(L"a.xml", Xml("1"));
    const auto before = Snapshot(Files());
    (void)Run(false, Files());
    const std::wstring journal = JournalPaths(JournalFolder()).back();
    {
        // 1200 lines of 60007 bytes make about 72 million, above the 64 MiB checked below. The
        // block closes the stream, so the size is final when it is measured.
        std::ofstream out(test::FsPath(journal), std::ios::binary | std::ios::app);
        const std::string damage = "\tnota\t" + std::string(60000, 'x') + "\n";
        for (int i = 0; i < 1200; ++i)
            out << damage;
    }
    ASSERT_GT(std::filesystem::file_size(test::FsPath(journal)), std::uintmax_t{64} << 20);
    // A journal that cannot be read, and a hand-made one named past every other: named, never taken.
    WriteFile(L"state/rivanome/20261231T000000000Z-0.txt", "non un registro");
    WriteFile(L"state/rivanome/99999999T999999999Z-9.txt", "Rivanome\t\t\t\n");

    TUndoLog undo;
    EXPECT_EQ(Undo(undo).Undone, 1);
    EXPECT_EQ(undo.Lines.front(),
              L"Il registro \"20261231T000000000Z-0.txt\" non si pu\u00F2 usare: non \u00E8 un registro di Rivanome.");
    EXPECT_EQ(Snapshot(Files()), before);
    EXPECT_NE(Snapshot(PathOf(L"older/")), beforeOlder) << "the last run first, the older one after";
    TUndoLog next;
    EXPECT_EQ(Undo(next).Undone, 1);
    EXPECT_EQ(Snapshot(PathOf(L"older/")), beforeOlder);
}

} // namespace
} // namespace rivanome
