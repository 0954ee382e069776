/*
 * Checks the name-caching wrapper around the file operations against the file system itself. The
 * rename tests run the whole renamer with a counting layer beneath the wrapper, so what that layer
 * counts is what the wrapper could not answer alone. The last test drives the wrapper directly,
 * with random moves over a simple folder-backed layer. Throughout, the wrapper may save existence
 * questions but must not change a log line, a file or an answer.
 */
#include "Invoices.h"
#include "RecordingRunEvents.h"
#include "TempDirTest.h"
#include "TraceCapture.h"
#include "renaming/FileOps.h"
#include "renaming/KnownNames.h"
#include "renaming/RenameRun.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace rivanome
{
namespace
{

// The real operations, counting the existence tests that reach the file system; beforeProbe runs before
// each write probe (another process stepping in).
class TCountingFileOps final : public TFileOps
{
public:
    bool ProbeForWrite(std::wstring_view path, std::unique_ptr<TOpenFile>& readable) override
    {
        // The hook comes before the real probe, so a file it creates is already on disk when the
        // probe opens the path. It is optional, and calling an empty std::function would throw.
        if (beforeProbe)
            beforeProbe(path);
        return fOs.ProbeForWrite(path, readable);
    }
    std::unique_ptr<TOpenFile> OpenForRead(std::wstring_view path, std::error_code& ec) override
    {
        return fOs.OpenForRead(path, ec);
    }
    bool EntryExists(std::wstring_view path) override
    {
        // Beneath the wrapper this counts only the questions passed down; used without it, the
        // same counter sees every existence test of the run.
        ++existenceTests;
        return fOs.EntryExists(path);
    }
    bool MoveNoReplace(TOpenFile& file, std::wstring_view from, std::wstring_view to, std::error_code& ec) override
    {
        return fOs.MoveNoReplace(file, from, to, ec);
    }
    std::size_t MaxNameBytes(std::wstring_view folder) override { return fOs.MaxNameBytes(folder); }
    bool GetFileStamp(std::wstring_view path, os::TFileStamp& stamp) override { return fOs.GetFileStamp(path, stamp); }

    int existenceTests = 0;
    std::function<void(std::wstring_view path)> beforeProbe;

private:
    TOsFileOps fOs;
};

// The suffix goes between the stem and the extension: the last four characters, ".xml", are cut
// off and put back after it. The generated name must therefore end in a four-character extension.
std::wstring Named(const std::wstring& numero, const std::wstring& suffix = L"")
{
    const std::wstring name = test::NumberedInvoiceName(numero);
    return name.substr(0, name.size() - 4) + suffix + L".xml";
}

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

std::string Bytes(const std::filesystem::path& path)
{
    return test::ReadBytes(path.wstring());
}

class KnownNamesTest : public test::TempDirTest
{
protected:
    std::vector<std::string> Contents(const std::wstring& relative) const
    {
        return test::FolderContents(PathOf(relative));
    }

    test::TTraceCapture fTrace;
};

struct TFolderCase
{
    const char* what;
    std::vector<std::pair<std::wstring, std::string>> files; // "/" in names; an empty text makes a folder
    bool sub = false;
    bool noExistenceTests = false; // every target is free: the listing answers each test
};

TEST_F(KnownNamesTest, SameLogAndFilesAsAskingTheFileSystem)
{
    const auto invoice = test::NumberedInvoiceXml;
    // The order of the rows matters: the third one, cases[2], gets the rest of its files from the
    // loop below.
    std::vector<TFolderCase> cases = {
        {"distinct invoices",
         {{L"a.xml", invoice("1")}, {L"b.xml", invoice("2")}, {L"c.xml", invoice("3")}},
         false,
         true},
        {"one name for many, taken suffixes with a gap",
         {{Named(L"7"), "altro"},
          {Named(L"7", L"_001"), "altro"},
          {Named(L"7", L"_002"), "altro"},
          {Named(L"7", L"_003"), "altro"},
          {Named(L"7", L"_005"), "altro"},
          {L"a.xml", invoice("7")},
          {L"b.xml", invoice("7")},
          {L"c.xml", invoice("7")}}},
        {"twelve taken suffixes: the search jumps and walks back", {{Named(L"8"), "altro"}, {L"z.xml", invoice("8")}}},
        {"names moved away from are free again",
         {{Named(L"1"), invoice("2")}, {Named(L"2"), invoice("1")}, {L"x.xml", invoice("1")}}},
        {"already renamed, not an invoice, a folder holding the name",
         {{Named(L"4"), invoice("4")}, {L"b.txt", "nessuna fattura"}, {Named(L"5"), ""}, {L"c.xml", invoice("5")}}},
        {"a taken name in other letter case", {{Lower(Named(L"6")), "altro"}, {L"a.xml", invoice("6")}}},
        {"subfolders list their own names",
         {{L"a.xml", invoice("3")}, {L"sub/a.xml", invoice("3")}, {L"sub/b.xml", invoice("3")}},
         true},
    };
    for (int n = 1; n <= 12; ++n) {
        wchar_t suffix[8];
        // Three upper-case hexadecimal digits: 1 gives "_001", 10 gives "_00A" and 12 gives
        // "_00C". Four characters and the terminator fit the buffer of eight.
        std::swprintf(suffix, 8, L"_%03X", n);
        cases[2].files.emplace_back(Named(L"8", suffix), "altro");
    }
    TFolderCase samples{"the real samples", {}};
    for (const auto& entry : std::filesystem::directory_iterator(test::FsPath(RIVANOME_TEST_DATA_DIR))) {
        // Only regular files are copied, since each sample is recreated from its bytes.
        if (entry.is_regular_file())
            samples.files.emplace_back(entry.path().filename().wstring(), Bytes(entry.path()));
    }
    cases.push_back(samples);

    int row = 0;
    for (const TFolderCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring plain = L"plain" + std::to_wstring(row);
        // The increment waits for the second name, so both folders of a row share one number:
        // plain0 with known0, then plain1 with known1. Each run renames its files, so each needs
        // its own copy.
        const std::wstring known = L"known" + std::to_wstring(row++);
        for (const std::wstring& folder : {plain, known}) {
            for (const auto& [name, bytes] : c.files) {
                if (bytes.empty()) {
                    MakeDir(folder + L"/" + name);
                } else {
                    WriteFile(folder + L"/" + name, bytes);
                }
            }
        }

        TCountingFileOps plainOps;
        test::TRecordingRunEvents plainRun(PathOf(plain), c.sub);
        (void)RenameRun(plainRun, plainOps);
        TCountingFileOps osOps;
        TKnownNamesFileOps knownOps(osOps);
        test::TRecordingRunEvents knownRun(PathOf(known), c.sub);
        (void)RenameRun(knownRun, knownOps);

        // The two runs have different root folders, so equal logs also require that no line holds
        // the root's path.
        EXPECT_EQ(knownRun.Lines, plainRun.Lines);
        EXPECT_EQ(Contents(known), Contents(plain));
        // Equality is allowed because the wrapper may still pass on a question about a name that
        // is taken; it must just not ask more than the plain run.
        EXPECT_LE(osOps.existenceTests, plainOps.existenceTests);
        if (c.noExistenceTests) {
            EXPECT_EQ(osOps.existenceTests, 0);
        }
    }
}

TEST_F(KnownNamesTest, NameTakenAfterTheListingIsNeverOverwritten)
{
    WriteFile(L"a.xml", test::NumberedInvoiceXml("1"));
    WriteFile(L"b.xml", test::NumberedInvoiceXml("2"));
    WriteFile(L"c.xml", test::NumberedInvoiceXml("2"));
    TCountingFileOps osOps;
    // Another process takes b's name once the run has listed the folder (for a's target).
    osOps.beforeProbe = [this](std::wstring_view path) {
        // Only b.xml's probe sets this off, so the foreign file takes the very name that b.xml is
        // about to want.
        if (path == PathOf(L"b.xml"))
            WriteFile(Named(L"2"), "altro processo");
    };
    TKnownNamesFileOps knownOps(osOps);
    test::TRecordingRunEvents run(Dir());
    (void)RenameRun(run, knownOps);

    // b.xml and c.xml both want the plain name for 2. The foreign file holds it, so b.xml gets
    // "_001" and c.xml, finding that gone too, gets "_002". A listing that still calls the plain
    // name free must not decide alone: the move has to refuse it.
    const std::vector<std::wstring> expected = {
        L"1) \"a.xml\"  ->  \"" + Named(L"1") + L"\"",
        L"2) \"b.xml\"  ->  \"" + Named(L"2", L"_001") + L"\"",
        L"3) \"c.xml\"  ->  \"" + Named(L"2", L"_002") + L"\"",
        L"Modificati 3 files.",
    };
    EXPECT_EQ(run.Lines, expected);
    EXPECT_EQ(test::ReadBytes(PathOf(Named(L"2"))), "altro processo");
    EXPECT_EQ(test::ReadBytes(PathOf(Named(L"2", L"_001"))), test::NumberedInvoiceXml("2"));
}

// Moves by plain renames in the test's folder and answers existence from it, counting the questions.
class TFolderFileOps final : public TFileOps
{
public:
    bool ProbeForWrite(std::wstring_view /*path*/, std::unique_ptr<TOpenFile>& /*readable*/) override { return false; }
    std::unique_ptr<TOpenFile> OpenForRead(std::wstring_view /*path*/, std::error_code& ec) override
    {
        // The random-move test needs only existence and moves, so opening a file reports an error
        // instead of pretending to work.
        ec = std::make_error_code(std::errc::operation_not_supported);
        return nullptr;
    }
    bool EntryExists(std::wstring_view path) override
    {
        ++questions;
        return Exists(path);
    }
    bool MoveNoReplace(TOpenFile& /*file*/, std::wstring_view from, std::wstring_view to, std::error_code& ec) override
    {
        ec.clear();
        // A rename can replace an existing file on some platforms, so the target is looked at
        // first. These are two separate steps, which is enough only while nobody else changes the
        // folder.
        if (Exists(to)) {
            ec = std::make_error_code(std::errc::file_exists);
            return false;
        }
        std::filesystem::rename(test::FsPath(from), test::FsPath(to), ec);
        return !ec;
    }
    std::size_t MaxNameBytes(std::wstring_view /*folder*/) override { return 255; }
    bool GetFileStamp(std::wstring_view /*path*/, os::TFileStamp& /*stamp*/) override { return false; }

    // Static and uncounted, so the test can learn the truth without disturbing the number of
    // questions.
    static bool Exists(std::wstring_view path)
    {
        std::error_code ec;
        // The link itself is examined, not what it points to, so a dangling link still occupies
        // its name. A failed lookup counts as absent and does not throw.
        return std::filesystem::exists(std::filesystem::symlink_status(test::FsPath(path), ec));
    }

    int questions = 0;
};

// Fills the file argument that a move requires; the folder-backed move ignores it.
class TNoFile final : public TOpenFile
{
public:
    std::ptrdiff_t ReadAt(std::uint64_t /*offset*/, char* /*buffer*/, std::size_t /*size*/,
                          std::error_code& ec) override
    {
        ec = std::make_error_code(std::errc::operation_not_supported);
        return -1;
    }
};

// Hundreds of names listed and moved about (the table of names grows, and names leave it and come back): every
// answer is the folder's, and only a name that is there is asked of the file system.
TEST_F(KnownNamesTest, AnswersMatchTheFolderThroughManyMoves)
{
    constexpr unsigned kNames = 1200;
    const auto path = [this](unsigned n) { return PathOf(L"n" + std::to_wstring(n) + L".xml"); };
    // Only even numbers get a file, so 600 of the 1200 names start taken and 600 free. Moves go
    // only to free names, so those totals stay the same throughout.
    for (unsigned n = 0; n < kNames; n += 2)
        WriteFile(L"n" + std::to_wstring(n) + L".xml", "");
    TFolderFileOps folder;
    TKnownNamesFileOps known(folder);
    TNoFile file;
    int askedOfTakenNames = 0;
    unsigned random = 12345;
    const auto next = [&random] {
        // Unsigned arithmetic wraps by definition, and the fixed seed repeats the same moves on
        // every run. The shift drops the low bits, which vary least in such a generator. With
        // 32-bit unsigned, the first value is 3554416254, which shifted is 13884438 and picks
        // n438.xml.
        random = random * 1103515245U + 12345U;
        return (random >> 8) % kNames;
    };
    for (int step = 0; step < 4000; ++step) {
        const std::wstring from = path(next());
        const std::wstring to = path(next());
        const bool taken = TFolderFileOps::Exists(to);
        // Stops at the first wrong answer and prints the step, as the following moves would build
        // on it.
        ASSERT_EQ(known.EntryExists(to), taken) << step;
        askedOfTakenNames += taken ? 1 : 0;
        std::error_code ec;
        // Drawing the same name twice moves nothing: if it exists, it is also the taken target.
        // Moves go through the wrapper, so it can follow which names are left and which are
        // filled.
        if (TFolderFileOps::Exists(from) && !taken) {
            ASSERT_TRUE(known.MoveNoReplace(file, from, to, ec)) << step;
        }
    }
    // Exact equality checks both sides: a free name must never reach the folder, and a taken one
    // must be asked each time, even when the same name is drawn again. The check inside the
    // folder's own move is not counted.
    EXPECT_EQ(folder.questions, askedOfTakenNames);
}

} // namespace
} // namespace rivanome
