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
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace rivanome
{
namespace
{

const auto Xml = test::NumberedInvoiceXml;

std::wstring Renamed(const std::wstring& numero, const std::wstring& suffix = L"")
{
    return test::NumberedInvoiceName(numero, L"01234567890 ACME" + suffix);
}

class TLogEvents final : public TRunEvents
{
public:
    std::wstring InputText() override { return Input; }
    bool SubFolders() override { return Sub; }
    bool Supplier() override { return true; }
    bool StopRequested() override { return false; }
    void RunStarted() override {}
    void Log(std::wstring_view line) override { Lines.emplace_back(line); }
    void InputRejected() override {}
    void FileDone(int, std::wstring_view, TRenameOutcome) override {}
    void Yield() override {}
    void RunFinished(const TRunSummary&) override {}

    std::wstring Input;
    bool Sub = false;
    std::vector<std::wstring> Lines;
};

class TUndoLog final : public TUndoEvents
{
public:
    bool StopRequested() override { return StopAfter >= 0 && static_cast<int>(Lines.size()) >= StopAfter; }
    void Log(std::wstring_view line) override { Lines.emplace_back(line); }
    void Yield() override {}

    int StopAfter = -1;
    std::vector<std::wstring> Lines;
};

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

class JournalTest : public test::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        fState = vyx::IncludeTrailingDelimiter(MakeDir(L"state"));
        test::SetEnvVar(L"XDG_STATE_HOME", fState);
        test::SetEnvVar(L"LOCALAPPDATA", fState);
        fFiles = vyx::IncludeTrailingDelimiter(MakeDir(L"files"));
    }
    void TearDown() override
    {
        test::UnsetEnvVar(L"XDG_STATE_HOME");
        test::UnsetEnvVar(L"LOCALAPPDATA");
        TempDirTest::TearDown();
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
        (void)(preview ? PreviewRun(events) : RenameRun(events));
        return events.Lines;
    }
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
};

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
        EXPECT_FALSE(std::filesystem::exists(test::FsPath(JournalFolder())));
        std::vector<std::wstring> run = Run(false, Files(c.input), c.sub);
        if (!run.empty() && run.back().starts_with(L"Modificati ")) {
            ASSERT_FALSE(preview.empty());
            EXPECT_EQ(preview.back(),
                      L"Anteprima: " + run.back().substr(11, run.back().size() - 11 - 7) + L" files da rinominare.");
            preview.pop_back();
            run.pop_back();
        }
        EXPECT_EQ(preview, run);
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

    const std::vector<std::wstring> journals = ListJournals(JournalFolder());
    ASSERT_EQ(journals.size(), 1u);
    const std::string text = test::ReadBytes(journals[0]);
    EXPECT_TRUE(text.starts_with("Rivanome\t")) << text;
    EXPECT_NE(text.find("\t" + test::Utf8(Files(L"*.*")) + "\t\n"), std::string::npos) << text;

    TJournal journal;
    std::error_code ec;
    ASSERT_TRUE(ReadJournal(journals[0], journal, ec)) << ec.message();
    EXPECT_EQ(journal.Header.Input, Files(L"*.*"));
    EXPECT_EQ(journal.Header.Options, L"");
    ASSERT_EQ(journal.Entries.size(), 2u);
    EXPECT_EQ(journal.Entries[0].OldPath, Files(L"a.xml"));
    EXPECT_EQ(journal.Entries[0].NewPath, Files(Renamed(L"1")));
    EXPECT_EQ(journal.Entries[1].OldPath, Files(L"c.xml"));
    os::TFileStamp stamp;
    ASSERT_TRUE(os::GetFileStamp(Files(Renamed(L"2")), stamp));
    EXPECT_EQ(journal.Entries[1].Stamp, stamp);
    EXPECT_EQ(journal.Entries[1].Stamp.Size, Xml("2").size());
    EXPECT_FALSE(journal.Complete);

    // A run that renames nothing leaves no journal.
    (void)Run(false, Files(L"*.*"));
    EXPECT_EQ(ListJournals(JournalFolder()).size(), 1u);
}

