#include "Invoices.h"
#include "TempDirTest.h"
#include "TraceCapture.h"
#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Files.h"
#include "os/Text.h"
#include "renaming/FileOps.h"
#include "renaming/Journal.h"
#include "renaming/KnownNames.h"
#include "renaming/ReadAhead.h"
#include "renaming/RenameRun.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace rivanome
{
namespace
{

std::wstring Named(const std::wstring& numero, const std::wstring& suffix = L"")
{
    const std::wstring name = test::NumberedInvoiceName(numero);
    return name.substr(0, name.size() - 4) + suffix + L".xml";
}

std::wstring Numbered(const wchar_t* stem, int n)
{
    std::wstring digits = std::to_wstring(n);
    digits.insert(0, 3 - std::min<std::size_t>(3, digits.size()), L'0');
    return stem + digits + L".xml";
}

// The OS operations, counting the files held open at once, with a read error for one name and a hook after
// each probe (which runs on the read-ahead's threads).
class TWatchedFileOps final : public TFileOps
{
public:
    std::wstring FailReadOf; // a name whose reads fail
    std::function<void(std::wstring_view path)> AfterProbe;
    std::function<void(std::wstring_view from, std::wstring_view to)> AfterUnconfirmedMove;
    std::atomic<int> MaxOpen{0};
    std::atomic<int> HeadReads{0}; // reads from a file's start: one per read of its values

    bool ProbeForWrite(std::wstring_view path, std::unique_ptr<TOpenFile>& readable) override
    {
        std::unique_ptr<TOpenFile> file;
        const bool writable = fOs.ProbeForWrite(path, file);
        if (file)
            readable = std::make_unique<TWatchedFile>(std::move(file), *this, vyx::NamePart(path) == FailReadOf);
        if (AfterProbe)
            AfterProbe(path);
        return writable;
    }
    std::unique_ptr<TOpenFile> OpenForRead(std::wstring_view path, std::error_code& ec) override
    {
        auto file = fOs.OpenForRead(path, ec);
        return file ? std::make_unique<TWatchedFile>(std::move(file), *this, false) : nullptr;
    }
    bool EntryExists(std::wstring_view path) override { return fOs.EntryExists(path); }
    bool MoveNoReplace(TOpenFile& file, std::wstring_view from, std::wstring_view to, std::error_code& ec) override
    {
        return fOs.MoveNoReplace(static_cast<TWatchedFile&>(file).Inner(), from, to, ec);
    }
    bool MoveUnconfirmed(TOpenFile& file, std::wstring_view from, std::wstring_view to, std::error_code& ec) override
    {
        const bool moved = fOs.MoveUnconfirmed(static_cast<TWatchedFile&>(file).Inner(), from, to, ec);
        if (moved && AfterUnconfirmedMove)
            AfterUnconfirmedMove(from, to);
        return moved;
    }
    bool ConfirmMove(TOpenFile& file, std::wstring_view from, std::wstring_view to, std::error_code& ec) override
    {
        return fOs.ConfirmMove(static_cast<TWatchedFile&>(file).Inner(), from, to, ec);
    }
    std::size_t MaxNameBytes(std::wstring_view folder) override { return fOs.MaxNameBytes(folder); }
    bool GetFileStamp(std::wstring_view path, os::TFileStamp& stamp) override { return fOs.GetFileStamp(path, stamp); }

private:
    class TWatchedFile final : public TOpenFile
    {
    public:
        TWatchedFile(std::unique_ptr<TOpenFile> inner, TWatchedFileOps& ops, bool failReads)
            : fInner(std::move(inner)), fOps(ops), fFailReads(failReads)
        {
            const int open = ++fOps.fOpen;
            int max = fOps.MaxOpen.load();
            while (open > max && !fOps.MaxOpen.compare_exchange_weak(max, open)) {
            }
        }
        ~TWatchedFile() override { --fOps.fOpen; }
        TWatchedFile(const TWatchedFile&) = delete;
        TWatchedFile& operator=(const TWatchedFile&) = delete;

        std::ptrdiff_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size, std::error_code& ec) override
        {
            if (fFailReads) {
                ec = std::make_error_code(std::errc::io_error);
                return -1;
            }
            if (offset == 0)
                ++fOps.HeadReads;
            return fInner->ReadAt(offset, buffer, size, ec);
        }
        bool OpenedStamp(os::TFileStamp& stamp) const override { return fInner->OpenedStamp(stamp); }
        void CheckNameAhead(std::wstring_view path) override { fInner->CheckNameAhead(path); }
        TOpenFile& Inner() { return *fInner; }

    private:
        std::unique_ptr<TOpenFile> fInner;
        TWatchedFileOps& fOps;
        bool fFailReads;
    };

    TOsFileOps fOs;
    std::atomic<int> fOpen{0};
};

// The run's log and outcome; the test scripts the user: a stop, a switch of the naming option, an event that
// throws.
class TScriptedEvents final : public TRunEvents
{
public:
    explicit TScriptedEvents(std::wstring input, bool sub = false) : fInput(std::move(input)), fSub(sub) {}

    std::wstring InputText() override { return fInput; }
    bool SubFolders() override { return fSub; }
    bool Supplier() override { return fSupplier; }
    bool StopRequested() override { return fStop; }
    void RunStarted() override {}
    void Log(std::wstring_view line) override
    {
        Lines.emplace_back(line);
        if (static_cast<int>(Lines.size()) == ThrowAtLine)
            throw std::runtime_error("uscita standard chiusa");
    }
    void InputRejected() override {}
    void FileDone(int /*n*/, std::wstring_view /*path*/, TRenameOutcome /*outcome*/) override {}
    void Yield() override
    {
        ++fYields;
        if (fYields == StopAtYield)
            fStop = true;
        if (fYields == CustomerFromYield)
            fSupplier = false;
        if (fYields == SupplierFromYield)
            fSupplier = true;
        if (OnYield)
            OnYield(fYields);
    }
    void RunFinished(const TRunSummary& summary) override { Finished = summary; }

    int StopAtYield = 0;
    int CustomerFromYield = 0;
    int SupplierFromYield = 0;
    int ThrowAtLine = 0;
    std::function<void(int yields)> OnYield;
    std::vector<std::wstring> Lines;
    TRunSummary Finished;

private:
    std::wstring fInput;
    bool fSub;
    bool fSupplier = true;
    bool fStop = false;
    int fYields = 0;
};

std::string Bytes(const std::filesystem::path& path)
{
    return test::ReadBytes(path.wstring());
}

class ReadAheadTest : public test::TempDirTest
{
protected:
    std::vector<std::string> Contents(const std::wstring& relative) const
    {
        return test::FolderContents(PathOf(relative));
    }
    // Each named file of the folder can be opened for writing with no sharing: nothing of the run holds it.
    void ExpectNoneHeld(const std::wstring& folder, const std::vector<std::wstring>& names) const
    {
        for (const std::wstring& name : names) {
            EXPECT_TRUE(os::CanOpenForWrite(PathOf(folder + L"/" + name))) << "still held: " << os::WideToUtf8(name);
        }
    }

    test::TTraceCapture fTrace;
};

struct TFolderCase
{
    const char* what;
    std::vector<std::pair<std::wstring, std::string>> files; // "/" in names; empty bytes: a read-only invoice
    bool sub = false;
    int customerFromYield = 0;
    int supplierFromYield = 0;
};

// A folder of invoices that all want one name: more of them than the read-ahead holds, some suffixes taken.
std::vector<std::pair<std::wstring, std::string>> CollidingFolder(const wchar_t* stem, int count)
{
    std::vector<std::pair<std::wstring, std::string>> files = {
        {Named(L"7"), "altro"}, {Named(L"7", L"_001"), "altro"}, {Named(L"7", L"_003"), "altro"}};
    for (int i = 1; i <= count; ++i)
        files.emplace_back(Numbered(stem, i), test::NumberedInvoiceXml(i % 10 == 0 ? "8" : "7"));
    return files;
}

TEST_F(ReadAheadTest, LogAndFilesAreThoseOfTheSequentialRun)
{
    std::vector<TFolderCase> cases = {
        {"colliding names, more files than the read-ahead holds", CollidingFolder(L"c", 3 * kReadAheadFiles)},
        {"not invoices, read-only, already renamed, a folder on a target",
         {{L"a.xml", test::NumberedInvoiceXml("1")},
          {L"b.txt", "nessuna fattura"},
          {L"c.xml", ""},
          {Named(L"4"), test::NumberedInvoiceXml("4")},
          {Named(L"5") + L"/x.txt", "cartella"},
          {L"d.xml", test::NumberedInvoiceXml("5")},
          {L"e.xml", test::NumberedInvoiceXml("1")}}},
        {"subfolders", CollidingFolder(L"sub/s", 40), true},
        {"the naming option switched during the run", CollidingFolder(L"n", 60), false, 5, 45},
    };
    TFolderCase samples{"the real samples", {}};
    for (const auto& entry : std::filesystem::directory_iterator(test::FsPath(RIVANOME_TEST_DATA_DIR))) {
        if (entry.is_regular_file())
            samples.files.emplace_back(entry.path().filename().wstring(), Bytes(entry.path()));
    }
    cases.push_back(samples);

    int row = 0;
    for (const TFolderCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring one = L"sequential" + std::to_wstring(row);
        const std::wstring ahead = L"ahead" + std::to_wstring(row++);
        for (const std::wstring& folder : {one, ahead}) {
            for (const auto& [name, bytes] : c.files) {
                const std::wstring path = WriteFile(folder + L"/" + name, bytes.empty() ? "sola lettura" : bytes);
                if (bytes.empty())
                    SetReadOnly(path, true);
            }
        }
        std::vector<std::vector<std::wstring>> logs;
        for (const std::wstring& folder : {one, ahead}) {
            TWatchedFileOps osOps;
            TKnownNamesFileOps known(osOps);
            TScriptedEvents run(PathOf(folder), c.sub);
            run.CustomerFromYield = c.customerFromYield;
            run.SupplierFromYield = c.supplierFromYield;
            (void)RenameRun(run, known, folder == one ? 0 : kReadAheadFiles);
            logs.push_back(run.Lines);
            EXPECT_LE(osOps.MaxOpen.load(), folder == one ? 1 : static_cast<int>(2 * kReadAheadFiles));
        }
        EXPECT_EQ(logs[1], logs[0]);
        EXPECT_GT(logs[0].size(), 3u);
        EXPECT_EQ(Contents(ahead), Contents(one));
    }
}

// Every way a run ends early ends it at the same file as the sequential run, and leaves each file not handled
// by then where it was and no longer held.
TEST_F(ReadAheadTest, EarlyEndsLeaveTheFilesNotHandledUntouched)
{
    struct Case
    {
        const char* what;
        int stopAtYield;
        int throwAtLine;
        const wchar_t* failReadOf;
        bool aborted;
    };
    constexpr int kFiles = 50;
    const Case cases[] = {
        {"a stop after the third file", 3, 0, L"", false},
        {"a read error of the fifth file", 0, 0, L"f005.xml", true},
        {"the second log line throws", 0, 2, L"", true},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring one = L"sequential" + std::to_wstring(row);
        const std::wstring ahead = L"ahead" + std::to_wstring(row++);
        std::vector<std::wstring> names;
        for (int i = 1; i <= kFiles; ++i)
            names.push_back(Numbered(L"f", i));
        for (const std::wstring& folder : {one, ahead}) {
            for (int i = 1; i <= kFiles; ++i) {
                WriteFile(folder + L"/" + names[static_cast<std::size_t>(i - 1)],
                          test::NumberedInvoiceXml(std::to_string(i)));
            }
        }
        std::vector<TScriptedEvents> runs;
        runs.reserve(2);
        for (const std::wstring& folder : {one, ahead}) {
            TWatchedFileOps ops;
            ops.FailReadOf = c.failReadOf;
            TScriptedEvents& run = runs.emplace_back(PathOf(folder));
            run.StopAtYield = c.stopAtYield;
            run.ThrowAtLine = c.throwAtLine;
            bool threw = false;
            try {
                (void)RenameRun(run, ops, folder == one ? 0 : kReadAheadFiles);
            } catch (const std::exception&) {
                threw = true;
            }
            EXPECT_EQ(threw, c.aborted);
            EXPECT_EQ(run.Finished.Aborted, c.aborted);
            EXPECT_EQ(run.Finished.Stopped, c.stopAtYield != 0);
        }
        EXPECT_EQ(runs[1].Lines, runs[0].Lines);
        EXPECT_EQ(Contents(ahead), Contents(one));
        const std::size_t handled = static_cast<std::size_t>(runs[1].Finished.Renamed);
        ASSERT_LT(handled, names.size());
        ExpectNoneHeld(
            ahead, std::vector<std::wstring>(names.begin() + static_cast<std::ptrdiff_t>(handled) + 1, names.end()));
    }
}

// Another program moves a file read ahead before its turn: the run finds the name no longer holds the file it
// read, moves nothing there and says so.
TEST_F(ReadAheadTest, FileChangedAfterItsReadIsNotMoved)
{
    struct Case
    {
        const char* what;
        bool putAnotherFile;
        int swapAtYield;
    };
    // The second yield comes while the file before c.xml is handled, just before its move: the check of c.xml
    // made ahead during that move must come after it.
    const Case cases[] = {{"swapped for another file under its name", true, 1},
                          {"moved away", false, 1},
                          {"swapped just before the move of the file before", true, 2}};
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring folder = L"f" + std::to_wstring(row++);
        WriteFile(folder + L"/a.xml", test::NumberedInvoiceXml("1"));
        WriteFile(folder + L"/b.xml", test::NumberedInvoiceXml("2"));
        WriteFile(folder + L"/c.xml", test::NumberedInvoiceXml("3"));
        const std::wstring c3 = PathOf(test::NativePath(folder + L"/c.xml"));

        TWatchedFileOps ops;
        std::mutex mutex;
        std::condition_variable probed;
        bool cProbed = false;
        ops.AfterProbe = [&](std::wstring_view path) {
            if (vyx::NamePart(path) == L"c.xml") {
                const std::lock_guard lock(mutex);
                cProbed = true;
                probed.notify_all();
            }
        };
        TScriptedEvents run(PathOf(folder));
        // While the run yields after its first file, c.xml has been read ahead; then the other program acts.
        run.OnYield = [&](int yields) {
            if (yields != c.swapAtYield)
                return;
            std::unique_lock lock(mutex);
            ASSERT_TRUE(probed.wait_for(lock, std::chrono::seconds(30), [&] { return cProbed; }));
            std::filesystem::rename(test::FsPath(c3), test::FsPath(PathOf(folder + L"/altrove.bin")));
            if (c.putAnotherFile)
                WriteFile(folder + L"/c.xml", test::NumberedInvoiceXml("9"));
        };
        const TRunSummary summary = RenameRun(run, ops);

        EXPECT_EQ(run.Lines, (std::vector<std::wstring>{
                                 L"1) \"a.xml\"  ->  \"" + Named(L"1") + L"\"",
                                 L"2) \"b.xml\"  ->  \"" + Named(L"2") + L"\"",
                                 L"3) \"c.xml\" Cambio nome non riuscito.",
                                 L"Modificati 2 files.",
                             }));
        EXPECT_EQ(summary.Failed, 1);
        EXPECT_EQ(test::ReadBytes(PathOf(folder + L"/altrove.bin")), test::NumberedInvoiceXml("3"));
        EXPECT_EQ(test::ReadBytes(c3), c.putAnotherFile ? test::NumberedInvoiceXml("9") : "");
        EXPECT_FALSE(os::EntryExists(PathOf(folder + L"/" + Named(L"3"))));
    }
}

