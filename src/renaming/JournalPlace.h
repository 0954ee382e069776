#ifndef RIVANOME_RENAMING_JOURNALPLACE_H
#define RIVANOME_RENAMING_JOURNALPLACE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Where runs keep their journals, what time they take and how often they sync them, handed to the run, undo and
// the front ends so that tests pin them; no OS header, so the views can take it too.
namespace rivanome
{

// The time a run starts: UTC, which orders journals, and the local offset, which only the header shows.
struct TClockReading
{
    std::int64_t UtcMilliseconds = 0; // since 1970-01-01
    std::int32_t LocalOffsetMinutes = 0;
};

using TJournalClock = std::function<TClockReading()>;

// The system clock.
TClockReading SystemClockReading();

struct TJournalPlace
{
    std::wstring Folder; // empty: the user's state folder (os::JournalFolder())
    TJournalClock Clock; // empty: the system clock
    // Records a run writes between two syncs beside it, so that the sync at its end has little left to write.
    std::size_t SyncEveryBytes = std::size_t{256} << 10;
};

} // namespace rivanome

#endif