TEST_F(JournalTest, JournalThatCannotBeWrittenIsTracedOnceAndTheRunGoesOn)
{
    WriteFile(L"state/rivanome", "a file where the folder should be");
    Put(L"a.xml", Xml("1"));
    Put(L"b.xml", Xml("2"));
    fTrace.Lines.clear();
    EXPECT_EQ(Run(false, Files()).back(), L"Modificati 2 files.");
    int journalTraces = 0;
    for (const auto& line : fTrace.Lines)
        journalTraces += line.starts_with(L"journal ") ? 1 : 0;
    EXPECT_EQ(journalTraces, 1);
}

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
    const std::vector<std::wstring> journals = ListJournals(JournalFolder());
    ASSERT_EQ(journals.size(), kJournalsKept);
    EXPECT_EQ(vyx::NamePart(journals.front()), L"20000100-000001-000.txt");
    EXPECT_TRUE(journals.back() > journals[journals.size() - 2]);
    EXPECT_TRUE(std::filesystem::exists(test::FsPath(JournalFolder() + L"/appunti.txt")));
}

TEST(JournalFieldTest, EscapesRoundTrip)
{
    const std::vector<std::wstring> texts = {L"/plain/path.xml",
                                             L"tab\there",
                                             L"line\nbreak\r",
                                             L"100%",
                                             L"%41 stays",
                                             std::wstring(L"raw\xDCE9"
                                                          L"byte"),
                                             L"\u00E8 accented"};
    for (const std::wstring& text : texts) {
        const std::wstring escaped = EscapeJournalField(text);
        EXPECT_EQ(escaped.find_first_of(L"\t\n\r"), std::wstring::npos);
        EXPECT_TRUE(os::IsValidUtf8(os::WideToUtf8(escaped)));
        EXPECT_EQ(UnescapeJournalField(escaped), text);
    }
}

TEST_F(JournalTest, UndoRestoresNamesAndContentsAndIsNotRepeated)
{
    MakeCollisionFolder();
    Put(L"sub/a.xml", Xml("12"));
    const auto before = Snapshot(Files());
    (void)Run(false, Files(L"*.*"), true);
    ASSERT_NE(Snapshot(Files()), before);

    TUndoLog undo;
    const TUndoSummary summary = UndoRun(L"", undo);
    EXPECT_EQ(summary.Undone, 4);
    EXPECT_EQ(summary.NotUndone, 0);
    EXPECT_EQ(Snapshot(Files()), before);
    ASSERT_EQ(undo.Lines.size(), 5u);
    // Newest first: the last rename of the run (in the subfolder) is the first taken back.
    EXPECT_EQ(undo.Lines[0], L"1) \"" + Renamed(L"12") + L"\"  ->  \"a.xml\"");
    EXPECT_EQ(undo.Lines[3], L"4) \"" + Renamed(L"12", L"_001") + L"\"  ->  \"a.xml\"");
    EXPECT_EQ(undo.Lines.back(), L"Annullati 4 files.");

    TUndoLog again;
    EXPECT_TRUE(UndoRun(L"", again).NoJournal);
    EXPECT_EQ(again.Lines, std::vector<std::wstring>{L"Nessuna esecuzione da annullare."});
    TUndoLog named;
    EXPECT_TRUE(UndoRun(ListJournals(JournalFolder()).front(), named).AlreadyUndone);
    EXPECT_EQ(Snapshot(Files()), before);
}

TEST_F(JournalTest, UndoLeavesFilesItCannotVouchFor)
{
    Put(L"a.xml", Xml("1"));
    Put(L"b.xml", Xml("2"));
    Put(L"c.xml", Xml("3"));
    Put(L"d.xml", Xml("4"));
    (void)Run(false, Files());
    WriteFile(L"files/" + Renamed(L"1"), Xml("1") + "modificato");
    Put(L"b.xml", "un altro file");
    std::filesystem::remove(test::FsPath(Files(Renamed(L"3"))));

    TUndoLog undo;
    const TUndoSummary summary = UndoRun(L"", undo);
    EXPECT_EQ(undo.Lines, (std::vector<std::wstring>{
                              L"1) \"" + Renamed(L"4") + L"\"  ->  \"d.xml\"",
                              L"2) \"" + Renamed(L"3") + L"\" Non annullato: file non trovato.",
                              L"3) \"" + Renamed(L"2") + L"\" Non annullato: il nome originale \u00E8 occupato.",
                              L"4) \"" + Renamed(L"1") + L"\" Non annullato: il file \u00E8 stato modificato.",
                              L"Annullati 1 files.",
                          }));
    EXPECT_EQ(summary.NotUndone, 3);
    EXPECT_EQ(ListNames(L"files"), Renamed(L"1") + L"|" + Renamed(L"2") + L"|b.xml|d.xml") << "nothing replaced";
    EXPECT_EQ(test::ReadBytes(Files(L"b.xml")), "un altro file");
}

