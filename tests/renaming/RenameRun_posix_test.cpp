// Runs over names that only POSIX file systems allow: wildcards and control characters in names.
#include "Invoices.h"
#include "RecordingRunEvents.h"
#include "TempDirTest.h"
#include "TraceCapture.h"
#include "os/Text.h"
#include "renaming/RenameRun.h"

#include <climits>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace rivanome
{
namespace
{

// The run's events for an input, its subfolders searched or not.
using TLogEvents = test::TRecordingRunEvents;

// Folders nested deeper than PATH_MAX under root, made and removed one level at a time (the system takes no
// path that long in one piece), with one file at the bottom.
class TDeepTree
{
public:
    // Each level adds 200 bytes to the path, 199 letters and a separator. With a PATH_MAX of 4096
    // this gives 20 + 2 = 22 levels, or 4400 bytes, past the limit even before the root is
    // counted.
    static constexpr int kLevels = PATH_MAX / 200 + 2;

    TDeepTree(const std::string& root, const std::string& file, const std::string& bytes) : fRoot(root), fFile(file)
    {
        // From here on each folder is reached relative to the descriptor of its parent, so no call
        // sees more than one level's name.
        int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int level = 0; level < kLevels && folder >= 0; ++level) {
            (void)::mkdirat(folder, Level().c_str(), 0700);
            // The result of creating the folder is ignored because a failure shows here: the open
            // returns a negative descriptor and the loop ends.
            const int next = ::openat(folder, Level().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(folder);
            folder = next;
        }
        // Made stays false for the test to check, and the destructor still runs to remove the
        // levels that were created.
        if (folder < 0)
            return;
        const int fd = ::openat(folder, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        Made = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        if (fd >= 0)
            ::close(fd);
        ::close(folder);
    }
    ~TDeepTree()
    {
        // Works from the bottom up, walking down from the root again for each depth, because a
        // folder can be removed just when it is empty. Depth 22 clears the file, depth 21 removes
        // the folder of level 22, and depth 0 removes the first level under the root.
        for (int depth = kLevels; depth >= 0; --depth) {
            int folder = ::open(fRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            for (int level = 0; level < depth && folder >= 0; ++level) {
                const int next = ::openat(folder, Level().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                ::close(folder);
                folder = next;
            }
            // A tree that was built in part has no folder at this depth; the shallower passes
            // still clean up.
            if (folder < 0)
                continue;
            if (depth == kLevels) {
                // Whatever the bottom file is called now.
                for (const std::string& name : {fFile, std::string()})
                    (void)::unlinkat(folder, name.c_str(), 0);
            } else {
                (void)::unlinkat(folder, Level().c_str(), AT_REMOVEDIR);
            }
            ::close(folder);
        }
    }
    // A copy would remove the same folders a second time.
    TDeepTree(const TDeepTree&) = delete;
    TDeepTree& operator=(const TDeepTree&) = delete;

    // The length is tied to the 200 in kLevels: a shorter name could leave the path within
    // PATH_MAX.
    static std::string Level() { return std::string(199, 'd'); }

    bool Made = false;

private:
    std::string fRoot;
    std::string fFile;
};

class RenameRunPosixTest : public test::TempDirTest
{
private:
    test::TTraceCapture fTrace;
};

TEST_F(RenameRunPosixTest, AnExistingNameIsThatEntryNotAMask)
{
    WriteFile(L"fatture*/x.xml", test::NumberedInvoiceXml("1"));
    WriteFile(L"fatture_altre.xml", test::NumberedInvoiceXml("2"));
    WriteFile(L"fattura?.xml", test::NumberedInvoiceXml("3"));
    WriteFile(L"fattura1.xml", test::NumberedInvoiceXml("4"));
    struct Case
    {
        const char* what;
        std::wstring input;
        std::wstring renamed;
        std::wstring numero;
    };
    // Read as masks, "fatture*" would also match fatture_altre.xml and "fattura?.xml" would also
    // match fattura1.xml, so a second log line would give the mistake away.
    const Case cases[] = {
        {"a folder named like a mask", L"fatture*", L"x.xml", L"1"},
        {"a file named like a mask", L"fattura?.xml", L"fattura?.xml", L"3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TLogEvents events(PathOf(c.input));
        (void)RenameRun(events, {test::ScratchJournalFolder(), {}});
        EXPECT_EQ(events.Lines, (std::vector<std::wstring>{L"1) \"" + c.renamed + L"\"  ->  \"" +
                                                               test::NumberedInvoiceName(c.numero) + L"\"",
                                                           L"Modificati 1 files."}));
    }
    EXPECT_EQ(ListNames(), test::NumberedInvoiceName(L"3") + L"|fattura1.xml|fatture*|fatture_altre.xml");
}

TEST_F(RenameRunPosixTest, ControlCharactersOfNamesDoNotReachTheLog)
{
    const std::wstring name = L"a\nb\x1B[31m.xml";
    WriteFile(L"in/" + name, test::NumberedInvoiceXml("1"));
    WriteFile(L"in/c\r.txt", "nessuna fattura");
    TLogEvents events(PathOf(L"in"));
    (void)RenameRun(events, {test::ScratchJournalFolder(), {}});
    // Each control character becomes one question mark. The rest of the escape sequence, "[31m",
    // is printable and stays.
    EXPECT_EQ(events.Lines, (std::vector<std::wstring>{
                                L"1) \"a?b?[31m.xml\"  ->  \"" + test::NumberedInvoiceName(L"1") + L"\"",
                                L"2) \"c?.txt\" Dati non trovati, forse non \u00E8 un XML.",
                                L"Modificati 1 files.",
                            }));
}

TEST_F(RenameRunPosixTest, AFileDeeperThanPathMaxIsListedReportedAndCounted)
{
    WriteFile(L"a.xml", test::NumberedInvoiceXml("1"));
    // A local object, so it is destroyed at the end of the test body, before the fixture's own
    // teardown.
    const TDeepTree deep(os::WideToUtf8(Dir()), "b.xml", test::NumberedInvoiceXml("2"));
    ASSERT_TRUE(deep.Made);
    TLogEvents events(Dir(), true);
    const TRunSummary summary = RenameRun(events, {test::ScratchJournalFolder(), {}});
    // An ASSERT, because the lines are indexed below.
    ASSERT_EQ(events.Lines.size(), 3u);
    EXPECT_EQ(events.Lines[0], L"1) \"a.xml\"  ->  \"" + test::NumberedInvoiceName(L"1") + L"\"");
    // The system opens no path that long, so the file cannot be changed; but it is not passed over in silence.
    EXPECT_EQ(events.Lines[1], L"2) \"b.xml\" Non modificabile.");
    EXPECT_EQ(events.Lines[2], L"Modificati 1 files.");
    EXPECT_EQ(summary.Failed, 1);
}

TEST_F(RenameRunPosixTest, PreviewAndRunSeeALinkAlikeAndNeverFollowIt)
{
    WriteFile(L"in/a.xml", test::NumberedInvoiceXml("1"));
    // The link's target is relative to its own folder and names a file that the run renames, so
    // the link leads nowhere by the time the run reaches it.
    ASSERT_EQ(::symlink("a.xml", os::WideToUtf8(PathOf(L"in/b.xml")).c_str()), 0);
    // The preview has to come first: it changes nothing, while the run renames a.xml.
    TLogEvents preview(PathOf(L"in"));
    (void)PreviewRun(preview);
    TLogEvents run(PathOf(L"in"));
    (void)RenameRun(run, {test::ScratchJournalFolder(), {}});
    ASSERT_EQ(run.Lines.size(), 3u);
    EXPECT_EQ(run.Lines[1], L"2) \"b.xml\" Non modificabile.");
    // The closing lines are blanked on both sides, which leaves the lines about the files to be
    // compared.
    preview.Lines.back() = run.Lines.back() = L"";
    EXPECT_EQ(preview.Lines, run.Lines);
}

} // namespace
} // namespace rivanome
