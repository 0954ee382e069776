#ifndef RIVANOME_RENAMING_JOURNALPLACE_H
#define RIVANOME_RENAMING_JOURNALPLACE_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

// Where runs keep their journals, what time they take and how the journal's own files are written, handed to
// the run, undo and the front ends so that tests pin them; no OS header, so the views can take it too.
namespace rivanome
{

// The time a run starts: UTC, which names journals, and the local offset, which only the header shows.
struct TClockReading
{
    std::int64_t UtcMilliseconds = 0; // since 1970-01-01
    std::int32_t LocalOffsetMinutes = 0;
};

using TJournalClock = std::function<TClockReading()>;

// The system clock.
TClockReading SystemClockReading();

// The journal's own file calls, which tests fail as a full disk, a read-only folder or a broken device would:
// the error a call is to give, or none to make it.
enum class TJournalCall
{
    CreateFolder,
    Create,
    Append,
    Sync,
};

using TJournalFault = std::function<std::error_code(TJournalCall)>;

struct TJournalPlace
{
    std::wstring Folder;           // empty: the user's state folder (os::JournalFolder())
    TJournalClock Clock;           // empty: the system clock
    TJournalFault Fault = nullptr; // empty: none
};

} // namespace rivanome

#endif
