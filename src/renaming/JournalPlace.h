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

namespace os
{
class TAppendFile;
}

// The time a run starts: UTC, which names journals, and the local offset, which only the header shows.
struct TClockReading
{
    std::int64_t UtcMilliseconds = 0; // since 1970-01-01
    std::int32_t LocalOffsetMinutes = 0;
};

using TJournalClock = std::function<TClockReading()>;

// The system clock.
TClockReading SystemClockReading();

// The journal's own file calls, through the OS layer; tests override one to fail it as a full disk, a
// read-only folder or a broken device would.
class TJournalFiles
{
public:
    virtual ~TJournalFiles() = default;
    [[nodiscard]] virtual bool CreateFolder(std::wstring_view folder, std::error_code& ec);
    [[nodiscard]] virtual bool Create(os::TAppendFile& file, std::wstring_view path, std::string_view firstRecord,
                                      std::error_code& ec);
    [[nodiscard]] virtual bool Append(os::TAppendFile& file, std::string_view bytes, std::error_code& ec);
    [[nodiscard]] virtual bool Sync(os::TAppendFile& file, std::error_code& ec);
};

struct TJournalPlace
{
    std::wstring Folder;            // empty: the user's state folder (os::JournalFolder())
    TJournalClock Clock;            // empty: the system clock
    TJournalFiles* Files = nullptr; // empty: the OS layer's
};

} // namespace rivanome

#endif
