#ifndef RIVANOME_RENAMING_RENAMERUN_H
#define RIVANOME_RENAMING_RENAMERUN_H

#include "renaming/JournalPlace.h"
#include "renaming/ReadAhead.h"
#include "renaming/RenameOneFile.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace rivanome
{

class TFileOps;

// What a run did, for front ends that report a status (the CLI's exit code).
struct TRunSummary
{
    bool InputError = false;   // the input named no file; no file was touched
    bool Stopped = false;      // StopRequested ended the run before its last file
    bool Aborted = false;      // an error escaped (a read error of an invoice) and ended the run at once
    bool JournalError = false; // the journal for undo could not be kept: no file moved, or not all could be undone
    bool ListingError = false; // a folder could not be listed, or only in part
    int Renamed = 0;
    int AlreadyRenamed = 0;
    int Failed = 0;
};

// How a rename run meets its front end (the window, the CLI, a test). The queries are what the run reads;
// the events say what happens, in order, and each front end decides what they mean for its controls.
class TRunEvents
{
public:
    virtual ~TRunEvents() = default;

    // The input as typed.
    virtual std::wstring InputText() = 0;
    // The "search in subfolders" option; read only when the run searches with a mask.
    virtual bool SubFolders() = 0;
    // The naming option, read anew before every file: true names after the supplier, false the customer.
    virtual bool Supplier() = 0;
    // True when receipts, notifications and metadata files of the exchange system stay where they are instead
    // of following their invoice; read once, at the run's start.
    virtual bool InvoicesOnly() { return false; }
    // True once the user asked to stop (window closed, SIGINT); checked before every file.
    virtual bool StopRequested() = 0;

    // The first thing a run does (the window clears its log, disables "Chiudi" and repaints once).
    virtual void RunStarted() = 0;
    // One line of the run's log.
    virtual void Log(std::wstring_view line) = 0;
    // The input text was empty; the run ends without touching a file (the window focuses the input).
    virtual void InputRejected() = 0;
    // The list is built, before its first file: count files will be handled (a stop may end it sooner).
    virtual void FilesListed(int count) { (void)count; }
    // The journal undo needs cannot be made, for the reason given (its folder and the system's words); asked before the
    // first file, and only when there are files: true renames them all the same, without undo.
    virtual bool RunWithoutUndo(std::wstring_view reason)
    {
        (void)reason;
        return false;
    }
    // The n-th file of the list (1-based) has been handled, after its log line.
    virtual void FileDone(int n, std::wstring_view path, TRenameOutcome outcome) = 0;
    // A point where the front end may repaint and take input: after each file's stream is closed.
    virtual void Yield() = 0;
    // The last thing a run does, on every way out, also when an error escapes; must not throw.
    virtual void RunFinished(const TRunSummary& summary) = 0;
};

// Files whose first half (probe, open, read) runs ahead of the one being renamed, on threads of the run's own,
// each held open from its read to its move; the run still handles, logs and reports each file in list order.
inline constexpr std::size_t kReadAheadFiles = 32;

// How a front end runs: files read ahead (0: one at a time, for benchmarks).
struct TRunOptions
{
    std::size_t ReadAhead = kReadAheadFiles;
};

// Turns the input text into a list of files and renames each of them, reporting through events, and keeps a
// journal of the renames in the place's folder for undo, made before the files are listed. No file moves
// without its record: a journal that cannot be made asks RunWithoutUndo, and a record that cannot be written
// ends the run before its move (TJournalError, thrown on as below). Files are read ahead once their opens are
// seen to wait. An error that escapes a step (a read error of an invoice) ends the run at once, with no
// summary line: RunFinished reports it as Aborted and the error is then thrown on to the caller
// (std::runtime_error).
TRunSummary RenameRun(TRunEvents& events, const TJournalPlace& place = {}, const TRunOptions& options = {});
// The same with the per-file operations given (a test's faults), no journal of its own and readAhead files
// read ahead (0: one at a time). The probe and the open of fileOps are then called on other threads, from the
// first file on unless start says to wait for waiting opens as the other runs do.
TRunSummary RenameRun(TRunEvents& events, TFileOps& fileOps, std::size_t readAhead = kReadAheadFiles,
                      TReadAheadStart start = TReadAheadStart::AtOnce);
// The same with the per-file operations given, journalled in the place.
TRunSummary RenameRun(TRunEvents& events, TFileOps& fileOps, const TJournalPlace& place,
                      const TRunOptions& options = {});
// The whole run without touching a file: the lines the real run would log, with the names it would give
// (names handed out earlier count as taken, names moved away from as free), closed by
// "Anteprima: N files da rinominare.". Renamed counts the files the run would rename.
TRunSummary PreviewRun(TRunEvents& events, const TRunOptions& options = {});

} // namespace rivanome

#endif
