#include "renaming/RenameRun.h"

#include "VyxFunct/FindFile.h"
#include "VyxFunct/PathMacros.h"
#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Files.h"
#include "os/Find.h"
#include "os/System.h"
#include "os/Text.h"
#include "renaming/Companions.h"
#include "renaming/FileOps.h"
#include "renaming/Journal.h"
#include "renaming/KnownNames.h"
#include "renaming/ReadAhead.h"
#include "renaming/RenameOneFile.h"

#include <exception>
#include <set>
#include <string>
#include <vector>

namespace rivanome
{
namespace
{

// The search asked of the finder: archive plus normal files.
constexpr int kRunFileAttr = os::kAttrNormal | os::kAttrArchive;
// Threads that read ahead: enough that a file's five or six round trips (a share at a few milliseconds per call)
// keep ahead of the run's own two.
constexpr std::size_t kReadAheadThreads = 8;

// Reports RunFinished when the run leaves its scope, whichever way: a normal end, an input error or an
// error thrown out of a step.
class TRunFinishedGuard
{
public:
    TRunFinishedGuard(TRunEvents& events, TRunSummary& summary)
        : fEvents(events), fSummary(summary), fExceptionsAtStart(std::uncaught_exceptions())
    {
    }
    ~TRunFinishedGuard()
    {
        if (std::uncaught_exceptions() > fExceptionsAtStart)
            fSummary.Aborted = true;
        fEvents.RunFinished(fSummary);
    }
    TRunFinishedGuard(const TRunFinishedGuard&) = delete;
    TRunFinishedGuard& operator=(const TRunFinishedGuard&) = delete;

private:
    TRunEvents& fEvents;
    TRunSummary& fSummary;
    int fExceptionsAtStart;
};

// The files the input names, in the order they are handled; empty after an input error, which it logs.
// An existing file or folder is taken by its exact name, even with "?" or "*" in it (POSIX names may hold
// them): only a name that names nothing is a mask.
vyx::TFileList ListInputFiles(TRunEvents& events, std::wstring path, TRunSummary& summary)
{
    vyx::TFileList files;
    if (os::DirExists(path)) {
        path = vyx::IncludeTrailingDelimiter(path) + L"*.*";
    } else if (os::FileExists(path)) {
        files.Add(path);
        return files;
    } else if (!vyx::HasWildcard(path)) {
        events.Log(L"Il file \"" + vyx::ShownName(path) + L"\" non esiste.");
        return files;
    }
    vyx::TFindFile finder;
    finder.SetInSubFolders(events.SubFolders());
    finder.SetPathFileMask(path);
    finder.SetFileAttr(kRunFileAttr);
    files = finder.SearchForFileList();
    if (finder.Error()) {
        // Said, never taken for an empty folder: the files it could not list are not renamed.
        summary.ListingError = true;
        events.Log(L"La cartella \"" + vyx::ShownName(finder.ErrorFolder()) + L"\" non si pu\u00F2 leggere: " +
                   vyx::WithFullStop(os::ErrorText(finder.Error())));
    } else if (files.empty()) {
        events.Log(L"Nessun file trovato con \"" + vyx::ShownName(path) + L"\"");
    }
    return files;
}

// The path as the run takes it: a name that exists as written is taken as it is, "%" and all; only others have
// their macros expanded.
std::wstring RunPath(const std::wstring& path)
{
    return os::EntryExists(path) ? path : vyx::ExpandPathMacros(path);
}

// The files the input's paths name: those of its one path, or of each of its several paths (Explorer's
// selection handed to the window), each listed as one input is, in order, each file once. Of several, a path
// that lists nothing keeps its log line and the others still run; empty when none lists a file.
vyx::TFileList ListInputs(TRunEvents& events, const std::vector<std::wstring>& paths, TRunSummary& summary)
{
    if (paths.size() == 1)
        return ListInputFiles(events, RunPath(paths.front()), summary);
    vyx::TFileList files;
    std::set<std::wstring> listed;
    for (const std::wstring& one : paths) {
        const vyx::TFileList some = ListInputFiles(events, RunPath(one), summary);
        for (std::size_t i = 0; i < some.size(); ++i) {
            if (listed.insert(some.Path(i)).second)
                files.Add(some.Folder(i), some.Name(i));
        }
    }
    return files;
}

// The preview's file operations: reads are real, moves are only noted, and existence checks see the names
// handed out so far as taken and the names moved away from as free.
class TPreviewFileOps final : public TFileOpsWrapper
{
public:
    explicit TPreviewFileOps(TFileOps& inner) : TFileOpsWrapper(inner) {}

    bool EntryExists(std::wstring_view path) override
    {
        const std::wstring key = Key(path);
        if (fTaken.contains(key))
            return true;
        if (fFreed.contains(key))
            return false;
        return fInner.EntryExists(path);
    }
    bool MoveNoReplace(TOpenFile& /*file*/, std::wstring_view from, std::wstring_view to, std::error_code& ec) override
    {
        ec.clear();
        if (EntryExists(to)) {
            ec = std::make_error_code(std::errc::file_exists);
            return false;
        }
        const std::wstring fromKey = Key(from);
        const std::wstring toKey = Key(to);
        fTaken.erase(fromKey);
        fFreed.insert(fromKey);
        fFreed.erase(toKey);
        fTaken.insert(toKey);
        return true;
    }

private:
    static std::wstring Key(std::wstring_view path)
    {
        return os::FileNamesIgnoreCase() ? os::UpperCase(path) : std::wstring(path);
    }

