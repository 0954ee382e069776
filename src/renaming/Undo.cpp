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
    std::wstring_view Why; // a fixed reason; empty with Error for the system's
    std::error_code Error;
    bool ForGood = false; // can never come back: recorded as left
    TJournalEntry& Entry() const { return Run->Journal.Entries[K - 1]; }
};

// Old and new names absolute, in one folder and without "..": a line that says otherwise was not written by a
// run, and undo moves nothing for it.
bool PlainMove(const TJournalEntry& entry)
{
    const auto plain = [](std::wstring_view path) {
        std::wstring marked = L"/" + std::wstring(path) + L"/";
        for (wchar_t& c : marked)
            c = os::PathDelimiters().find(c) != std::wstring_view::npos ? L'/' : c; // Windows takes "/" as well
        return path.size() > 1 && !vyx::NamePart(path).empty() && marked.find(L"/../") == std::wstring::npos &&
               (marked[1] == L'/' || path[1] == L':');
    };
    const std::wstring oldFolder = vyx::FolderPart(entry.OldPath);
    const std::wstring newFolder = vyx::FolderPart(entry.NewPath);
    return plain(entry.OldPath) && plain(entry.NewPath) && entry.Stamp.Identity.Known() &&
           (os::FileNamesIgnoreCase() ? os::UpperCase(oldFolder) == os::UpperCase(newFolder)
                                      : os::SameStoredName(oldFolder, newFolder));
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
            taken.TriedBefore = std::any_of(taken.Journal.Entries.begin(), taken.Journal.Entries.end(),
                                            [](const TJournalEntry& e) { return e.Undo != TUndoMark::Open; });
            return true;
        }
        fRuns.pop_back();
        summary.Running = ec == std::errc::device_or_resource_busy;
        summary.Refused = !summary.Running;
        if (summary.Running) {
            fEvents.Log(kRunInProgress);
        } else {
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
    bool Moved() const { return fMoved; }

    // Takes back the runs taken and not yet tried, all their moves in one order.
    void Run(TUndoSummary& summary)
    {
        std::vector<TPending> pending;
        for (auto run = std::next(fRuns.begin(), static_cast<std::ptrdiff_t>(fTried)); run != fRuns.end(); ++run) {
            for (std::size_t k = 1; k <= run->Journal.Entries.size(); ++k) {
                if (IsOpen(run->Journal.Entries[k - 1]))
                    pending.push_back({&*run, k, {}, {}});
            }
        }
        fTried = fRuns.size();
        Settle(pending, summary);
        // After a stop the files not yet back wait for the next undo, unsaid.
        for (TPending& p : summary.Stopped ? std::vector<TPending>() : pending) {
            if (p.ForGood)
                Record(p, TUndoMark::Left, "left");
            Report(p.Entry(),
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

private:
    // Tries every pending file, newest move first, again and again while any of them moves: one may free
    // another's name. What stays pending keeps its last reason.
    void Settle(std::vector<TPending>& pending, TUndoSummary& summary)
    {
        const auto key = [](const TPending& p) {
            return std::make_tuple(p.Entry().Time, p.Run->Journal.Header.Order, p.K);
        };
        std::sort(pending.begin(), pending.end(), [&key](const auto& a, const auto& b) { return key(a) > key(b); });
        for (bool progress = true; progress && !pending.empty();) {
            progress = false;
            for (auto it = pending.begin(); it != pending.end();) {
                if (fEvents.StopRequested()) {
                    summary.Stopped = true;
                    return;
                }
                const bool decided = Try(*it, summary);
                it = decided ? pending.erase(it) : std::next(it);
                progress = progress || decided;
                if (decided)
                    fEvents.Yield();
            }
        }
    }

    // One try at one file: true once it is decided (back, or back already); else the reason stays in p.
    bool Try(TPending& p, TUndoSummary& summary)
    {
        TJournalEntry& entry = p.Entry();
        p.ForGood = true;
        os::TFileStamp found;
        const bool plain = PlainMove(entry);
        const bool there = plain && fFileOps.GetFileStamp(entry.NewPath, found);
        os::TFileIdentity named = found.Identity;
        named.Birth = 0; // compared last: a file changed in place is "modified" wherever its system keeps the birth
        os::TFileStamp atOld;
        if (!plain) {
            p.Why = L"Non annullato: la riga del registro non \u00E8 valida.";
        } else if ((!there || !(named == entry.Stamp.Identity)) && fFileOps.GetFileStamp(entry.OldPath, atOld) &&
                   atOld.Identity == entry.Stamp.Identity) {
            // Never moved (its run was killed before the move), or back already; a killed move may have left its
            // reservation under the new name.
            if (entry.Move == TMoveState::Unconfirmed)
                RemoveReservation(entry.NewPath, entry.Time);
            Record(p, TUndoMark::Undone, "undone");
            return true;
        } else if (!there) {
            p.Why = L"Non annullato: file non trovato.";
        } else if (!(named == entry.Stamp.Identity) ||
                   (found == entry.Stamp && !(found.Identity == entry.Stamp.Identity))) {
            p.Why = L"Non annullato: il file \u00E8 stato sostituito.";
        } else if (!(found == entry.Stamp)) {
            p.Why = L"Non annullato: il file \u00E8 stato modificato.";
        } else {
            return MoveBack(p, summary);
        }
        return false;
    }

    bool MoveBack(TPending& p, TUndoSummary& summary)
    {
        TJournalEntry& entry = p.Entry();
        p.ForGood = false;
        if (entry.Undo == TUndoMark::Undoing) // a killed undo's reservation of the old name
            RemoveReservation(entry.OldPath, entry.Time);
        // Held as a run holds the file it renames, so no run moves it meanwhile.
        std::unique_ptr<TOpenFile> moving;
        if (!fFileOps.ProbeForWrite(entry.NewPath, moving) || !moving) {
            p.Why = L"Non annullato: il file \u00E8 in uso.";
            return false;
        }
        if (entry.Undo != TUndoMark::Undoing)
            Record(p, TUndoMark::Undoing, "undoing");
        if (!fFileOps.MoveNoReplace(*moving, entry.NewPath, entry.OldPath, p.Error)) {
            p.Why = p.Error == std::errc::file_exists ? L"Non annullato: il nome originale \u00E8 occupato." : L"";
            return false;
        }
        Record(p, TUndoMark::Undone, "undone");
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

    void Report(const TJournalEntry& entry, std::wstring_view why, TUndoSummary& summary)
    {
        const std::wstring prefix = vyx::FileNamePrefix(++fReported, entry.NewPath);
        fEvents.Log(why.empty() ? prefix + L" ->  \"" + vyx::ShownName(vyx::NamePart(entry.OldPath)) + L"\""
                                : prefix + std::wstring(why));
        ++(why.empty() ? summary.Undone : summary.NotUndone);
    }

    void Record(const TPending& p, TUndoMark mark, const char* tag)
    {
        p.Entry().Undo = mark;
        std::error_code ec;
        if (!Append(*p.Run, std::string("\t") + tag + "\t" + std::to_string(p.K) + "\n", ec))
            vyx::DebugTrace(L"journal " + p.Run->Journal.Path + L" cannot be written: " + os::ErrorText(ec));
    }

    static bool Append(TTaken& run, const std::string& line, std::error_code& ec)
    {
        // A line cut short (a full disk, a kill) is ended first, so that ours stands on its own.
        run.Journal.EndsInLine = run.Journal.EndsInLine || run.File.Append("\n", ec);
        return run.Journal.EndsInLine && run.File.Append(line, ec);
    }

    TUndoEvents& fEvents;
    TFileOps& fFileOps;
    std::list<TTaken> fRuns; // a list: pending files point into it
    std::size_t fTried = 0;  // runs whose files Run has tried
    int fReported = 0;
    bool fMoved = false;
};

// Takes the runs whose moves fall among those of the run just taken (listed as last), and of those taken with
// it. False when one of them is still going: then no file is touched.
bool TakeOverlapping(TUndo& undo, const std::vector<TJournalListing>& journals, const TJournalListing& last,
                     TUndoEvents& events, TUndoSummary& summary, bool& tried)
{
    std::int64_t from = last.Header.Start;
    std::int64_t to = last.Last;
    for (bool grew = from != 0; grew;) {
        grew = false;
        for (const TJournalListing& other : journals) {
            if (other.Error || other.Complete || other.Header.Start == 0 || other.Last < from ||
                other.Header.Start > to || undo.Holds(other.Path))
                continue;
            if (!undo.Take(other.Path, summary))
                return false;
            const TJournalHeader& header = undo.Last().Journal.Header;
            events.Log(L"Si annulla insieme l'esecuzione del " + header.Started + L" (\"" + header.Input +
                       L"\"), che ha rinominato files nello stesso tempo.");
            tried = tried || undo.Last().TriedBefore;
            from = std::min(from, other.Header.Start);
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
        const TJournalHeader& header = undo.Last().Journal.Header;
        if (!first) {
            events.Log(L"Si annulla anche l'esecuzione precedente, del " + header.Started + L" (\"" + header.Input +
                       L"\").");
        }
        bool tried = undo.Last().TriedBefore;
        if (!TakeOverlapping(undo, journals, *it, events, summary, tried))
            return summary;
        if (first && !events.Confirm(undo.Last().Journal))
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

std::wstring DescribeJournal(const TJournal& journal)
{
    const auto left = std::count_if(journal.Entries.begin(), journal.Entries.end(), IsOpen);
    return L"Esecuzione del " + journal.Header.Started + L"\nInput: \"" + journal.Header.Input + L"\"\n" +
           std::to_wstring(left) + L" files da riportare al nome originale.";
}

TUndoSummary UndoRun(std::wstring_view journalPath, TUndoEvents& events, const TJournalPlace& place, TFileOps& fileOps)
{
    const std::wstring folder = journalPath.empty() ? JournalFolderOf(place) : vyx::FolderPart(journalPath);
    const std::vector<TJournalListing> journals =
        !folder.empty() && os::DirExists(folder) ? ListJournals(folder) : std::vector<TJournalListing>();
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
