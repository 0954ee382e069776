#include "renaming/Undo.h"

#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Files.h"
#include "os/Text.h"
#include "renaming/FileOps.h"

#include <memory>
#include <string>
#include <system_error>

namespace rivanome
{
namespace
{

constexpr std::size_t kMaxJournalBytes = std::size_t{64} << 20;

// Appends undo's records to the journal it holds; a journal that cannot be written is traced once, and undo
// goes on (a second undo then finds the files already back, and moves nothing).
class TUndoRecorder
{
public:
    TUndoRecorder(os::TAppendFile& file, const std::wstring& path) : fFile(file), fPath(path) {}
    ~TUndoRecorder()
    {
        std::error_code ec;
        if (fFile.IsOpen() && !fFile.Sync(ec))
            Fail(ec);
    }
    TUndoRecorder(const TUndoRecorder&) = delete;
    TUndoRecorder& operator=(const TUndoRecorder&) = delete;

    void Record(std::wstring_view tag, std::size_t k = 0)
    {
        std::wstring line = L"\t" + std::wstring(tag);
        if (k != 0)
            line += L"\t" + std::to_wstring(k);
        std::error_code ec;
        if (fFile.IsOpen() && !fFile.Append(os::WideToUtf8(line + L"\n"), ec))
            Fail(ec);
    }

private:
    void Fail(const std::error_code& ec)
    {
        fFile.Close();
        vyx::DebugTrace(L"journal " + fPath + L" cannot be written: " + os::ErrorText(ec));
    }

