#ifndef RIVANOME_RENAMING_UNDO_H
#define RIVANOME_RENAMING_UNDO_H

#include "renaming/Journal.h"

#include <string>
#include <string_view>

namespace rivanome
{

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
};

struct TUndoSummary
{
    bool NoJournal = false;     // nothing to undo, or the journal could not be read
    bool AlreadyUndone = false; // the journal was undone before: nothing was touched
    bool Stopped = false;       // a stop ended it between files; the rest stays for the next undo
    int Undone = 0;
    int NotUndone = 0;
};

// The confirmation text that names a run: its time, input and number of files.
std::wstring DescribeJournal(const TJournal& journal);

// Takes back the renames of the journal, newest first: each file goes back to its old name with a move that
// never replaces, only while it still has the size and modification time of the journal and the old name is
// free; otherwise a line says why and the file stays. Each rename taken back is recorded in the journal, so a
// stopped undo resumes where it stopped; a journal walked to its end is marked and never undone again.
TUndoSummary UndoJournal(const TJournal& journal, TUndoEvents& events);
// Undoes the journal at the path; an empty path means the newest journal of os::JournalFolder() not yet undone.
TUndoSummary UndoRun(std::wstring_view journalPath, TUndoEvents& events);

} // namespace rivanome

#endif
