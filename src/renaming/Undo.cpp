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
        return vyx::IsAbsolutePath(path) && !vyx::NamePart(path).empty() && marked.find(L"/../") == std::wstring::npos;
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

    // The run of the journal named, unless undone before.
    TUndoSummary Named(std::wstring_view path)
    {
        if (!Take(path, {}, {}))
            return fSummary;
        if (fRuns.back().Journal.Complete) {
            fEvents.Log(L"Esecuzione gi\u00E0 annullata.");
            return TUndoSummary{.AlreadyUndone = true};
        }
        if (!fEvents.Confirm(fRuns.back().Journal))
            return TUndoSummary{.Refused = true};
        Run();
        return Done();
    }

    // The last run not yet undone, with those overlapping it; runs an undo tried before whose files are all stuck
    // again do not hold back the runs before them.
    TUndoSummary LastRuns(const std::vector<TJournalListing>& journals)
    {
        for (const TJournalListing& listed : journals) {
            if (listed.Error)
                Unusable(listed.Path, listed.Error);
        }
        for (auto it = journals.rbegin(); it != journals.rend() && !it->Error; ++it) {
            const bool first = fRuns.empty();
            if (it->Complete || Holds(it->Path))
                continue;
            if (!Take(it->Path, first ? L"" : L"Si annulla anche l'esecuzione precedente, del ", L"."))
                return fSummary;
            // The question is about the last run, before the runs that overlap it join.
            const TJournal& last = fRuns.back().Journal;
            if (!TakeOverlapping(journals, *it))
                return fSummary;
            if (first && !fEvents.Confirm(last))
                return TUndoSummary{.Refused = true};
            const bool tried = std::any_of(
                std::next(fRuns.begin(), static_cast<std::ptrdiff_t>(fTried)), fRuns.end(), [](const TTaken& run) {
                    return std::any_of(run.Journal.Entries.begin(), run.Journal.Entries.end(),
                                       [](const TJournalEntry& e) { return e.Undo != TUndoMark::Open; });
                });
            Run();
            if (fSummary.Stopped || !tried || fSummary.Undone > 0 || fSummary.NotUndone == 0)
                break;
        }
        if (fRuns.empty()) {
            fEvents.Log(L"Nessuna esecuzione da annullare.");
            return TUndoSummary{.NoJournal = true};
        }
        return Done();
    }