    os::TAppendFile& fFile;
    const std::wstring& fPath;
};

// The file at a name is the journal's: the same identity where both know it, else (journals of older
// versions) whatever is there.
bool SameFile(const os::TFileStamp& journal, const os::TFileStamp& found)
{
    return !journal.Identity.Known() || !found.Identity.Known() || journal.Identity == found.Identity;
}

TUndoSummary Refuse(TUndoEvents& events, std::wstring_view journalPath, const std::error_code& ec)
{
    if (ec == std::errc::device_or_resource_busy) {
        events.Log(kRunInProgress);
        return TUndoSummary{.Running = true};
    }
    const std::wstring why = ec == std::errc::invalid_argument ? L"non \u00E8 un registro di Rivanome."
                                                               : vyx::WithFullStop(os::ErrorText(ec));
    events.Log(L"Il registro \"" + vyx::ShownName(journalPath) + L"\" non si pu\u00F2 usare: " + why);
    return TUndoSummary{.NoJournal = true};
}

// What undo did with one journal line.
enum class TEntryResult
{
    AlreadyBack, // never moved (its run was killed before the move) or back already: nothing to say
    Back,
    Left,  // can never come back: gone, replaced, changed
    Retry, // may come back next time: in use, its old name taken
};

struct TEntryOutcome
{
    TEntryResult Result;
    std::wstring Why;
};

TEntryOutcome UndoEntry(const TJournalEntry& entry, TFileOps& fileOps)
{
    os::TFileStamp found;
    const bool there = fileOps.GetFileStamp(entry.NewPath, found);
    if (!(there && SameFile(entry.Stamp, found)) && entry.Stamp.Identity.Known()) {
        os::TFileStamp atOld;
        if (fileOps.GetFileStamp(entry.OldPath, atOld) && atOld.Identity == entry.Stamp.Identity)
            return {TEntryResult::AlreadyBack, {}};
    }
    // Held as a run holds the file it renames, so no run moves it meanwhile, and moved only while the name
    // still holds that same file.
    std::unique_ptr<TOpenFile> moving;
    const bool held = there && fileOps.ProbeForWrite(entry.NewPath, moving) && moving != nullptr;
    if (held)
        (void)moving->OpenedStamp(found);
    if (!there)
        return {TEntryResult::Left, L"Non annullato: file non trovato."};
    if (!SameFile(entry.Stamp, found))
        return {TEntryResult::Left, L"Non annullato: il file \u00E8 stato sostituito."};
    if (found != entry.Stamp)
        return {TEntryResult::Left, L"Non annullato: il file \u00E8 stato modificato."};
    // Open elsewhere, locked by another run: it may be free next time.
    if (!held)
        return {TEntryResult::Retry, L"Non annullato: il file \u00E8 in uso."};
    std::error_code ec;
    if (!fileOps.MoveNoReplace(*moving, entry.NewPath, entry.OldPath, ec)) {
        // A taken name, a locked file or a name taken by another file meanwhile may all be different next time.
        return {TEntryResult::Retry, ec == std::errc::file_exists
                                         ? L"Non annullato: il nome originale \u00E8 occupato."
                                         : L"Non annullato: " + vyx::WithFullStop(os::ErrorText(ec))};
    }
    return {TEntryResult::Back, {}};
}

} // namespace

std::wstring DescribeJournal(const TJournal& journal)
{
    int left = 0;
    for (const TJournalEntry& entry : journal.Entries)
        left += entry.Undo == TUndoMark::Open && entry.Move != TMoveState::Failed ? 1 : 0;
    return L"Esecuzione del " + journal.Header.Started + L"\nInput: \"" + journal.Header.Input + L"\"\n" +
           std::to_wstring(left) + L" files da riportare al nome originale.";
}

TUndoSummary UndoJournal(std::wstring_view journalPath, TUndoEvents& events, TFileOps& fileOps)
{
    TUndoSummary summary;
    // Held from the read to the last record: no run writes it meanwhile, and no other undo works on it.
    os::TAppendFile file;
    std::string bytes;
    std::error_code ec;
    TJournal journal;
    journal.Path = journalPath;
    if (!file.OpenHeld(journalPath, ec) || !file.ReadAll(kMaxJournalBytes, bytes, ec))
        return Refuse(events, journalPath, ec);
    if (!ParseJournal(bytes, journal))
        return Refuse(events, journalPath, std::make_error_code(std::errc::invalid_argument));
    if (journal.Complete) {
        summary.AlreadyUndone = true;
        events.Log(L"Esecuzione gi\u00E0 annullata.");
        return summary;
    }
    events.JournalTaken(journal);
    TUndoRecorder recorder(file, journal.Path);
    int n = 0;
    bool open = false; // a file stays for the next undo
    for (std::size_t i = journal.Entries.size(); i-- > 0;) {
        const TJournalEntry& entry = journal.Entries[i];
        if (entry.Undo != TUndoMark::Open || entry.Move == TMoveState::Failed)
            continue;
        if (events.StopRequested()) {
            summary.Stopped = true;
            break;
        }
        const std::size_t k = i + 1;
        const TEntryOutcome outcome = UndoEntry(entry, fileOps);
        if (outcome.Result == TEntryResult::AlreadyBack) {
            recorder.Record(L"undone", k);
            continue;
        }
        ++n;
        const std::wstring prefix = vyx::FileNamePrefix(n, entry.NewPath);
        if (outcome.Result == TEntryResult::Back) {
            recorder.Record(L"undone", k);
            events.Log(prefix + L" ->  \"" + vyx::ShownName(vyx::NamePart(entry.OldPath)) + L"\"");
            ++summary.Undone;
        } else {
            if (outcome.Result == TEntryResult::Left) {
                recorder.Record(L"left", k);
            } else {
                open = true;
            }
            events.Log(prefix + outcome.Why);
            ++summary.NotUndone;
        }
        events.Yield();
    }
    if (!summary.Stopped && !open)
        recorder.Record(L"complete");
    events.Log(L"Annullati " + std::to_wstring(summary.Undone) + L" files.");
    return summary;
}

TUndoSummary UndoJournal(std::wstring_view journalPath, TUndoEvents& events)
{
    TOsFileOps fileOps;
    return UndoJournal(journalPath, events, fileOps);
}

TUndoSummary UndoRun(std::wstring_view journalPath, TUndoEvents& events, const TJournalPlace& place, TFileOps& fileOps)
{
    if (!journalPath.empty())
        return UndoJournal(journalPath, events, fileOps);
    TJournal journal;
    switch (FindLastJournal(JournalFolderOf(place), journal)) {
    case TLastJournal::None:
        events.Log(L"Nessuna esecuzione da annullare.");
        return TUndoSummary{.NoJournal = true};
    case TLastJournal::Running:
        events.Log(kRunInProgress);
        return TUndoSummary{.Running = true};
    case TLastJournal::Found:
        break;
    }
    return UndoJournal(journal.Path, events, fileOps);
}

TUndoSummary UndoRun(std::wstring_view journalPath, TUndoEvents& events, const TJournalPlace& place)
{
    TOsFileOps fileOps;
    return UndoRun(journalPath, events, place, fileOps);
}

} // namespace rivanome
