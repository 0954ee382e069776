// The journal reader on any bytes (a journal can be cut, edited or written by another program): what it reads,
// written again as a journal, reads back field for field; and the field escape's round trip on any text the
// bytes decode to.
#include "os/Text.h"
#include "renaming/Journal.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{

std::string Line(const rivanome::TJournal& journal)
{
    using rivanome::EscapeJournalField;
    const rivanome::TJournalHeader& h = journal.Header;
    std::wstring text = L"Rivanome\t" + EscapeJournalField(h.Started) + L"\t" + EscapeJournalField(h.Input) + L"\t" +
                        EscapeJournalField(h.Options) + L"\t" + std::to_wstring(h.Order) + L"\n";
    std::size_t k = 0;
    for (const rivanome::TJournalEntry& e : journal.Entries) {
        const rivanome::os::TFileIdentity& id = e.Stamp.Identity;
        text += EscapeJournalField(e.OldPath) + L"\t" + EscapeJournalField(e.NewPath) + L"\t" +
                std::to_wstring(e.Stamp.Size) + L"\t" + std::to_wstring(e.Stamp.ModTime) + L"\t" +
                std::to_wstring(id.Volume) + L"\t" + std::to_wstring(id.FileId) + L"\t" + std::to_wstring(id.Birth) +
                L"\t" + std::to_wstring(e.Time) + L"\n";
        const std::wstring number = std::to_wstring(++k) + L"\n";
        if (e.Move != rivanome::TMoveState::Unconfirmed)
            text += (e.Move == rivanome::TMoveState::Moved ? L"\tmoved\t" : L"\tfailed\t") + number;
        if (e.Undo != rivanome::TUndoMark::Open)
            text += (e.Undo == rivanome::TUndoMark::Undoing  ? L"\tundoing\t"
                     : e.Undo == rivanome::TUndoMark::Undone ? L"\tundone\t"
                                                             : L"\tleft\t") +
                    number;
    }
    if (journal.Complete)
        text += L"\tcomplete\n";
    return rivanome::os::WideToUtf8(text);
}

bool SameEntries(const rivanome::TJournal& a, const rivanome::TJournal& b)
{
    if (a.Entries.size() != b.Entries.size() || a.Complete != b.Complete || a.Header.Input != b.Header.Input ||
        a.Header.Order != b.Header.Order)
        return false;
    for (std::size_t i = 0; i < a.Entries.size(); ++i) {
        const rivanome::TJournalEntry& x = a.Entries[i];
        const rivanome::TJournalEntry& y = b.Entries[i];
        if (x.OldPath != y.OldPath || x.NewPath != y.NewPath || !(x.Stamp == y.Stamp) ||
            x.Stamp.Identity.Volume != y.Stamp.Identity.Volume || x.Stamp.Identity.FileId != y.Stamp.Identity.FileId ||
            x.Stamp.Identity.Birth != y.Stamp.Identity.Birth || x.Time != y.Time || x.Move != y.Move ||
            x.Undo != y.Undo)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    rivanome::TJournal journal;
    if (rivanome::ParseJournal(bytes, journal)) {
        // Escaping may lengthen a line past what the reader takes as a line at all (damage): not compared.
        const std::string written = Line(journal);
        std::size_t longest = 0;
        for (std::size_t start = 0, end = 0; start < written.size(); start = end + 1) {
            end = written.find('\n', start);
            longest = std::max(longest, end - start);
        }
        rivanome::TJournal again;
        if (longest < 60000 && (!rivanome::ParseJournal(written, again) || !SameEntries(journal, again)))
            std::abort();
    }

    // Any name, escaped for a journal line, comes back exactly, and holds no tab or line break.
    const std::wstring text = rivanome::os::Utf8ToWide(bytes);
    const std::wstring escaped = rivanome::EscapeJournalField(text);
    if (escaped.find_first_of(L"\t\r\n") != std::wstring::npos || rivanome::UnescapeJournalField(escaped) != text)
        std::abort();
    return 0;
}
