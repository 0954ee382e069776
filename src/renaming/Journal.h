#ifndef RIVANOME_RENAMING_JOURNAL_H
#define RIVANOME_RENAMING_JOURNAL_H

#include "os/Files.h"
#include "os/System.h"
#include "renaming/FileOps.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// The journal of a real run: one UTF-8 text file per run that renamed at least one file. Its first line is
// "Rivanome", the start time, the input as typed and the options; then one line per renamed file: old full
// path, new full path, size, modification time. Fields are tab-separated; "%", control characters and bytes of
// names that are not UTF-8 are written as %XX. Undo appends lines that begin with a tab: "\tundone\tK" once the
// K-th rename is taken back, "\tcomplete" once the whole journal has been walked.
namespace rivanome
{

// How many journals the folder keeps; older ones are removed when a new one is made.
inline constexpr std::size_t kJournalsKept = 50;

// A rename as the journal keeps it.
struct TJournalEntry
{
    std::wstring OldPath;
    std::wstring NewPath;
    os::TFileStamp Stamp;
};

// What a run's header says.
struct TJournalHeader
{
    std::wstring Started; // "2026-12-17 06:30:12"
    std::wstring Input;
    std::wstring Options; // "--customer --subfolders", empty for the defaults
};

// A journal as read back.
struct TJournal
{
    std::wstring Path;
    TJournalHeader Header;
    std::vector<TJournalEntry> Entries;
    std::vector<bool> Undone; // one per entry
    bool Complete = false;    // undo has walked every entry
};

// Reads a journal. False with ec set when it cannot be read, or with std::errc::invalid_argument when it is
// no journal.
[[nodiscard]] bool ReadJournal(std::wstring_view path, TJournal& journal, std::error_code& ec);
// The journals of the folder, oldest first.
std::vector<std::wstring> ListJournals(std::wstring_view folder);
// The newest journal of the folder that undo has not yet walked completely; false when there is none.
[[nodiscard]] bool FindLastJournal(std::wstring_view folder, TJournal& journal);

// The file operations of a real run that journal every move that succeeds. The journal is made at the first
// such move (a run that renames nothing leaves none); a journal that cannot be written is traced once and the
// run goes on without it.
class TJournalFileOps final : public TFileOps
{
public:
    // folder: where journals go; empty text turns the journal off (traced at the first move). The run starts
    // now: that time names the journal.
    TJournalFileOps(TFileOps& inner, std::wstring folder);
    // Syncs and closes the journal.
    ~TJournalFileOps() override;
    TJournalFileOps(const TJournalFileOps&) = delete;
    TJournalFileOps& operator=(const TJournalFileOps&) = delete;

    // The run's input and options, for the header; before the first move.
    void SetRunText(std::wstring input, std::wstring options);
    // Where this run's journal went; empty text while none was written.
    const std::wstring& Path() const { return fPath; }

    bool ProbeForWrite(std::wstring_view path, std::unique_ptr<TOpenFile>& readable) override;
    std::unique_ptr<TOpenFile> OpenForRead(std::wstring_view path, std::error_code& ec) override;
    bool EntryExists(std::wstring_view path) override;
    bool MoveNoReplace(TOpenFile& file, std::wstring_view from, std::wstring_view to, std::error_code& ec) override;
    std::size_t MaxNameBytes(std::wstring_view folder) override;

private:
    bool Open();
    void Fail(std::wstring_view what, const std::error_code& ec);
    // Runs beside the run (a removal can take a millisecond); its complaints wait for the end, when they are
    // traced on the run's own thread.
    void RemoveOldJournals();
    // The path made absolute against the current folder (journals outlive the folder a run started in).
    std::wstring AbsolutePath(std::wstring_view path);

    TFileOps& fInner;
    std::wstring fFolder;
    TJournalHeader fHeader;
    std::wstring fFileName;
    std::wstring fPath;
    os::TAppendFile fFile;
    bool fFailed = false;
    // The current folder, asked at the first relative path: a run's relative paths all hang from it.
    std::wstring fCurrentFolder;
    std::thread fCleaner;
    std::vector<std::pair<std::wstring, std::error_code>> fRemoveFailures;
};

// The options field of a header.
std::wstring JournalOptions(bool supplier, bool subFolders);

// One field of a journal line and back.
std::wstring EscapeJournalField(std::wstring_view text);
std::wstring UnescapeJournalField(std::wstring_view text);

} // namespace rivanome

#endif
