#ifndef RIVANOME_RENAMING_JOURNAL_H
#define RIVANOME_RENAMING_JOURNAL_H

#include "os/Files.h"
#include "renaming/FileOps.h"
#include "renaming/JournalPlace.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// The journal of a real run: one UTF-8 text file per run that tried to rename a file, named by the run's UTC
// start and a sequence number ("20261217T063012345Z-0.txt"), and held by its run while the run lasts. Its first
// line is "Rivanome", the local start time, the input as typed and the options; it is on disk before the first
// move. Each move is written before it is made: old full path, new full path, size, modification time, volume
// and file id; a line "\tmoved\tK" or "\tfailed\tK" then says what became of the K-th. Fields are
// tab-separated; "%", control characters and bytes of names that are not UTF-8 are written as %XX. Undo
// appends "\tundone\tK" once the K-th file is back, "\tleft\tK" when it can never come back, and "\tcomplete"
// once every file is one or the other. Journals of older versions (local-time names, lines of four fields
// written after each move) still read.
namespace rivanome
{

// How many journals the folder keeps; older ones are removed when a new one is made.
inline constexpr std::size_t kJournalsKept = 50;

// What the run says of a move.
enum class TMoveState
{
    Moved,
    Failed,
    Unconfirmed, // written before the move, and the run ended before it said more: either name may hold it
};

// What undo has done with a move.
enum class TUndoMark
{
    Open,   // still to be taken back (also after a try that left it for a retry)
    Undone, // back under its old name
    Left,   // can never come back: gone, changed or replaced
};

// A move as the journal keeps it.
struct TJournalEntry
{
    std::wstring OldPath;
    std::wstring NewPath;
    os::TFileStamp Stamp; // with the file's identity where the line has one
    TMoveState Move = TMoveState::Moved;
    TUndoMark Undo = TUndoMark::Open;
};

// What a run's header says.
struct TJournalHeader
{
    std::wstring Started; // local time, "2026-12-17 06:30:12"
    std::wstring Input;
    std::wstring Options; // "--customer --subfolders", empty for the defaults

    bool operator==(const TJournalHeader&) const = default;
};

// A journal as read back.
struct TJournal
{
    std::wstring Path;
    TJournalHeader Header;
    std::vector<TJournalEntry> Entries;
    bool Complete = false; // undo has nothing left to try
};

// The folder the place names: its own, else the user's state folder.
std::wstring JournalFolderOf(const TJournalPlace& place);

// Reads a journal from what it holds. False when the bytes are no journal.
[[nodiscard]] bool ParseJournal(std::string_view bytes, TJournal& journal);
// Reads a journal, holding it while it reads. False with ec set when it cannot be read: device_or_resource_busy
// while its run (or an undo) holds it, invalid_argument when it is no journal.
[[nodiscard]] bool ReadJournal(std::wstring_view path, TJournal& journal, std::error_code& ec);
// The journals of the folder, oldest first (older versions' names before every new one).
std::vector<std::wstring> ListJournals(std::wstring_view folder);

enum class TLastJournal
{
    Found,
    None,
    Running, // the newest journal with anything left to undo is held by its run
};
// The newest journal of the folder that undo has not finished.
TLastJournal FindLastJournal(std::wstring_view folder, TJournal& journal);

// The file operations of a real run, journalling every move before it is made. The journal is made, held
// and synced before the first move: beside the run once Begin is called, else at the first move. A run that
// moves nothing leaves none; a journal that cannot be written is traced once, at the first move, and the run
// goes on without it.
class TJournalFileOps final : public TFileOps
{
public:
    // The run starts now, by the place's clock: that time names the journal.
    TJournalFileOps(TFileOps& inner, const TJournalPlace& place);
    // Writes the last move's outcome, syncs and releases the journal.
    ~TJournalFileOps() override;
    TJournalFileOps(const TJournalFileOps&) = delete;
    TJournalFileOps& operator=(const TJournalFileOps&) = delete;

    // Starts making the journal beside the run, with the header the run expects to have at its first move.
    void Begin(std::wstring input, std::wstring options);
    // The run's input and options, for the header; before the first move. A journal begun with another header
    // is made again at the first move.
    void SetRunText(std::wstring input, std::wstring options);

    // The run makes no more moves: the last outcome is written, and the journal is cut and synced beside the
    // rest of the run's end. A move after it is journalled all the same, once that sync is done.
    void MovesDone();

