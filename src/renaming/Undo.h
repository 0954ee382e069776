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
    // A run about to be taken back, read while undo holds its journal and before any file moves; false
    // leaves it untouched (asked of the last run only: the runs its files are entangled with follow it).
    virtual bool Confirm(const TJournal& /*journal*/) { return true; }
};

struct TUndoSummary
{
    bool NoJournal = false;     // nothing to undo
    bool AlreadyUndone = false; // the journal named was undone before: nothing was touched
    bool Running = false;       // the run to take back is still going: nothing was touched
    bool Busy = false;          // another undo is going: nothing was touched
    bool Refused = false;       // not confirmed, or the journal named cannot be read
    bool Stopped = false;       // a stop ended it between files; the rest stays for the next undo
    int Undone = 0;
    int NotUndone = 0;
};

// The confirmation text that names a run: its time, input and number of files still to take back.
std::wstring DescribeJournal(const TJournal& journal);

// Takes back the run of the journal at the path or, with an empty path, the last run of the place's folder not
// yet undone with every run whose time overlaps it (each named in a line): all their moves in reverse order,
// again while any moves, as one freed name lets another file back. Unreadable journals are named first. A file
// goes back without replacing, only whole (identity, size and time) and within its folder; else a line says why.
// Files that never can come back are recorded so; the rest wait for the next undo, and runs all stuck again do
// not hold back the run before. One undo at a time per folder.
TUndoSummary UndoRun(std::wstring_view journalPath, TUndoEvents& events, const TJournalPlace& place = {});
TUndoSummary UndoRun(std::wstring_view journalPath, TUndoEvents& events, const TJournalPlace& place, TFileOps& fileOps);

inline constexpr std::wstring_view kRunInProgress = L"Un'esecuzione \u00E8 in corso; riprovare al termine.";
inline constexpr std::wstring_view kUndoInProgress = L"Un annullamento \u00E8 in corso; riprovare al termine.";

} // namespace rivanome

#endif
