#ifndef RIVANOME_RENAMING_RENAMERUN_H
#define RIVANOME_RENAMING_RENAMERUN_H

#include "renaming/RenameOneFile.h"

#include <string>
#include <string_view>

namespace rivanome
{

class TFileOps;

// What a run did, for front ends that report a status (the CLI's exit code).
struct TRunSummary
{
    bool InputError = false; // the input named no file; no file was touched
    bool Stopped = false;    // StopRequested ended the run before its last file
    bool Aborted = false;    // an error escaped (a read error of an invoice) and ended the run at once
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
    // The n-th file of the list (1-based) has been handled, after its log line.
    virtual void FileDone(int n, std::wstring_view path, TRenameOutcome outcome) = 0;
    // A point where the front end may repaint and take input: after each file's stream is closed.
    virtual void Yield() = 0;
    // The last thing a run does, on every way out, also when an error escapes; must not throw.
    virtual void RunFinished(const TRunSummary& summary) = 0;
};

// Turns the input text into a list of files and renames each of them, reporting through events, and keeps a
// journal of the renames in os::JournalFolder() for undo.
// An error that escapes a step (a read error of an invoice) ends the run at once, with no summary line:
// RunFinished reports it as Aborted and the error is then thrown on to the caller (std::runtime_error).
TRunSummary RenameRun(TRunEvents& events);
// The same with the per-file operations given (a test's faults) and no journal of its own.
TRunSummary RenameRun(TRunEvents& events, TFileOps& fileOps);
// The whole run without touching a file: the lines the real run would log, with the names it would give
// (names handed out earlier count as taken, names moved away from as free), closed by
// "Anteprima: N files da rinominare.". Renamed counts the files the run would rename.
TRunSummary PreviewRun(TRunEvents& events);

} // namespace rivanome

#endif
