#include "renaming/Undo.h"

#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Files.h"
#include "os/Text.h"
#include "renaming/FileOps.h"

#include <algorithm>
#include <list>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace rivanome
{
namespace
{

// A run being taken back: its journal, held so that no run writes it and no other undo works on it.
struct TTaken
{
    TJournal Journal;
    os::TAppendFile File;
    bool TriedBefore = false;
};

// One file to take back, and what stops it for now.
struct TPending
{
    TTaken* Run;
    std::size_t K;         // 1-based, as the journal numbers its moves
    std::wstring_view Why; // one of the fixed reasons; empty with Error for the system's
    std::error_code Error; // why the move back failed
    bool ForGood = false;  // the file can never come back: recorded as left
};

bool SameName(std::wstring_view a, std::wstring_view b)
{
    return os::FileNamesIgnoreCase() ? os::UpperCase(a) == os::UpperCase(b) : os::SameStoredName(a, b);
}

// Old and new names in one folder, absolute and without "..": a journal line that says otherwise was not
// written by a run, and undo moves nothing for it.
bool PlainMove(const TJournalEntry& entry)
{
    const auto plain = [](std::wstring_view path) {
        if (path.size() < 2 || vyx::NamePart(path).empty())
            return false;
        const std::wstring delimiters = std::wstring(os::PathDelimiters()) + L"/"; // Windows takes "/" as well
        for (std::size_t start = 0; start <= path.size();) {
            const std::size_t end = std::min(path.find_first_of(delimiters, start), path.size());
            if (path.substr(start, end - start) == L"..")
                return false;
            start = end + 1;
        }
        return os::PathDelimiters().find(path.front()) != std::wstring_view::npos || path[1] == L':';
    };
    return plain(entry.OldPath) && plain(entry.NewPath) && entry.Stamp.Identity.Known() &&
           SameName(vyx::FolderPart(entry.OldPath), vyx::FolderPart(entry.NewPath));
}

bool IsOpen(const TJournalEntry& entry)
{
    return (entry.Undo == TUndoMark::Open || entry.Undo == TUndoMark::Undoing) && entry.Move != TMoveState::Failed;
}

class TUndo
{
public:
    TUndo(TUndoEvents& events, TFileOps& fileOps) : fEvents(events), fFileOps(fileOps) {}

    // Holds and reads the journal; false with the reason logged when it cannot be taken.
    bool Take(std::wstring_view path, TUndoSummary& summary)
    {
        TTaken& taken = fRuns.emplace_back();
        std::error_code ec;
        if (taken.File.OpenHeld(path, ec) && ReadJournal(path, taken.Journal, ec)) {
            for (const TJournalEntry& entry : taken.Journal.Entries)
                taken.TriedBefore = taken.TriedBefore || entry.Undo != TUndoMark::Open;
            return true;
        }
        fRuns.pop_back();
        if (ec == std::errc::device_or_resource_busy) {
            summary.Running = true;
            fEvents.Log(kRunInProgress);
        } else {
            summary.Refused = true;
            Unusable(path, ec);
        }
        return false;
    }
    void Unusable(std::wstring_view path, const std::error_code& ec)
    {
        fEvents.Log(L"Il registro \"" + vyx::ShownName(vyx::NamePart(path)) + L"\" non si pu\u00F2 usare: " +
                    (ec == std::errc::invalid_argument ? L"non \u00E8 un registro di Rivanome."
                                                       : vyx::WithFullStop(os::ErrorText(ec))));
    }
    TTaken& Last() { return fRuns.back(); }

    bool Holds(std::wstring_view path) const
    {
        return std::any_of(fRuns.begin(), fRuns.end(), [path](const TTaken& run) { return run.Journal.Path == path; });
    }

    // Takes back the runs taken and not yet tried, all their moves in one order.
    void Run(TUndoSummary& summary)
    {
        std::vector<TPending> pending;
        for (auto run = std::next(fRuns.begin(), static_cast<std::ptrdiff_t>(fTried)); run != fRuns.end(); ++run)
            AddPending(*run, pending);
        fTried = fRuns.size();
        Settle(pending, summary);
        // After a stop the files not yet back wait for the next undo, unsaid.
        for (TPending& p : summary.Stopped ? std::vector<TPending>() : pending) {
            if (p.ForGood)
                Record(p, TUndoMark::Left, L"left");
            Report(p.Run->Journal.Entries[p.K - 1],
                   p.Why.empty() ? L"Non annullato: " + vyx::WithFullStop(os::ErrorText(p.Error)) : std::wstring(p.Why),
                   summary);
        }
        for (TTaken& run : fRuns) {
            const bool done = std::none_of(run.Journal.Entries.begin(), run.Journal.Entries.end(), IsOpen);
            std::error_code ec;
            if ((done && !summary.Stopped && !run.Journal.Complete && !Append(run, "\tcomplete\n", ec)) ||
                !run.File.Sync(ec))
                vyx::DebugTrace(L"journal " + run.Journal.Path + L" cannot be written: " + os::ErrorText(ec));
            run.Journal.Complete = run.Journal.Complete || done;
        }
    }

    bool Moved() const { return fMoved; }

private:
    static void AddPending(TTaken& run, std::vector<TPending>& pending)
    {
        for (std::size_t k = 1; k <= run.Journal.Entries.size(); ++k) {
            if (IsOpen(run.Journal.Entries[k - 1]))
                pending.push_back({&run, k, {}, {}});
        }
    }

    // Tries every pending file, newest move first, again and again while any of them moves: one may free
    // another's name. What is left pending keeps its last reason.
    void Settle(std::vector<TPending>& pending, TUndoSummary& summary)
    {
        const auto key = [](const TPending& p) {
            return std::make_tuple(p.Run->Journal.Entries[p.K - 1].Time, p.Run->Journal.Header.Order, p.K);
        };
        std::sort(pending.begin(), pending.end(),
                  [&key](const TPending& a, const TPending& b) { return key(a) > key(b); });
        for (bool progress = true; progress && !pending.empty();) {
            progress = false;
            for (auto it = pending.begin(); it != pending.end();) {
                if (fEvents.StopRequested()) {
                    summary.Stopped = true;
                    return;
                }
                if (!Try(*it, summary)) {
                    ++it;
                    continue;
                }
                it = pending.erase(it);
                progress = true;
                fEvents.Yield();
            }
        }
    }

    // One try at one file: true once it is decided (back, or back already); else the reason stays in p.
    bool Try(TPending& p, TUndoSummary& summary)
    {
        TJournalEntry& entry = p.Run->Journal.Entries[p.K - 1];
        p.ForGood = true;
        if (!PlainMove(entry)) {
            p.Why = L"Non annullato: la riga del registro non \u00E8 valida.";
            return false;
        }
        os::TFileStamp found;
        const bool there = fFileOps.GetFileStamp(entry.NewPath, found);
        os::TFileIdentity named = found.Identity;
        named.Birth = 0; // compared last: a file changed in place is "modified" wherever its system keeps the birth
        if (!there || !(named == entry.Stamp.Identity)) {
            os::TFileStamp atOld;
            if (fFileOps.GetFileStamp(entry.OldPath, atOld) && atOld.Identity == entry.Stamp.Identity) {
                // Never moved (its run was killed before the move), or back already; a killed move may have left
                // its reservation under the new name.
                if (entry.Move == TMoveState::Unconfirmed)
                    RemoveReservation(entry.NewPath, entry.Time);
                Record(p, TUndoMark::Undone, L"undone");
                return true;
            }
            p.Why = there ? L"Non annullato: il file \u00E8 stato sostituito." : L"Non annullato: file non trovato.";
            return false;
        }
        if (!(found == entry.Stamp) || !(found.Identity == entry.Stamp.Identity)) {
            p.Why = found == entry.Stamp ? L"Non annullato: il file \u00E8 stato sostituito."
                                         : L"Non annullato: il file \u00E8 stato modificato.";
            return false;
        }
        p.ForGood = false;
        // A killed undo's reservation of the old name.
        if (entry.Undo == TUndoMark::Undoing)
            RemoveReservation(entry.OldPath, entry.Time);
        // Held as a run holds the file it renames, so no run moves it meanwhile.
        std::unique_ptr<TOpenFile> moving;
        if (!fFileOps.ProbeForWrite(entry.NewPath, moving) || !moving) {
            p.Why = L"Non annullato: il file \u00E8 in uso.";
            return false;
        }
        if (entry.Undo != TUndoMark::Undoing)
            Record(p, TUndoMark::Undoing, L"undoing");
        if (!fFileOps.MoveNoReplace(*moving, entry.NewPath, entry.OldPath, p.Error)) {
            p.Why = p.Error == std::errc::file_exists ? L"Non annullato: il nome originale \u00E8 occupato." : L"";
            return false;
        }
        Record(p, TUndoMark::Undone, L"undone");
        fMoved = true;
        Report(entry, {}, summary);
        return true;
    }

    // An empty file no program holds, made under the name after the move was recorded: the reservation of a
    // move killed before its rename.
    void RemoveReservation(const std::wstring& path, std::int64_t recorded)
    {
        os::TFileStamp stamp;
        std::unique_ptr<TOpenFile> held;
        std::error_code ec;
        if (recorded != 0 && fFileOps.GetFileStamp(path, stamp) && stamp.Size == 0 &&
            stamp.ModTime + os::kFileTimeUnitsPerSecond >= recorded && fFileOps.ProbeForWrite(path, held))
            (void)os::RemoveFile(path, ec);
    }

    void Report(const TJournalEntry& entry, const std::wstring& why, TUndoSummary& summary)
    {
        const std::wstring prefix = vyx::FileNamePrefix(++fReported, entry.NewPath);
        if (why.empty()) {
            fEvents.Log(prefix + L" ->  \"" + vyx::ShownName(vyx::NamePart(entry.OldPath)) + L"\"");
            ++summary.Undone;
        } else {
            fEvents.Log(prefix + why);
            ++summary.NotUndone;
        }
    }

    void Record(const TPending& p, TUndoMark mark, std::wstring_view tag)
    {
        p.Run->Journal.Entries[p.K - 1].Undo = mark;
        std::error_code ec;
        if (!Append(*p.Run, "\t" + os::WideToUtf8(tag) + "\t" + std::to_string(p.K) + "\n", ec))
            vyx::DebugTrace(L"journal " + p.Run->Journal.Path + L" cannot be written: " + os::ErrorText(ec));
    }

    static bool Append(TTaken& run, const std::string& line, std::error_code& ec)
    {
        // A line cut short (a full disk, a kill) is ended first, so that ours stands on its own.
        const bool ended = run.Journal.EndsInLine || run.File.Append("\n", ec);
        run.Journal.EndsInLine = ended;
        return ended && run.File.Append(line, ec);
    }

    TUndoEvents& fEvents;
    TFileOps& fFileOps;
    std::list<TTaken> fRuns; // a list: pending files point into it
    int fReported = 0;
    bool fMoved = false;
    std::size_t fTried = 0; // runs whose files Run has tried
};

} // namespace

std::wstring DescribeJournal(const TJournal& journal)
{
    const auto left = std::count_if(journal.Entries.begin(), journal.Entries.end(), IsOpen);
    return L"Esecuzione del " + journal.Header.Started + L"\nInput: \"" + journal.Header.Input + L"\"\n" +
           std::to_wstring(left) + L" files da riportare al nome originale.";
}

namespace
{

// Takes the runs whose moves fall among those of the run just taken (it listed as last): all their moves go
// back in the order they were made. False when one of them is still going: then no file is touched.
bool TakeOverlapping(TUndo& undo, const std::vector<TJournalListing>& journals, const TJournalListing& last,
                     TUndoEvents& events, TUndoSummary& summary, bool& tried)
{
    std::int64_t from = last.First;
    std::int64_t to = last.Last;
    for (bool grew = from != 0; grew;) {
        grew = false;
        for (const TJournalListing& other : journals) {
            if (other.Error || other.Complete || other.First == 0 || other.Last < from || other.First > to ||
                undo.Holds(other.Path))
                continue;
            if (!undo.Take(other.Path, summary))
                return false;
            const TJournalHeader& header = undo.Last().Journal.Header;
            events.Log(L"Si annulla insieme l'esecuzione del " + header.Started + L" (\"" + header.Input +
                       L"\"), che ha rinominato files nello stesso tempo.");
            tried = tried || undo.Last().TriedBefore;
            from = std::min(from, other.First);
            to = std::max(to, other.Last);
            grew = true;
        }
    }
    return true;
}

// The last run not yet undone, with those overlapping it; a run tried before whose files are all stuck again
// does not hold back the runs before it.
TUndoSummary UndoLastRuns(TUndo& undo, const std::vector<TJournalListing>& journals, TUndoEvents& events)
{
    TUndoSummary summary;
    for (const TJournalListing& listed : journals) {
        if (listed.Error)
            undo.Unusable(listed.Path, listed.Error);
    }
    bool first = true;
    for (auto it = journals.rbegin(); it != journals.rend() && !it->Error; ++it) {
        if (it->Complete || undo.Holds(it->Path))
            continue;
        if (!undo.Take(it->Path, summary))
            return summary;
        const TJournal& last = undo.Last().Journal;
        if (!first) {
            events.Log(L"Si annulla anche l'esecuzione precedente, del " + last.Header.Started + L" (\"" +
                       last.Header.Input + L"\").");
        }
        bool tried = undo.Last().TriedBefore;
        if (!TakeOverlapping(undo, journals, *it, events, summary, tried))
            return summary;
        if (first && !events.Confirm(last))
            return TUndoSummary{.Refused = true};
        first = false;
        undo.Run(summary);
        if (summary.Stopped || !tried || undo.Moved() || summary.NotUndone == 0)
            break;
    }
    if (first) {
        events.Log(L"Nessuna esecuzione da annullare.");
        return TUndoSummary{.NoJournal = true};
    }
    events.Log(L"Annullati " + std::to_wstring(summary.Undone) + L" files.");
    return summary;
}

} // namespace

TUndoSummary UndoRun(std::wstring_view journalPath, TUndoEvents& events, const TJournalPlace& place, TFileOps& fileOps)
{
    const std::wstring folder = journalPath.empty() ? JournalFolderOf(place) : vyx::FolderPart(journalPath);
    std::vector<TJournalListing> journals;
    if (!folder.empty() && os::DirExists(folder))
        journals = ListJournals(folder);
    // One undo at a time: a second one would meet the first's files half moved.
    os::TAppendFile undoLock;
    std::error_code ec;
    if (!journals.empty() && !undoLock.OpenHeld(vyx::IncludeTrailingDelimiter(folder) + L"undo.lock", ec, true)) {
        if (ec == std::errc::device_or_resource_busy) {
            events.Log(kUndoInProgress);
            return TUndoSummary{.Busy = true};
        }
        vyx::DebugTrace(L"undo lock in " + folder + L" cannot be taken: " + os::ErrorText(ec));
    }
    TUndo undo(events, fileOps);
    if (journalPath.empty())
        return UndoLastRuns(undo, journals, events);
    TUndoSummary summary;
    if (!undo.Take(journalPath, summary))
        return summary;
    if (undo.Last().Journal.Complete) {
        events.Log(L"Esecuzione gi\u00E0 annullata.");
        return TUndoSummary{.AlreadyUndone = true};
    }
    if (!events.Confirm(undo.Last().Journal))
        return TUndoSummary{.Refused = true};
    undo.Run(summary);
    events.Log(L"Annullati " + std::to_wstring(summary.Undone) + L" files.");
    return summary;
}

TUndoSummary UndoRun(std::wstring_view journalPath, TUndoEvents& events, const TJournalPlace& place)
{
    TOsFileOps fileOps;
    return UndoRun(journalPath, events, place, fileOps);
}

} // namespace rivanome