    bool ProbeForWrite(std::wstring_view path, std::unique_ptr<TOpenFile>& readable) override;
    std::unique_ptr<TOpenFile> OpenForRead(std::wstring_view path, std::error_code& ec) override;
    bool EntryExists(std::wstring_view path) override;
    bool GetFileStamp(std::wstring_view path, os::TFileStamp& stamp) override;
    bool MoveNoReplace(TOpenFile& file, std::wstring_view from, std::wstring_view to, std::error_code& ec) override;
    std::size_t MaxNameBytes(std::wstring_view folder) override;

private:
    // What making the journal went through: on the helper's thread, and traced only by the run's.
    struct TOpenResult
    {
        std::wstring What; // empty when the journal was made
        std::error_code Error;
    };
    TOpenResult Create(const std::string& headerBytes);
    // The journal made (or the one begun taken), at the first move.
    bool Open();
    // The helper beside the run: makes the journal when asked to, then removes old journals once a move is
    // made, syncs the records written so far when asked, and cuts and syncs the journal once the moves are
    // done, until it is stopped.
    void StartHelper(std::string headerBytes);
    void Help(const std::string& headerBytes);
    // Waits for the journal begun beside the run to be made (or not).
    void WaitForJournal();
    // Asks the helper to read the records' room ahead of them, when they come near the end of what it read.
    void AskReadAhead();
    // Takes the journal back from the helper after MovesDone, once its sync is done, tracing a failed one;
    // false when no MovesDone was pending.
    bool TakeBackFromEnd();
    // Ends the helper; old journals asked to be removed are removed first.
    void StopHelper();
    void Fail(std::wstring_view what, const std::error_code& ec);
    // Removes and releases the journal begun when it holds only its header.
    void RemoveHeaderOnly();
    // Complaints wait for the end, when they are traced on the run's own thread.
    void RemoveOldJournals();
    static bool IsAbsolute(std::wstring_view path);
    // Appends the path, made absolute and escaped, in UTF-8.
    void AppendPathField(std::string& line, std::wstring_view path);

    TFileOps& fInner;
    std::wstring fFolder;
    TClockReading fStart;
    std::size_t fSyncEveryBytes;
    TJournalHeader fHeader;
    TJournalHeader fBegunHeader; // the header of the journal begun beside the run
    bool fBegun = false;         // begun, and not yet taken by the first move
    std::wstring fPath;
    os::TAppendFile fFile;
    bool fFailed = false;
    std::size_t fMoves = 0;
    // The outcome of the last move, written with the next record (or at the end): one write per move. The
    // record is built after it in the same buffer, kept from move to move.
    std::string fLine;
    std::uint64_t fWritten = 0;     // bytes of records written
    std::uint64_t fSyncAskedAt = 0; // fWritten when the helper was last asked to sync
    std::uint64_t fAheadTo = 0;     // where the records' room was asked to be read ahead to
    bool fEnding = false;           // MovesDone handed the journal to the helper, which may still be syncing it
    // The current folder, asked at the first relative path: a run's relative paths all hang from it.
    std::wstring fCurrentFolder;

    std::thread fHelper;
    std::mutex fHelperMutex;
    std::condition_variable fHelperWake;
    // Under the mutex:
    bool fMade = false; // the helper has made the journal, or failed to (fOpened says)
    TOpenResult fOpened;
    bool fCleanWanted = false; // a move was made: old journals go
    bool fSyncWanted = false;
    bool fAheadWanted = false; // the room from fAheadFrom on, kReadAheadBytes of it
    std::uint64_t fAheadFrom = 0;
    bool fEndWanted = false; // the moves are done: cut and sync
    bool fEnded = false;     // and that was done, with fEndError
    std::error_code fEndError;
    bool fStopWanted = false;
    std::error_code fSyncError; // a sync beside the run failed: the sync at the end cannot vouch for it
    std::vector<std::pair<std::wstring, std::error_code>> fRemoveFailures;
};

// The options field of a header.
std::wstring JournalOptions(bool supplier, bool subFolders);

// One field of a journal line and back.
std::wstring EscapeJournalField(std::wstring_view text);
std::wstring UnescapeJournalField(std::wstring_view text);

// The name of a journal started at the given UTC time with the given sequence number, and its local header
// time; exposed for tests of the order.
std::wstring JournalFileName(std::int64_t utcMilliseconds, std::uint64_t sequence);
std::wstring LocalStartText(const TClockReading& reading);

} // namespace rivanome

#endif
