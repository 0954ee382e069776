#ifndef RIVANOME_RENAMING_JOURNALPLACE_H
#define RIVANOME_RENAMING_JOURNALPLACE_H

#include "VyxFunct/DateTime.h"

#include <functional>
#include <string>
#include <system_error>

// Where runs keep their journals, the clock they read and how the journal's own file calls fail, handed to
// the run, undo and the front ends so that tests pin them; no OS header, so the views can take it too.
namespace rivanome
{

// The journal's own file calls, which tests fail as a full disk, a read-only folder or a broken device would.
enum class TJournalCall
{
    CreateFolder,
    Create,
    Append,
    Sync,
};

struct TJournalPlace
{
    std::wstring Folder;                                          // empty: the user's state folder
    std::function<vyx::TClockReading()> Clock;                    // empty: the system clock
    std::function<std::error_code(TJournalCall)> Fault = nullptr; // the error a call is to give; empty: none
};

} // namespace rivanome

#endif