    std::set<std::wstring> fTaken;
    std::set<std::wstring> fFreed;
};

enum class TRunKind
{
    Real,
    Preview,
};

void Count(TRunSummary& summary, TRenameOutcome outcome)
{
    switch (outcome) {
    case TRenameOutcome::Renamed:
        ++summary.Renamed;
        break;
    case TRenameOutcome::AlreadyRenamed:
        ++summary.AlreadyRenamed;
        break;
    case TRenameOutcome::Failed:
        ++summary.Failed;
        break;
    }
}

// The files of the run's input, its journal made before they are listed; none when the run ends here (an input
// error, or no journal and no leave to go without). listed: the one path listed, macros expanded (empty for
// several).
vyx::TFileList ListRunFiles(TRunEvents& events, TJournalFileOps* journal, TRunSummary& summary, std::wstring& listed)
{
    const std::wstring input = events.InputText();
    const std::vector<std::wstring> paths = vyx::InputPaths(input);
    listed = paths.size() == 1 ? RunPath(paths.front()) : std::wstring();
    if (paths.size() == 1 && vyx::Trim(listed).empty()) {
        summary.InputError = true;
        events.Log(L"Indicare un nome file o un gruppo di files o una cartella.");
        events.InputRejected();
        return {};
    }
    // Made before the listing: an undo started from now on finds this run going, never an older one to take.
    std::error_code journalError;
    const bool journalled = journal != nullptr &&
                            journal->Open(input, JournalOptions(events.Supplier(), events.SubFolders()), journalError);
    vyx::TFileList files = ListInputs(events, paths, summary);
    if (files.empty()) {
        summary.InputError = true;
        return {};
    }
    if (journal != nullptr && !journalled) {
        if (!events.RunWithoutUndo(L"\"" + vyx::ShownName(JournalFolderOf(journal->Place())) + L"\": " +
                                   os::ErrorText(journalError))) {
            summary.JournalError = true;
            return {};
        }
        journal->Disable();
    }
    return files;
}

// The files the read-ahead holds, for the companions that must move from them.
TCompanions::THeldAhead HeldAheadBy(TReadAhead& ahead)
{
    return [&ahead](std::size_t index) { return ahead.HeldFile(index); };
}

// A file moved before the one before it, which then failed to finish: moved back, as the run never reached it.
// A back move that cannot be recorded leaves it renamed, and its record to undo.
void TakeBack(TPreparedFile& prepared, TFileOps& fileOps)
{
    if (!prepared.Unconfirmed)
        return;
    prepared.Unconfirmed = false;
    try {
        std::error_code ec;
        if (fileOps.ConfirmMove(*prepared.File, prepared.SourcePath, prepared.TargetPath, ec))
            (void)fileOps.MoveNoReplace(*prepared.File, prepared.TargetPath, prepared.SourcePath, ec);
    } catch (...) {
        // The run's own error is the one to report.
    }
}

// The run's files, handled, logged and reported here in list order, though read ahead. On a share a plain
// invoice moves before the file moved just before it is finished: that file's new name is looked at meanwhile,
// and its line, count and companions follow once the look is done.
class TFileTurns
{
public:
    TFileTurns(TRunEvents& events, TFileOps& fileOps, TRunKind kind, TRunSummary& summary, const vyx::TFileList& files,
               const std::wstring& path, std::size_t readAhead, TReadAheadStart start)
        : fEvents(events), fFileOps(fileOps), fKind(kind), fSummary(summary),
          fAhead(files, fileOps, readAhead, kReadAheadThreads, start),
          fCompanions(files, path, fileOps, !events.InvoicesOnly(), HeldAheadBy(fAhead))
    {
    }

    // The next file's turn.
    void Next(int n)
    {
        try {
            TPreparedFile prepared = fAhead.Take(fEvents.Supplier());
            if (fKind != TRunKind::Real || !fAhead.CanLookAfterMove() ||
                !fCompanions.MayMoveAhead(prepared, fMoved.Unconfirmed ? &fMoved : nullptr)) {
                Settle();
                Own(prepared, n);
                return;
            }
            // Its move first, then the file before it is finished, then its own turn.
            const TRenameOutcome outcome = FinishFile(prepared, LogInOrder(), Yield(), fFileOps, true);
            try {
                Settle();
            } catch (...) {
                TakeBack(prepared, fFileOps);
                throw;
            }
            TRenameOutcome ignored = outcome;
            (void)fCompanions.TakeTurn(prepared, Log(), ignored);
            if (!prepared.Unconfirmed) {
                Finish(prepared, n, outcome);
                return;
            }
            fAhead.LookAfterMove(*prepared.File, prepared.TargetPath);
            fMoved = std::move(prepared);
            fMovedN = n;
        } catch (...) {
            Settle();
            throw;
        }
    }