// On a share a moved file's new name is looked at while the next file moves. Another program's file put there
// meanwhile goes back to the old name, the line and the journal say the move failed, and the run goes on.
TEST_F(ReadAheadTest, FileReplacedAtItsNewNameWhileTheNextMovesGoesBack)
{
#ifdef _WIN32
    GTEST_SKIP() << "moves go through the file's handle: none moves another file";
#endif
    std::vector<std::wstring> names;
    for (int i = 1; i <= 8; ++i) {
        names.push_back(Numbered(L"f", i));
        WriteFile(L"in/" + names.back(), test::NumberedInvoiceXml(std::to_string(i)));
    }
    TScriptedEvents run(PathOf(L"in"));
    TWatchedFileOps ops;
    // Opens that wait start the read-ahead from the fourth file.
    ops.AfterProbe = [](std::wstring_view) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    std::size_t linesAtSixthMove = 0;
    ops.AfterUnconfirmedMove = [&](std::wstring_view from, std::wstring_view to) {
        if (vyx::NameView(from) != names[5])
            return;
        linesAtSixthMove = run.Lines.size();
        std::filesystem::rename(test::FsPath(std::wstring(to)), test::FsPath(PathOf(L"stolen.xml")));
        WriteFile(L"in/" + std::wstring(vyx::NameView(to)), "altro");
    };
    TJournalPlace place;
    place.Folder = PathOf(L"journals");
    (void)RenameRun(run, ops, place);

    EXPECT_EQ(linesAtSixthMove, 4u) << "the sixth file moves before the fifth is logged";
    ASSERT_EQ(run.Lines.size(), 9u);
    for (std::size_t i = 0; i < 8; ++i) {
        const bool failed = run.Lines[i].ends_with(L"Cambio nome non riuscito.");
        EXPECT_EQ(failed, i == 5) << os::WideToUtf8(run.Lines[i]);
    }
    EXPECT_EQ(run.Lines.back(), L"Modificati 7 files.");
    EXPECT_EQ(test::ReadBytes(PathOf(L"in/" + names[5])), "altro");
    EXPECT_EQ(test::ReadBytes(PathOf(L"stolen.xml")), test::NumberedInvoiceXml("6"));

    const std::vector<TJournalListing> journals = ListJournals(place.Folder);
    ASSERT_EQ(journals.size(), 1u);
    TJournal journal;
    std::error_code ec;
    ASSERT_TRUE(ReadJournal(journals[0].Path, journal, ec)) << ec.message();
    ASSERT_EQ(journal.Entries.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(journal.Entries[i].Move, i == 5 ? TMoveState::Failed : TMoveState::Moved) << i;
}

// Threads read ahead only once the opens are seen to wait: from the third such open in a row, and for the
// party the run names after, each file read once.
TEST_F(ReadAheadTest, ThreadsStartOnceOpensWait)
{
    std::vector<std::wstring> files;
    for (int i = 1; i <= 12; ++i)
        files.push_back(WriteFile(Numbered(L"w", i), test::NumberedInvoiceXml(std::to_string(i))));
    vyx::TFileList list;
    for (const std::wstring& file : files)
        list.Add(file);
    for (const bool supplier : {true, false}) {
        SCOPED_TRACE(supplier);
        TWatchedFileOps ops;
        ops.AfterProbe = [](std::wstring_view) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
        TReadAhead ahead(list, ops, 4, 2, TReadAheadStart::WhenOpensWait);
        std::vector<bool> reading;
        for (std::size_t i = 0; i < files.size(); ++i) {
            TPreparedFile prepared = ahead.Take(supplier);
            EXPECT_EQ(prepared.SourcePath, files[i]);
            reading.push_back(ahead.ReadingAhead());
            ahead.Release(std::move(prepared.File));
        }
        EXPECT_EQ(std::count(reading.begin(), reading.end(), false), 2);
        EXPECT_TRUE(reading[2]);
        EXPECT_GT(ops.MaxOpen.load(), 1);
        EXPECT_EQ(ops.HeadReads.load(), static_cast<int>(files.size()));
    }
}

// A check made ahead serves one move of the file from that name; a failed one is made again at the move.
TEST_F(ReadAheadTest, CheckAheadServesOneMoveAndFailedChecksAreMadeAgain)
{
    TOsFileOps ops;
    const std::wstring a = WriteFile(L"a.xml", "A");
    std::unique_ptr<TOpenFile> file;
    ASSERT_TRUE(ops.ProbeForWrite(a, file));
    ASSERT_TRUE(file);
    std::error_code ec;

    // Passed, then spent on a move that found its target taken: the next try checks again and sees the swap.
    WriteFile(L"taken.xml", "T");
    file->CheckNameAhead(a);
    EXPECT_FALSE(ops.MoveNoReplace(*file, a, PathOf(L"taken.xml"), ec));
    EXPECT_EQ(ec, std::errc::file_exists);
    std::filesystem::rename(test::FsPath(a), test::FsPath(PathOf(L"moved.xml")));
    WriteFile(L"a.xml", "B");
    EXPECT_FALSE(ops.MoveNoReplace(*file, a, PathOf(L"b.xml"), ec));
    EXPECT_EQ(ec, os::FileSwappedError());

    // Failed while another file held the name; the file back under it before the move: the move checks again.
    file->CheckNameAhead(a);
    std::filesystem::rename(test::FsPath(a), test::FsPath(PathOf(L"other.xml")));
    std::filesystem::rename(test::FsPath(PathOf(L"moved.xml")), test::FsPath(a));
    EXPECT_TRUE(ops.MoveNoReplace(*file, a, PathOf(L"c.xml"), ec)) << ec.message();
    file.reset(); // Windows shares a held file for deletion only: let go before reading it
    EXPECT_EQ(test::ReadBytes(PathOf(L"c.xml")), "A");
    EXPECT_EQ(test::ReadBytes(PathOf(L"other.xml")), "B");
}

} // namespace
} // namespace rivanome