TEST_F(JournalTest, StoppedUndoResumesWithTheRest)
{
    Put(L"a.xml", Xml("1"));
    Put(L"b.xml", Xml("2"));
    Put(L"c.xml", Xml("3"));
    const auto before = Snapshot(Files());
    (void)Run(false, Files());

    TUndoLog first;
    first.StopAfter = 1;
    const TUndoSummary stopped = UndoRun(L"", first);
    EXPECT_TRUE(stopped.Stopped);
    EXPECT_EQ(first.Lines,
              (std::vector<std::wstring>{L"1) \"" + Renamed(L"3") + L"\"  ->  \"c.xml\"", L"Annullati 1 files."}));

    TUndoLog rest;
    EXPECT_EQ(UndoRun(L"", rest).Undone, 2);
    EXPECT_EQ(rest.Lines,
              (std::vector<std::wstring>{L"1) \"" + Renamed(L"2") + L"\"  ->  \"b.xml\"",
                                         L"2) \"" + Renamed(L"1") + L"\"  ->  \"a.xml\"", L"Annullati 2 files."}));
    EXPECT_EQ(Snapshot(Files()), before);
}

TEST_F(JournalTest, LinesCutByAKilledWriterAreLeftOut)
{
    // A writer killed while it stored a line leaves that line without its end, then the NULs of space it had
    // reserved; undo's marks may follow.
    const std::string text = std::string("Rivanome\t2026-12-17 08:00:00\tin\t\n/a\t/b\t5\t7\n/c\t/d\t5\t1") +
                             std::string(300, '\0') + "\tundone\t1\n";
    const std::wstring path = WriteFile(L"j.txt", text);
    TJournal journal;
    std::error_code ec;
    ASSERT_TRUE(ReadJournal(path, journal, ec)) << ec.message();
    ASSERT_EQ(journal.Entries.size(), 1u);
    EXPECT_EQ(journal.Entries[0].NewPath, L"/b");
    EXPECT_EQ(journal.Entries[0].Stamp, (os::TFileStamp{5, 7, {}}));
    EXPECT_EQ(journal.Undone, std::vector<bool>{true});
}

#ifndef _WIN32
TEST_F(JournalTest, RunKilledMidwayLeavesAJournalThatUndoes)
{
    Put(L"a.xml", Xml("1"));
    Put(L"b.xml", Xml("2"));
    Put(L"c.xml", Xml("3"));
    const auto before = Snapshot(Files());

    class TDiesAfterTwo final : public TRunEvents
    {
    public:
        explicit TDiesAfterTwo(std::wstring input) : fInput(std::move(input)) {}
        std::wstring InputText() override { return fInput; }
        bool SubFolders() override { return false; }
        bool Supplier() override { return true; }
        bool StopRequested() override { return false; }
        void RunStarted() override {}
        void Log(std::wstring_view) override {}
        void InputRejected() override {}
        void FileDone(int n, std::wstring_view, TRenameOutcome) override
        {
            // Killed for real: no destructor, no sync, and no exit handler (ThreadSanitizer's would report
            // the journal's cleaner thread, still running, as leaked).
            if (n == 2)
                ::kill(::getpid(), SIGKILL);
        }
        void Yield() override {}
        void RunFinished(const TRunSummary&) override {}

    private:
        std::wstring fInput;
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TDiesAfterTwo events(Files());
        (void)RenameRun(events);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(ListNames(L"files"), Renamed(L"1") + L"|" + Renamed(L"2") + L"|c.xml");

    TUndoLog undo;
    EXPECT_EQ(UndoRun(L"", undo).Undone, 2);
    EXPECT_EQ(Snapshot(Files()), before);
    TUndoLog again;
    EXPECT_TRUE(UndoRun(L"", again).NoJournal);
}
#endif

} // namespace
} // namespace rivanome
