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
#include <utility>
#include <vector>

// A run's journal: UTF-8 text named by the run's UTC start and a sequence ("20261217T063012345Z-0.txt"), made
// and held by its run before it lists its files. Header line: "Rivanome", local start time, input, options, run
// number (one above any in the folder: runs are ordered by it, whatever names or clocks say) and when it was
// made. Before each move: old path, new path, size, modification time, identity (volume, file id, birth) and
// time; then "\tmoved\tK" or "\tfailed\tK" for the K-th. Undo adds "\tundoing\tK", "\tundone\tK", "\tleft\tK"
// (never comes back) and "\tcomplete". Fields are tab-separated; "%", control characters and bytes of names
// that are not UTF-8 are written %XX. Only lines ended by a line break count.
namespace rivanome
{

// How many journals the folder keeps; a run that kept its own removes the oldest beyond them.
inline constexpr std::size_t kJournalsKept = 50;

enum class TMoveState
{
    Moved,
    Failed,
    Unconfirmed, // the run ended between the record and its outcome: either name may hold the file
};

enum class TUndoMark
{
    Open,
    Undoing, // an undo ended while moving it back: its reservation may hold the old name
    Undone,
    Left, // gone, changed or replaced: never comes back
};

struct TJournalEntry
{
    std::wstring OldPath;
    std::wstring NewPath;
    os::TFileStamp Stamp;  // with the file's identity
    std::int64_t Time = 0; // just before the move (os::FileTimeNow); 0 in older journals
    TMoveState Move = TMoveState::Unconfirmed;
    TUndoMark Undo = TUndoMark::Open;
};

struct TJournalHeader
{
    std::wstring Started; // local time, "2026-12-17 06:30:12"
    std::wstring Input;
    std::wstring Options;    // "--customer --subfolders", empty for the defaults
    std::uint64_t Order = 0; // 0 in older journals, which come before every numbered one
    std::int64_t Start = 0;  // when the journal was made (os::FileTimeNow); 0 in older journals
};

struct TJournal
{
    std::wstring Path;
    TJournalHeader Header;
    std::vector<TJournalEntry> Entries;
    bool Complete = false;  // undo has nothing left to try
    bool EndsInLine = true; // else an undo appending starts a new line first
};

// The folder the place names: its own, else the user's state folder.
std::wstring JournalFolderOf(const TJournalPlace& place);
// The options field of a header.
std::wstring JournalOptions(bool supplier, bool subFolders);

// Reads a journal from its bytes; false when they are no journal.
[[nodiscard]] bool ParseJournal(std::string_view bytes, TJournal& journal);
// Reads a journal in bounded memory, whatever its size; false with ec set (invalid_argument: no journal).
[[nodiscard]] bool ReadJournal(std::wstring_view path, TJournal& journal, std::error_code& ec);

// A journal as its first and last blocks tell it, or why it cannot be read.
struct TJournalListing
{
    std::wstring Path;
    TJournalHeader Header;
    std::error_code Error;
    std::int64_t Last = 0; // the time of its last move; 0: unknown (none, or an older journal)
    bool Complete = false;
};

// The folder's journals, unreadable ones first, then oldest first: by run number, then by their last move.
std::vector<TJournalListing> ListJournals(std::wstring_view folder);

// A record that cannot be written: the run stops before the move it was for.
class TJournalError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The file operations of a real run: each move is written to the journal before it is made, and its outcome
// with the next record. Without an open journal a move is refused, unless Disable said the run goes on without
// undo. Close (or the destructor) syncs and releases the journal; one without a move is removed.
class TJournalFileOps final : public TFileOpsWrapper
{
public:
    TJournalFileOps(TFileOps& inner, const TJournalPlace& place) : TFileOpsWrapper(inner), fPlace(place) {}
    ~TJournalFileOps() override;
    TJournalFileOps(const TJournalFileOps&) = delete;
    TJournalFileOps& operator=(const TJournalFileOps&) = delete;

    // Makes, holds and syncs the journal with its header; false with the reason when it cannot.
    [[nodiscard]] bool Open(const std::wstring& input, const std::wstring& options, std::error_code& ec);
    void Disable() { fDisabled = true; }
    const TJournalPlace& Place() const { return fPlace; }
    // Writes the last outcome, syncs and releases the journal and removes the oldest beyond those kept (as the
    // folder was when the journal was made); false with the reason when the journal cannot be made durable.
    [[nodiscard]] bool Close(std::error_code& ec);

    bool MoveNoReplace(TOpenFile& file, std::wstring_view from, std::wstring_view to, std::error_code& ec) override;
    // The record, then the move; its outcome waits for the confirmation.
    bool MoveUnconfirmed(TOpenFile& file, std::wstring_view from, std::wstring_view to, std::error_code& ec) override;
    bool ConfirmMove(TOpenFile& file, std::wstring_view from, std::wstring_view to, std::error_code& ec) override;

private:
    bool Faulted(TJournalCall call, std::error_code& ec) const;
    bool Append(std::string_view bytes, std::error_code& ec);
    void AppendPath(std::wstring_view path);

    TJournalPlace fPlace;
    std::wstring fPath;
    os::TAppendFile fFile;
    std::string fLine; // the outcomes known since the last write, then the next record
    std::size_t fMoves = 0;
    std::vector<std::pair<const TOpenFile*, std::size_t>> fUnconfirmed; // moves made, by their number
    std::wstring fCurrentFolder;                                        // asked at the first relative path
    std::vector<std::wstring> fOldest;                                  // removed once this journal is kept
    bool fDisabled = false;
};

// One field of a journal line and back.
std::wstring EscapeJournalField(std::wstring_view text);
std::wstring UnescapeJournalField(std::wstring_view text);

} // namespace rivanome

#endif
