// The journal reader on any bytes (a journal can be cut, edited or written by another program), and the field
// escape's round trip on any text the bytes decode to.
#include "os/Text.h"
#include "renaming/Journal.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    rivanome::TJournal journal;
    if (rivanome::ParseJournal(bytes, journal)) {
        // What was read once reads the same again.
        rivanome::TJournal again;
        if (!rivanome::ParseJournal(bytes, again) || again.Entries.size() != journal.Entries.size() ||
            again.Complete != journal.Complete)
            std::abort();
    }

    // Any name, escaped for a journal line, comes back exactly, and holds no tab or line break.
    const std::wstring text = rivanome::os::Utf8ToWide(bytes);
    const std::wstring escaped = rivanome::EscapeJournalField(text);
    if (escaped.find_first_of(L"\t\r\n") != std::wstring::npos || rivanome::UnescapeJournalField(escaped) != text)
        std::abort();
    return 0;
}
