#ifndef RIVANOME_RENAMING_JOURNAL_H
#define RIVANOME_RENAMING_JOURNAL_H

#include "os/Files.h"
#include "renaming/FileOps.h"
#include "renaming/JournalPlace.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// The journal of a real run: one UTF-8 text file per run, named by the run's UTC start and a sequence number
// ("20261217T063012345Z-0.txt"), made and held by its run before it lists its files. Its first line is
// "Rivanome", the local start time, the input as typed, the options, the run's number, one more than any
// journal of the folder had (runs are ordered by that number, whatever their names or the clock say), and the
// time it was made (runs whose times overlap are taken back together, in the order of their moves). Each
// move is written before it is made: old path, new path, size, modification time, the file's identity
// (volume, file id, birth time) and the time of the move; a line "\tmoved\tK" or "\tfailed\tK" then says what
// became of the K-th. Undo appends "\tundoing\tK" before it moves the K-th back, "\tundone\tK" once it is
// back, "\tleft\tK" when it can never come back, and "\tcomplete" once every file is one or the other. Fields
// are tab-separated; "%", control characters and bytes of names that are not UTF-8 are written as %XX. Only
// lines ended by a line break count: one cut short by a full disk or a kill says nothing.
namespace rivanome
{

// How many journals the folder keeps; older ones are removed when a run has kept its own.
inline constexpr std::size_t kJournalsKept = 50;

enum class TMoveState
{
    Moved,
    Failed,
    Unconfirmed, // written before the move, and the run ended before it said more: either name may hold it
};

enum class TUndoMark
{
    Open,    // still to be taken back
    Undoing, // an undo was moving it back when it ended: its reservation may hold the old name
    Undone,  // back under its old name
    Left,    // can never come back: gone, changed or replaced
};

// A move as the journal keeps it.
struct TJournalEntry
{
    std::wstring OldPath;
    std::wstring NewPath;
    os::TFileStamp Stamp;  // with the file's identity
    std::int64_t Time = 0; // just before the move, in file-time units (os::FileTimeNow); 0 in older journals
    TMoveState Move = TMoveState::Unconfirmed;
    TUndoMark Undo = TUndoMark::Open;
};

struct TJournalHeader
{
    std::wstring Started; // local time, "2026-12-17 06:30:12"
    std::wstring Input;
    std::wstring Options;    // "--customer --subfolders", empty for the defaults
    std::uint64_t Order = 0; // the run's number; 0 in older journals, which come before every numbered one
    std::int64_t Start = 0;  // when the journal was made, in file-time units; 0 in older journals
};

struct TJournal
{
    std::wstring Path;
    TJournalHeader Header;
    std::vector<TJournalEntry> Entries;
    bool Complete = false;  // undo has nothing left to try
    bool EndsInLine = true; // the last byte ends a line (an undo appending starts a new one otherwise)
};

// The folder the place names: its own, else the user's state folder.
std::wstring JournalFolderOf(const TJournalPlace& place);
// The options field of a header.
std::wstring JournalOptions(bool supplier, bool subFolders);

// Reads a journal from its bytes. False when they are no journal.
[[nodiscard]] bool ParseJournal(std::string_view bytes, TJournal& journal);
// Reads a journal a block at a time. False with ec set when it cannot be read: invalid_argument when it is
// no journal.
[[nodiscard]] bool ReadJournal(std::wstring_view path, TJournal& journal, std::error_code& ec);

// A journal of the folder as its first and last blocks tell it, or why it cannot be read.
struct TJournalListing
{
    std::wstring Path;
    TJournalHeader Header;
    std::error_code Error;
    std::int64_t First = 0; // the time the run started (or of its first move), and of its last move; 0: unknown
    std::int64_t Last = 0;
    bool Complete = false; // undo has nothing left to try
};

// The files of the folder named as journals, oldest first: by run number, then by the time of their last
// move (runs that started together); unreadable ones first.
std::vector<TJournalListing> ListJournals(std::wstring_view folder);

// A record that cannot be written: the run stops before the move it was for.
class TJournalError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The file operations of a real run, writing each move to the journal before making it, and its outcome
// with the next record (one write per move). Open makes and holds the journal; a move without one is refused
// unless Disable said the run goes on without undo. A record that cannot be written throws TJournalError
// before its move. The journal is synced and released by Close (or the destructor); one without a move is
// removed.
class TJournalFileOps final : public TFileOps
{
public:
    TJournalFileOps(TFileOps& inner, const TJournalPlace& place);
    ~TJournalFileOps() override;
    TJournalFileOps(const TJournalFileOps&) = delete;
    TJournalFileOps& operator=(const TJournalFileOps&) = delete;

    // Makes, holds and syncs the journal with its header; false with the reason when it cannot.
    [[nodiscard]] bool Open(const std::wstring& input, const std::wstring& options, std::error_code& ec);
    // The run goes on without a journal: moves are made unrecorded.
    void Disable() { fDisabled = true; }
    const TJournalPlace& Place() const { return fPlace; }
    // Writes the last outcome, syncs and releases the journal, and removes the oldest beyond those kept;
    // false with the reason when what was written cannot be made durable.
    [[nodiscard]] bool Close(std::error_code& ec);

    bool ProbeForWrite(std::wstring_view path, std::unique_ptr<TOpenFile>& readable) override;
    std::unique_ptr<TOpenFile> OpenForRead(std::wstring_view path, std::error_code& ec) override;
    bool EntryExists(std::wstring_view path) override;
    bool GetFileStamp(std::wstring_view path, os::TFileStamp& stamp) override;
    bool MoveNoReplace(TOpenFile& file, std::wstring_view from, std::wstring_view to, std::error_code& ec) override;
    std::size_t MaxNameBytes(std::wstring_view folder) override;

private:
    void AppendPath(std::wstring_view path);

    TFileOps& fInner;
    TJournalPlace fPlace;
    std::wstring fPath;
    os::TAppendFile fFile;
    std::string fLine; // the last move's outcome, then the next record
    std::size_t fMoves = 0;
    std::wstring fCurrentFolder; // asked at the first relative path
    bool fDisabled = false;
};

// One field of a journal line and back.
std::wstring EscapeJournalField(std::wstring_view text);
std::wstring UnescapeJournalField(std::wstring_view text);

} // namespace rivanome

#endif
