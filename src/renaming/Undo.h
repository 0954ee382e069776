#ifndef RIVANOME_RENAMING_UNDO_H
#define RIVANOME_RENAMING_UNDO_H

#include "renaming/Journal.h"

#include <string>
#include <string_view>

namespace rivanome
{

class TFileOps;

// How an undo meets its front end.
class TUndoEvents
{
public:
    virtual ~TUndoEvents() = default;
    // True once the user asked to stop; checked before every file.
    virtual bool StopRequested() = 0;
    virtual void Log(std::wstring_view line) = 0;
    // A point between files where the front end may repaint and take input.
    virtual void Yield() = 0;
    // The run about to be taken back, read while undo holds its journal and before any file moves.
    virtual void JournalTaken(const TJournal& /*journal*/) {}
};

struct TUndoSummary
{
    bool NoJournal = false;     // nothing to undo, or the journal could not be read
    bool AlreadyUndone = false; // the journal was undone before: nothing was touched
    bool Running = false;       // the journal's run is still going: nothing was touched
    bool Stopped = false;       // a stop ended it between files; the rest stays for the next undo
    int Undone = 0;
    int NotUndone = 0;
};

// The confirmation text that names a run: its time, input and number of files still to take back.
std::wstring DescribeJournal(const TJournal& journal);

// Takes back the moves of the journal at the path, newest first, holding the journal meanwhile: each file
// goes back to its old name with a move that never replaces, only while the same file (its identity) with the
// journal's size and modification time is there; otherwise a line says why and the file stays. Each file
// back, and each that can never come back (gone, changed, replaced), is recorded in the journal; the journal
// is complete once no file is left to try, so files left for another reason (a taken name, a locked file) and
// the files after a stop are tried again by the next undo. A journal held by its run is not touched.
TUndoSummary UndoJournal(std::wstring_view journalPath, TUndoEvents& events, TFileOps& fileOps);
TUndoSummary UndoJournal(std::wstring_view journalPath, TUndoEvents& events);
// Undoes the journal at the path; an empty path means the newest journal of the place not yet undone.
TUndoSummary UndoRun(std::wstring_view journalPath, TUndoEvents& events, const TJournalPlace& place = {});
TUndoSummary UndoRun(std::wstring_view journalPath, TUndoEvents& events, const TJournalPlace& place, TFileOps& fileOps);

// The line that refuses to undo a run still going.
inline constexpr std::wstring_view kRunInProgress = L"Un'esecuzione \u00E8 in corso; riprovare al termine.";

} // namespace rivanome

#endif