private:
    TUndoSummary Done()
    {
        fEvents.Log(L"Annullati " + std::to_wstring(fSummary.Undone) + L" files.");
        return fSummary;
    }

    // Holds and reads the journal and names its run after said; false with the reason logged when it cannot.
    bool Take(std::wstring_view path, std::wstring_view said, std::wstring_view end)
    {
        TTaken& taken = fRuns.emplace_back();
        std::error_code ec;
        if (taken.File.OpenHeld(path, ec) && ReadJournal(path, taken.Journal, ec)) {
            const TJournalHeader& header = taken.Journal.Header;
            if (!said.empty())
                fEvents.Log(std::wstring(said) + header.Started + L" (\"" + header.Input + L"\")" + std::wstring(end));
            return true;
        }
        fRuns.pop_back();
        fSummary.Running = ec == std::errc::device_or_resource_busy;
        fSummary.Refused = !fSummary.Running;
        if (fSummary.Running) {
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

    bool Holds(std::wstring_view path) const
    {
        return std::any_of(fRuns.begin(), fRuns.end(), [path](const TTaken& run) { return run.Journal.Path == path; });
    }

    // Takes the runs whose moves fall among those of last and the runs taken with it; false when one is still going.
    bool TakeOverlapping(const std::vector<TJournalListing>& journals, const TJournalListing& last)
    {
        std::int64_t from = last.Header.Start;
        std::int64_t to = last.Last;
        for (bool grew = from != 0; grew;) {
            grew = false;
            for (const TJournalListing& other : journals) {
                if (other.Error || other.Complete || other.Header.Start == 0 || other.Last < from ||
                    other.Header.Start > to || Holds(other.Path))
                    continue;
                if (!Take(other.Path, L"Si annulla insieme l'esecuzione del ",
                          L", che ha rinominato files nello stesso tempo."))
                    return false;
                from = std::min(from, other.Header.Start);
                to = std::max(to, other.Last);
                grew = true;
            }
        }
        return true;
    }

    // Takes back the runs taken and not yet tried, all their moves in one order: newest first, again and again
    // while any of them moves, since one may free another's name. What stays keeps its last reason.
    void Run()
    {
        std::vector<TPending> pending;
        for (auto run = std::next(fRuns.begin(), static_cast<std::ptrdiff_t>(fTried)); run != fRuns.end(); ++run) {
            for (std::size_t k = 1; k <= run->Journal.Entries.size(); ++k) {
                if (IsOpen(run->Journal.Entries[k - 1]))
                    pending.push_back({&*run, k, {}, {}});
            }
        }
        fTried = fRuns.size();
        const auto key = [](const TPending& p) {
            return std::make_tuple(p.Entry().Time, p.Run->Journal.Header.Order, p.K);
        };
        std::sort(pending.begin(), pending.end(), [&key](const auto& a, const auto& b) { return key(a) > key(b); });
        for (bool progress = true; progress && !fSummary.Stopped;) {
            progress = false;
            for (auto it = pending.begin(); it != pending.end() && !fSummary.Stopped;) {
                fSummary.Stopped = fEvents.StopRequested();
                const bool decided = !fSummary.Stopped && Try(*it);
                it = decided ? pending.erase(it) : std::next(it);
                progress = progress || decided;
                if (decided)
                    fEvents.Yield();
            }
        }
        // After a stop the files not yet back wait for the next undo, unsaid.
        for (TPending& p : fSummary.Stopped ? std::vector<TPending>() : pending) {
            if (p.ForGood)
                Record(p, TUndoMark::Left);
            Report(p.Entry(), p.Why.empty() ? L"Non annullato: " + vyx::WithFullStop(os::ErrorText(p.Error))
                                            : std::wstring(p.Why));
        }
        for (TTaken& run : fRuns) {
            const bool done = std::none_of(run.Journal.Entries.begin(), run.Journal.Entries.end(), IsOpen);
            if (done && !fSummary.Stopped && !run.Journal.Complete)
                Write(run, "\tcomplete\n");
            std::error_code ec;
            if (!run.File.Sync(ec))
                vyx::DebugTrace(L"journal " + run.Journal.Path + L" cannot be synced: " + os::ErrorText(ec));
            run.Journal.Complete = run.Journal.Complete || done;
        }
    }

    // One try at one file: true once it is decided (back, or back already); else the reason stays in p.
    bool Try(TPending& p)
    {
        TJournalEntry& entry = p.Entry();
        const os::TFileIdentity& id = entry.Stamp.Identity;
        p.ForGood = true;
        if (!PlainMove(entry)) {
            p.Why = L"Non annullato: la riga del registro non \u00E8 valida.";
            return false;
        }
        os::TFileStamp found;
        os::TFileStamp atOld;
        const bool there = fFileOps.GetFileStamp(entry.NewPath, found);
        // The birth is compared last: a file changed in place is "modified" wherever its system keeps the birth.
        const bool sameNode = there && found.Identity.Volume == id.Volume && found.Identity.FileId == id.FileId;
        if (!sameNode && fFileOps.GetFileStamp(entry.OldPath, atOld) && atOld.Identity == id) {
            // Never moved (its run was killed first) or back already; a killed move may have reserved the new name.
            if (entry.Move == TMoveState::Unconfirmed)
                RemoveReservation(entry.NewPath, entry.Time);
            Record(p, TUndoMark::Undone);
            return true;
        }
        p.Why = !there ? L"Non annullato: file non trovato."
                : !sameNode || (found == entry.Stamp && !(found.Identity == id))
                    ? L"Non annullato: il file \u00E8 stato sostituito."
                : !(found == entry.Stamp) ? L"Non annullato: il file \u00E8 stato modificato."
                                          : L"";
        return p.Why.empty() && MoveBack(p);
    }

    bool MoveBack(TPending& p)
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
            Record(p, TUndoMark::Undoing);
        if (!fFileOps.MoveNoReplace(*moving, entry.NewPath, entry.OldPath, p.Error)) {
            p.Why = p.Error == std::errc::file_exists ? L"Non annullato: il nome originale \u00E8 occupato." : L"";
            return false;
        }
        Record(p, TUndoMark::Undone);
        Report(entry, {});
        return true;
    }

    // An empty file no program holds, made after the move was recorded: the reservation of a killed move.
    void RemoveReservation(const std::wstring& path, std::int64_t recorded)
    {
        os::TFileStamp stamp;
        std::unique_ptr<TOpenFile> held;
        std::error_code ec;
        if (recorded != 0 && fFileOps.GetFileStamp(path, stamp) && stamp.Size == 0 &&
            stamp.ModTime + os::kFileTimeUnitsPerSecond >= recorded && fFileOps.ProbeForWrite(path, held))
            (void)os::RemoveFile(path, ec);
    }

    void Report(const TJournalEntry& entry, std::wstring_view why)
    {
        const std::wstring prefix = vyx::FileNamePrefix(fSummary.Undone + fSummary.NotUndone + 1, entry.NewPath);
        fEvents.Log(why.empty() ? prefix + L" ->  \"" + vyx::ShownName(vyx::NamePart(entry.OldPath)) + L"\""
                                : prefix + std::wstring(why));
        ++(why.empty() ? fSummary.Undone : fSummary.NotUndone);
    }

    void Record(const TPending& p, TUndoMark mark)
    {
        static constexpr const char* kTags[] = {"", "undoing", "undone", "left"};
        p.Entry().Undo = mark;
        Write(*p.Run, std::string("\t") + kTags[static_cast<int>(mark)] + "\t" + std::to_string(p.K) + "\n");
    }

    static void Write(TTaken& run, const std::string& line)
    {
        // A line cut short (a full disk, a kill) is ended first, so that ours stands on its own.
        std::error_code ec;
        run.Journal.EndsInLine = run.Journal.EndsInLine || run.File.Append("\n", ec);
        if (!run.Journal.EndsInLine || !run.File.Append(line, ec))
            vyx::DebugTrace(L"journal " + run.Journal.Path + L" cannot be written: " + os::ErrorText(ec));
    }

    TUndoEvents& fEvents;
    TFileOps& fFileOps;
    TUndoSummary fSummary;
    std::list<TTaken> fRuns; // a list: pending files point into it
    std::size_t fTried = 0;  // runs whose files Run has tried
};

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
        folder.empty() ? std::vector<TJournalListing>() : ListJournals(folder);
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
    return journalPath.empty() ? undo.LastRuns(journals) : undo.Named(journalPath);
}

TUndoSummary UndoRun(std::wstring_view journalPath, TUndoEvents& events, const TJournalPlace& place)
{
    TOsFileOps fileOps;
    return UndoRun(journalPath, events, place, fileOps);
}

} // namespace rivanome
