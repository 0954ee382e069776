/*
 * Runs RenameOneFile over real files in a temporary folder, with faults injected between it and
 * the operating system. The fixture's Rename hands it TFaultyFileOps, which forwards to the real
 * operations and wraps the files it opens, so a test can shorten or fail reads, refuse the open or
 * the move, or act just before the move. Results come back as the returned outcome, the log lines,
 * the trace lines and a count of yields, and tests also compare the names or bytes left in the
 * folder. Faults have to be set in Ops before Rename is called, and they stay in force until
 * cleared or replaced.
 */
#include "Invoices.h"
#include "TempDirTest.h"
#include "TraceCapture.h"
#include "os/Files.h"
#include "os/Text.h"
#include "renaming/FileOps.h"
#include "renaming/InvoiceReader.h"
#include "renaming/RenameOneFile.h"
#include "renaming/TargetName.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace rivanome
{
namespace
{

// The default supplier loses its dots in a file name, so Invoice("12") leads to "TD01 2019-08-22
// 12  01234567890 ACME SRL". The supplier has to be given as XML text: a test that wants an
// ampersand passes it already escaped.
std::string Invoice(const std::string& numero, const std::string& supplier = "ACME S.R.L.")
{
    test::TInvoice invoice;
    invoice.Numero = numero;
    invoice.SupplierName = supplier;
    return test::InvoiceXml(invoice);
}

// The OS operations with faults injected where a test asks for them.
class TFaultyFileOps final : public TFileOps
{
public:
    // Each read returns at most this many bytes (0: as many as asked).
    std::size_t ReadChunk = 0;
    // While set, each read through a wrapped file returns -1 with this error and the real file is
    // not touched.
    std::error_code ReadError;
    bool WriteOnly = false; // the probe passes, but its handle cannot read
    // Affects OpenForRead alone. The probe can still hand over a readable handle, so a test that
    // wants this error to be met sets WriteOnly too.
    std::error_code OpenError;
    // Checked after BeforeMove has run, so the hook still sees the target of a move that is then
    // refused.
    std::error_code MoveError;
    // Runs just before each move, with the target: another process taking the name, say.
    std::function<void(std::wstring_view target)> BeforeMove;

    bool ProbeForWrite(std::wstring_view path, std::unique_ptr<TOpenFile>& readable) override
    {
        std::unique_ptr<TOpenFile> file;
        if (!fOs.ProbeForWrite(path, file))
            return false;
        // With WriteOnly set, the probe still reports success but leaves the caller's pointer as
        // it was, and the handle just opened is destroyed on return. The caller then has to go
        // through OpenForRead.
        if (!WriteOnly)
            readable = Wrap(std::move(file));
        return true;
    }
    std::unique_ptr<TOpenFile> OpenForRead(std::wstring_view path, std::error_code& ec) override
    {
        if (OpenError) {
            ec = OpenError;
            return nullptr;
        }
        auto file = fOs.OpenForRead(path, ec);
        // A failed open has to stay null: a wrapper around a null file would look like a success
        // and crash on its first read.
        return file ? Wrap(std::move(file)) : nullptr;
    }
    bool EntryExists(std::wstring_view path) override { return fOs.EntryExists(path); }
    bool GetFileStamp(std::wstring_view path, os::TFileStamp& stamp) override { return fOs.GetFileStamp(path, stamp); }
    bool MoveNoReplace(TOpenFile& file, std::wstring_view from, std::wstring_view to, std::error_code& ec) override
    {
        // The hook runs while the caller still holds the file, after the target has been chosen.
        // That is the gap in which another process could take the name or swap the file.
        if (BeforeMove)
            BeforeMove(to);
        if (MoveError) {
            ec = MoveError;
            return false;
        }
        // The cast relies on each file handed out by this class having come from Wrap, so a file
        // opened through other operations must not be passed in. The real move gets the inner
        // file, the one fOs itself opened.
        return fOs.MoveNoReplace(static_cast<TFaultyFile&>(file).Inner(), from, to, ec);
    }
    std::size_t MaxNameBytes(std::wstring_view folder) override { return fOs.MaxNameBytes(folder); }

private:
    // Looks the faults up in its owner at each read instead of copying them, so a fault set after
    // the file was opened still applies. The owner therefore has to outlive the file.
    class TFaultyFile final : public TOpenFile
    {
    public:
        TFaultyFile(std::unique_ptr<TOpenFile> inner, const TFaultyFileOps& faults)
            : fInner(std::move(inner)), fFaults(faults)
        {
        }
        std::ptrdiff_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size, std::error_code& ec) override
        {
            if (fFaults.ReadError) {
                ec = fFaults.ReadError;
                return -1;
            }
            // Taking the smaller value keeps a read inside the caller's buffer: with ReadChunk 7,
            // a request for 100 bytes asks for 7, and a request for 3 still asks for 3.
            const std::size_t asked = fFaults.ReadChunk == 0 ? size : std::min(size, fFaults.ReadChunk);
            return fInner->ReadAt(offset, buffer, asked, ec);
        }
        bool OpenedStamp(os::TFileStamp& stamp) const override { return fInner->OpenedStamp(stamp); }
        TOpenFile& Inner() { return *fInner; }

    private:
        std::unique_ptr<TOpenFile> fInner;
        const TFaultyFileOps& fFaults;
    };

    std::unique_ptr<TOpenFile> Wrap(std::unique_ptr<TOpenFile> file) const
    {
        return std::make_unique<TFaultyFile>(std::move(file), *this);
    }

    TOsFileOps fOs;
};

class RenameOneFileTest : public test::TempDirTest
{
protected:
    // Log and Yields add up over several calls in one test, which is why later checks look at
    // Log.back() or clear the log first.
    TRenameOutcome Rename(int n, const std::wstring& path, bool supplier = true)
    {
        return RenameOneFile(
            n, path, supplier, [this](std::wstring_view line) { Log.emplace_back(line); }, [this] { ++Yields; }, Ops);
    }
    // Contents of every file in the folder, by name: "every file still there exactly once" checks.
    std::map<std::wstring, std::string> Contents() const
    {
        std::map<std::wstring, std::string> out;
        // The iterator gives entries in no fixed order; the map sorts them by name, so two
        // snapshots can be compared directly.
        for (const auto& entry : std::filesystem::directory_iterator(test::FsPath(Dir()))) {
            out[os::Utf8ToWide(entry.path().filename().string())] =
                test::ReadBytes(os::Utf8ToWide(entry.path().string()));
        }
        return out;
    }
    // Drops the names and sorts the bytes, so snapshots from before and after a rename are equal
    // as long as the same contents exist the same number of times. A lost, doubled or altered file
    // makes them differ.
    static std::vector<std::string> Sorted(const std::map<std::wstring, std::string>& contents)
    {
        std::vector<std::string> out;
        out.reserve(contents.size());
        for (const auto& [name, bytes] : contents)
            out.push_back(bytes);
        std::sort(out.begin(), out.end());
        return out;
    }

    TFaultyFileOps Ops;
    std::vector<std::wstring> Log;
    int Yields = 0;
    test::TTraceCapture Trace;
};

constexpr auto kRenamed = TRenameOutcome::Renamed;
constexpr auto kFailed = TRenameOutcome::Failed;

TEST_F(RenameOneFileTest, RenamesAfterSupplierOrCustomerAndTraces)
{
    const std::wstring a = WriteFile(L"a.xml", Invoice("12"));
    EXPECT_EQ(Rename(1, a), kRenamed);
    const std::wstring target = L"TD01 2019-08-22  12  01234567890 ACME SRL.xml";
    EXPECT_EQ(Log, std::vector<std::wstring>{L"1) \"a.xml\"  ->  \"" + target + L"\""});
    // The trace gives full paths with three spaces around the arrow, while the log gives bare
    // names with two.
    EXPECT_EQ(Trace.Lines, std::vector<std::wstring>{L"1 " + a + L"   ->   " + PathOf(target)});
    EXPECT_EQ(Yields, 1);
    EXPECT_EQ(test::ReadBytes(PathOf(target)), Invoice("12"));

    const std::wstring b = WriteFile(L"b.xml.p7m", Invoice("13"));
    EXPECT_EQ(Rename(2, b, false), kRenamed);
    // With the supplier option off, the name carries the customer's number and name. Just the last
    // extension survives: "b.xml.p7m" becomes a name ending in ".p7m", not ".xml.p7m".
    EXPECT_EQ(Log.back(), L"2) \"b.xml.p7m\"  ->  \"TD01 2019-08-22  13  09876543210 BETA.p7m\"");
}

TEST_F(RenameOneFileTest, EachFailureIsOneLineAndTouchesNothing)
{
    const std::wstring readOnly = WriteFile(L"ro.xml", Invoice("1"));
    SetReadOnly(readOnly, true);
    const std::wstring text = WriteFile(L"note.txt", "solo testo, nessun tag");
    // This name is already what the invoice inside it gives, so the file must be reported as done
    // and not get a suffix for colliding with itself.
    const std::wstring done = WriteFile(L"TD01 2019-08-22  5  01234567890 ACME SRL.xml", Invoice("5"));
    const std::wstring before = ListNames();

    EXPECT_EQ(Rename(1, readOnly), kFailed);
    EXPECT_EQ(Rename(2, text), kFailed);
    EXPECT_EQ(Rename(3, done), TRenameOutcome::AlreadyRenamed);
    EXPECT_EQ(Rename(4, PathOf(L"missing.xml")), kFailed);
    EXPECT_EQ(Rename(5, L""), kFailed);
    EXPECT_EQ(Log, (std::vector<std::wstring>{
                       L"1) \"ro.xml\" Non modificabile.",
                       L"2) \"note.txt\" Dati non trovati, forse non \u00E8 un XML.",
                       L"3) \"TD01 2019-08-22  5  01234567890 ACME SRL.xml\" File con nome gi\u00E0 cambiato.",
                       L"4) \"missing.xml\" Non modificabile.",
                       L"5) \"\" Non modificabile.",
                   }));
    EXPECT_TRUE(Trace.Lines.empty());
    // The text file and the already renamed invoice get as far as being read. The read-only,
    // missing and empty paths stop before that, which leaves 2 of the 5.
    EXPECT_EQ(Yields, 2); // only the files whose stream was opened
    EXPECT_EQ(ListNames(), before);
}

TEST_F(RenameOneFileTest, TakenNamesGetTheNextFreeSuffixThatLaterRunsKeep)
{
    const std::wstring first = WriteFile(L"a.xml", Invoice("7"));
    const std::wstring second = WriteFile(L"b.xml", Invoice("7"));
    const std::wstring plain = L"TD01 2019-08-22  7  01234567890 ACME SRL";
    EXPECT_EQ(Rename(1, first), kRenamed);
    EXPECT_EQ(Rename(2, second), kRenamed);
    // The first file has taken the plain name, so the second gets the first suffix, placed before
    // the extension.
    EXPECT_EQ(Log.back(), L"2) \"b.xml\"  ->  \"" + plain + L"_001.xml\"");

    // A later run: the numbered copy is already renamed and keeps its number.
    EXPECT_EQ(Rename(1, PathOf(plain + L"_001.xml")), TRenameOutcome::AlreadyRenamed);
    EXPECT_EQ(Log.back(), L"1) \"" + plain + L"_001.xml\" File con nome gi\u00E0 cambiato.");
    EXPECT_EQ(ListNames(), plain + L".xml|" + plain + L"_001.xml");
}

TEST_F(RenameOneFileTest, FolderWithUnwelcomeCharactersStaysTheFolder)
{
    // The folder holds characters that are dropped from file names. Cleaning has to apply to the
    // new name alone, or the target would point to a folder that does not exist. In the name, "A &
    // B" loses its ampersand and keeps both spaces, giving "A  B".
    const std::wstring a =
        WriteFile(L"d$ & co" + std::wstring(1, os::PathDelimiter()) + L"a.xml", Invoice("9", "A &amp; B"));
    EXPECT_EQ(Rename(1, a), kRenamed);
    EXPECT_EQ(ListNames(L"d$ & co"), L"TD01 2019-08-22  9  01234567890 A  B.xml");
}

TEST_F(RenameOneFileTest, FaultsFailOneFileAndLoseNothing)
{
    struct Case
    {
        const char* what;
        std::function<void(TFaultyFileOps&)> inject;
        // The prefix already ends in one space, so the success text starts with a single space to
        // make up the two before the arrow.
        std::wstring line; // after the prefix
        // A failure before a target is chosen traces nothing, a rename traces one line, and a
        // failed move traces two: the attempt and the reason.
        std::size_t traces;
    };
    const std::wstring target = L"TD01 2019-08-22  3  01234567890 ACME SRL.xml";
    const Case cases[] = {
        {"short reads are read on", [](TFaultyFileOps& ops) { ops.ReadChunk = 7; }, L" ->  \"" + target + L"\"", 1},
        {"writable but not readable",
         [](TFaultyFileOps& ops) {
             // Both faults are needed: WriteOnly sends the code to OpenForRead, and OpenError
             // makes that call fail.
             ops.WriteOnly = true;
             ops.OpenError = std::make_error_code(std::errc::permission_denied);
         },
         os::ErrorText(std::make_error_code(std::errc::permission_denied)), 0},
        {"disk full on the move",
         [](TFaultyFileOps& ops) { ops.MoveError = std::make_error_code(std::errc::no_space_on_device); },
         L"Cambio nome non riuscito.", 2},
        {"target on another device",
         [](TFaultyFileOps& ops) { ops.MoveError = std::make_error_code(std::errc::cross_device_link); },
         L"Cambio nome non riuscito.", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(test::FsPath(Dir()));
        std::filesystem::create_directories(test::FsPath(Dir()));
        // Assigning a fresh object clears the faults of the previous case, which would otherwise
        // add to this one's.
        Ops = TFaultyFileOps();
        Log.clear();
        Trace.Lines.clear();
        const std::wstring a = WriteFile(L"a.xml", Invoice("3"));
        // Taken before the fault goes in; the comparison at the end ignores names because the
        // first case does rename the file.
        const auto before = Sorted(Contents());
        c.inject(Ops);
        Rename(1, a);
        EXPECT_EQ(Log, std::vector<std::wstring>{L"1) \"a.xml\" " + c.line});
        EXPECT_EQ(Trace.Lines.size(), c.traces);
        // A failed move's last trace line gives the system's reason.
        if (Ops.MoveError) {
            // An ASSERT, because calling back() on an empty vector is undefined.
            ASSERT_FALSE(Trace.Lines.empty());
            EXPECT_EQ(Trace.Lines.back(), L"1 " + a + L" not moved: " + os::ErrorText(Ops.MoveError));
        }
        EXPECT_EQ(Sorted(Contents()), before);
    }
}

TEST_F(RenameOneFileTest, ReadErrorEndsTheRunAndKeepsTheFile)
{
    const std::wstring a = WriteFile(L"a.xml", Invoice("4"));
    Ops.ReadError = std::make_error_code(std::errc::io_error);
    // Unlike a refused open or move, a failed read leaves as an exception, so the caller gets no
    // outcome and no log line is written.
    EXPECT_THROW(Rename(1, a), TStreamReadError);
    EXPECT_TRUE(Log.empty());
    EXPECT_EQ(test::ReadBytes(a), Invoice("4"));
    Ops.ReadError.clear();
    EXPECT_EQ(Rename(1, a), kRenamed) << "the file was closed after the failed read";
}

TEST_F(RenameOneFileTest, NameTakenMeanwhileSearchesAgain)
{
    const std::wstring plain = L"TD01 2019-08-22  6  01234567890 ACME SRL";
    const std::wstring a = WriteFile(L"a.xml", Invoice("6"));
    // Another run takes each name we chose, just before our move, twice.
    int taken = 0;
    // The hook gets a full path, while WriteFile takes a name relative to the test folder, hence
    // the cut by the length of Dir(). The counter goes into the bytes, so the two intruders can be
    // told apart later.
    Ops.BeforeMove = [&](std::wstring_view to) {
        if (taken < 2)
            WriteFile(std::wstring(to.substr(Dir().size())), "other " + std::to_string(taken++));
    };
    EXPECT_EQ(Rename(1, a), kRenamed);
    // The log names just the target that was reached; the lost attempts show in the trace alone.
    EXPECT_EQ(Log, std::vector<std::wstring>{L"1) \"a.xml\"  ->  \"" + plain + L"_002.xml\""});
    EXPECT_EQ(Trace.Lines, (std::vector<std::wstring>{
                               L"1 " + a + L"   ->   " + PathOf(plain + L".xml"),
                               L"1 " + PathOf(plain + L".xml") + L" taken meanwhile, searching again",
                               L"1 " + a + L"   ->   " + PathOf(plain + L"_001.xml"),
                               L"1 " + PathOf(plain + L"_001.xml") + L" taken meanwhile, searching again",
                               L"1 " + a + L"   ->   " + PathOf(plain + L"_002.xml"),
                           }));
    // The intruders' bytes are intact, which shows that a move onto a name taken at the last
    // moment does not overwrite it.
    EXPECT_EQ(Contents(), (std::map<std::wstring, std::string>{{plain + L".xml", "other 0"},
                                                               {plain + L"_001.xml", "other 1"},
                                                               {plain + L"_002.xml", Invoice("6")}}));

    // A name taken before every move gives up after a bounded number of searches.
    const std::wstring b = WriteFile(L"b.xml", Invoice("6"));
    Log.clear();
    Trace.Lines.clear();
    Ops.BeforeMove = [&](std::wstring_view to) { WriteFile(std::wstring(to.substr(Dir().size())), "racer"); };
    EXPECT_EQ(Rename(2, b), kFailed);
    EXPECT_EQ(Log, std::vector<std::wstring>{L"2) \"b.xml\" Cambio nome non riuscito."});
    // Each of the 16 attempts traces two lines, the intended move and the name being taken, so
    // giving up leaves 32 lines.
    EXPECT_EQ(Trace.Lines.size(), 16u * 2);
    EXPECT_EQ(test::ReadBytes(b), Invoice("6"));
}

TEST_F(RenameOneFileTest, LongNamesFitTheFileSystemAndCountAsRenamedNextTime)
{
    // Cyrillic letters: two or more bytes each once the name is on disk, 300 of them; every name must fit in
    // the file system's bytes, a later copy's suffix included.
    const std::size_t limit = os::MaxNameBytes(Dir());
    // Zero means there is no limit in bytes to check the name against.
    if (limit == 0)
        GTEST_SKIP() << "names are limited in characters here, by the system itself";
    std::string company;
    // One letter of two bytes in UTF-8, so the company name comes to 600 bytes.
    for (int i = 0; i < 300; ++i)
        company += "\xD0\x96";
    const std::wstring a = WriteFile(L"a.xml", Invoice("7", company));
    EXPECT_EQ(Rename(1, a), kRenamed);
    const auto contents = Contents();
    ASSERT_EQ(contents.size(), 1u);
    const std::wstring name = contents.begin()->first;
    // A cut in the middle of a two-byte letter would leave invalid UTF-8, so the name must be
    // shortened between characters.
    EXPECT_TRUE(os::IsValidUtf8(os::WideToUtf8(name)));
    // The first name must already leave room for a suffix. If it filled the limit, a second
    // invoice with the same values would have no valid numbered name.
    EXPECT_LE(os::WideToUtf8(name).size() + kFreeNameSuffixRoom, limit);
    // Shortening has to give the same result each time, or the second run would take the stored
    // name for a different one and rename it again.
    EXPECT_EQ(Rename(2, PathOf(name)), TRenameOutcome::AlreadyRenamed);
    EXPECT_EQ(Log.back(), L"2) \"" + name + L"\" File con nome gi\u00E0 cambiato.");

    const std::wstring b = WriteFile(L"b.xml", Invoice("7", company));
    EXPECT_EQ(Rename(3, b), kRenamed);
    // Both invoices shorten to the same name, so the second must end up beside the first under a
    // suffix and not replace it.
    EXPECT_EQ(Contents().size(), 2u);
    for (const auto& [each, bytes] : Contents())
        EXPECT_LE(os::WideToUtf8(each).size(), limit);
}

#ifndef _WIN32
// The name holds lone surrogates, which the file system stores as U+FFFD: the next run must see the stored
// name as the one the values give, not rename the file back and forth.
TEST_F(RenameOneFileTest, NameWithLoneSurrogatesIsRenamedOnce)
{
    test::TInvoice invoice;
    // The two marks are placeholders, swapped below for a high and a low surrogate that no UTF-8
    // text could carry.
    invoice.SupplierName = "A@C#ME";
    // The byte order mark of little-endian UTF-16, so the units that follow have their low byte
    // first.
    std::string utf16 = "\xFF\xFE";
    for (const char c : test::InvoiceXml(invoice)) {
        if (c == '@') {
            // The unit 0xD800, a high surrogate. The letter C follows it, so it forms no pair; the
            // 0xDC00 below comes after that C and is alone as well. Lists of characters are used
            // because a string literal would end at the zero byte.
            utf16 += {'\x00', '\xD8'};
        } else if (c == '#') {
            utf16 += {'\x00', '\xDC'};
        } else {
            // Widening by a zero byte is right for ASCII characters alone, so the invoice text
            // must hold nothing else.
            utf16 += {c, '\0'};
        }
    }
    const std::wstring a = WriteFile(L"a.xml", utf16);
    EXPECT_EQ(Rename(1, a), kRenamed);
    const auto contents = Contents();
    ASSERT_EQ(contents.size(), 1u);
    const std::wstring stored = contents.begin()->first;
    // Each lone surrogate has become one U+FFFD. The 12 is the default number, since this test
    // sets just the supplier.
    EXPECT_EQ(stored, L"TD01 2019-08-22  12  01234567890 A\uFFFDC\uFFFDME.xml");
    EXPECT_EQ(Rename(2, PathOf(stored)), TRenameOutcome::AlreadyRenamed);
    EXPECT_EQ(Log.back(), L"2) \"" + stored + L"\" File con nome gi\u00E0 cambiato.");
    EXPECT_EQ(ListNames(), stored);
}
#endif

// What a run holds, from its read to its move, no other run can move; and a file some other program put
// under the name meanwhile is never moved in its place, nor named after the file that was read.
TEST_F(RenameOneFileTest, OnlyTheFileThatWasReadIsMoved)
{
    struct Case
    {
        const char* what;
        // Decides what the hook does during the move: try to open the held file as another run
        // would, or rename files behind this run's back.
        bool keepsTheProtocol; // another run of the program, else another program's plain renames
        TRenameOutcome outcome;
    };
    const Case cases[] = {{"another run", true, kRenamed}, {"another program", false, kFailed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(test::FsPath(Dir()));
        std::filesystem::create_directories(test::FsPath(Dir()));
        Log.clear();
        Trace.Lines.clear();
        const std::wstring n = WriteFile(L"n.xml", Invoice("1"));
        const std::wstring y = WriteFile(L"y.xml", Invoice("2"));
        const std::wstring m = PathOf(L"m.xml");
        bool once = false;
        // While this run holds n.xml, before its move: B moves the file at n.xml away, C puts y.xml there.
        Ops.BeforeMove = [&](std::wstring_view) {
            // exchange returns the old value, so the first call goes on and later ones return at
            // once. Repeating the renames on a second attempt would fail, as y.xml is gone by
            // then.
            if (std::exchange(once, true))
                return;
            if (c.keepsTheProtocol) {
                // A separate set of operations plays the other run, since Ops belongs to the run
                // under test.
                TOsFileOps other;
                std::unique_ptr<TOpenFile> held;
                EXPECT_FALSE(other.ProbeForWrite(n, held)) << "a file another run holds is not writable";
                return;
            }
            // After these two renames the path n.xml leads to invoice 2, while the handle this run
            // holds still belongs to invoice 1, now at m.xml. Moving by path alone would give
            // invoice 2 the name of invoice 1.
            std::filesystem::rename(test::FsPath(n), test::FsPath(m));
            std::filesystem::rename(test::FsPath(y), test::FsPath(n));
        };
        EXPECT_EQ(Rename(1, n), c.outcome);
        if (c.keepsTheProtocol) {
            EXPECT_EQ(Contents(),
                      (std::map<std::wstring, std::string>{
                          {L"TD01 2019-08-22  1  01234567890 ACME SRL.xml", Invoice("1")}, {L"y.xml", Invoice("2")}}));
        } else {
            EXPECT_EQ(Log, std::vector<std::wstring>{L"1) \"n.xml\" Cambio nome non riuscito."});
            EXPECT_EQ(Trace.Lines.back(), L"1 " + n + L" not moved: " + os::ErrorText(os::FileSwappedError()));
            // Both files stay where the other program put them: the refused move neither renames
            // the newcomer nor brings the original back.
            EXPECT_EQ(Contents(),
                      (std::map<std::wstring, std::string>{{L"m.xml", Invoice("1")}, {L"n.xml", Invoice("2")}}));
        }
    }
}

} // namespace
} // namespace rivanome