    // Finishes the file moved last.
    void Settle()
    {
        if (!fMoved.Unconfirmed)
            return;
        fAhead.WaitLookAfterMove();
        Finish(fMoved, fMovedN, ConfirmFile(fMoved, Log(), fFileOps));
        fMoved = TPreparedFile();
    }

private:
    TLogLine Log()
    {
        return [this](std::wstring_view line) { fEvents.Log(line); };
    }
    // Whatever logs a line of a later file finishes the one moved first.
    TLogLine LogInOrder()
    {
        return [this](std::wstring_view line) {
            Settle();
            fEvents.Log(line);
        };
    }
    // The last step before a file's move: the next file's name is checked while this one moves. A preview moves
    // nothing, so it has no name to check.
    TYieldToUi Yield()
    {
        return [this] {
            fEvents.Yield();
            if (fKind == TRunKind::Real)
                fAhead.CheckNext();
        };
    }

    // The turn of a file taken on its own: a companion that moved with its invoice or follows it now, else a file
    // whose companions follow it once it is renamed. Companion moves count only when they fail.
    void Own(TPreparedFile& prepared, int n)
    {
        TRenameOutcome outcome = TRenameOutcome::Failed;
        if (fCompanions.TakeTurn(prepared, Log(), outcome)) {
            fSummary.Failed += outcome == TRenameOutcome::Failed ? 1 : 0;
            fAhead.Release(std::move(prepared.File));
            fEvents.FileDone(n, prepared.SourcePath, outcome);
            return;
        }
        Finish(prepared, n, FinishFile(prepared, Log(), Yield(), fFileOps));
    }

    void Finish(TPreparedFile& prepared, int n, TRenameOutcome outcome)
    {
        Count(fSummary, outcome);
        fCompanions.FileFinished(prepared, outcome, Log(), fSummary.Failed);
        fAhead.Release(std::move(prepared.File));
        fEvents.FileDone(n, prepared.SourcePath, outcome);
    }

    TRunEvents& fEvents;
    TFileOps& fFileOps;
    TRunKind fKind;
    TRunSummary& fSummary;
    TPreparedFile fMoved; // before the read-ahead, whose threads look at it
    int fMovedN = 0;
    // Those read ahead and not handled (a stop, an error) are closed untouched when it ends.
    TReadAhead fAhead;
    TCompanions fCompanions;
};

TRunSummary RunFiles(TRunEvents& events, TFileOps& fileOps, TRunKind kind, TJournalFileOps* journal,
                     std::size_t readAhead, TReadAheadStart start = TReadAheadStart::WhenOpensWait)
{
    TRunSummary summary;
    events.RunStarted();
    const TRunFinishedGuard finished(events, summary);

    std::wstring path;
    const vyx::TFileList files = ListRunFiles(events, journal, summary, path);
    if (files.empty())
        return summary;
    events.FilesListed(static_cast<int>(files.size()));

    {
        TFileTurns turns(events, fileOps, kind, summary, files, path, readAhead, start);
        for (std::size_t i = 0; i < files.size(); ++i) {
            // A stop takes effect between files, so no file is ever left half-handled.
            if (events.StopRequested()) {
                turns.Settle();
                summary.Stopped = true;
                return summary;
            }
            turns.Next(static_cast<int>(i + 1));
        }
        turns.Settle();
    }
    std::error_code closeError;
    if (journal != nullptr && !journal->Close(closeError)) {
        summary.JournalError = true;
        events.Log(L"Il registro per annullare non si pu\u00F2 salvare: " +
                   vyx::WithFullStop(os::ErrorText(closeError)));
    }
    if (summary.Renamed != 0) {
        const std::wstring count = std::to_wstring(summary.Renamed);
        events.Log(kind == TRunKind::Preview ? L"Anteprima: " + count + L" files da rinominare."
                                             : L"Modificati " + count + L" files.");
    }
    return summary;
}

} // namespace

TRunSummary RenameRun(TRunEvents& events, const TJournalPlace& place, const TRunOptions& options)
{
    TOsFileOps fileOps;
    TKnownNamesFileOps known(fileOps);
    TJournalFileOps journal(known, place);
    return RunFiles(events, journal, TRunKind::Real, &journal, options.ReadAhead);
}

TRunSummary RenameRun(TRunEvents& events, TFileOps& fileOps, std::size_t readAhead, TReadAheadStart start)
{
    return RunFiles(events, fileOps, TRunKind::Real, nullptr, readAhead, start);
}

TRunSummary RenameRun(TRunEvents& events, TFileOps& fileOps, const TJournalPlace& place, const TRunOptions& options)
{
    TJournalFileOps journal(fileOps, place);
    return RunFiles(events, journal, TRunKind::Real, &journal, options.ReadAhead);
}

TRunSummary PreviewRun(TRunEvents& events, const TRunOptions& options)
{
    TOsFileOps fileOps;
    TKnownNamesFileOps known(fileOps);
    TPreviewFileOps preview(known);
    return RunFiles(events, preview, TRunKind::Preview, nullptr, options.ReadAhead);
}

} // namespace rivanome
