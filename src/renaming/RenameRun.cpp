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

// The files read ahead as users get it; RIVANOME_READ_AHEAD=0 (for benchmarks) runs one file at a time.
std::size_t ReadAheadFromEnvironment()
{
    std::wstring value;
    return os::FindEnvVar(L"RIVANOME_READ_AHEAD", value) && value == L"0" ? 0 : kReadAheadFiles;
}

// The text without one pair of double quotes around it, as Explorer's "Copia come percorso" gives a path.
std::wstring WithoutQuotes(std::wstring text)
{
    if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"')
        return text.substr(1, text.size() - 2);
    return text;
}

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
std::vector<std::wstring> ListInputFiles(TRunEvents& events, std::wstring path, bool& subFolders)
{
    if (os::DirExists(path)) {
        path = vyx::IncludeTrailingDelimiter(path) + L"*.*";
    } else if (os::FileExists(path)) {
        return {path};
    } else if (!vyx::HasWildcard(path)) {
        events.Log(L"Il file \"" + vyx::ShownName(path) + L"\" non esiste.");
        return {};
    }
    vyx::TFindFile finder;
    subFolders = events.SubFolders();
    finder.SetInSubFolders(subFolders);
    finder.SetPathFileMask(path);
    finder.SetFileAttr(kRunFileAttr);
    (void)finder.SearchForFiles();
    std::vector<std::wstring> files = finder.TakeFileList();
    if (files.empty())
        events.Log(L"Nessun file trovato con \"" + vyx::ShownName(path) + L"\"");
    return files;
}

// The preview's file operations: reads are real, moves are only noted, and existence checks see the names
// handed out so far as taken and the names moved away from as free.
class TPreviewFileOps final : public TFileOps
{
public:
    explicit TPreviewFileOps(TFileOps& inner) : fInner(inner) {}

    bool ProbeForWrite(std::wstring_view path, std::unique_ptr<TOpenFile>& readable) override
    {
        return fInner.ProbeForWrite(path, readable);
    }
    std::unique_ptr<TOpenFile> OpenForRead(std::wstring_view path, std::error_code& ec) override
    {
        return fInner.OpenForRead(path, ec);
    }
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
    bool GetFileStamp(std::wstring_view path, os::TFileStamp& stamp) override
    {
        return fInner.GetFileStamp(path, stamp);
    }
    std::size_t MaxNameBytes(std::wstring_view folder) override { return fInner.MaxNameBytes(folder); }

private:
    static std::wstring Key(std::wstring_view path)
    {
        return os::FileNamesIgnoreCase() ? os::UpperCase(path) : std::wstring(path);
    }

    TFileOps& fInner;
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

// The files the read-ahead holds, for the companions that must move from them.
TCompanions::THeldAhead HeldAheadBy(TReadAhead& ahead)
{
    return [&ahead](std::size_t index) { return ahead.HeldFile(index); };
}

// The listed file's turn: a companion that moved with its invoice or follows it now, else a file of its own
// whose companions follow it once it is renamed. Companion moves count only when they fail.
TRenameOutcome HandleListedFile(TPreparedFile& prepared, TCompanions& companions, const TLogLine& log,
                                const TYieldToUi& yield, TFileOps& fileOps, TRunSummary& summary)
{
    TRenameOutcome outcome = TRenameOutcome::Failed;
    if (companions.TakeTurn(prepared, log, outcome)) {
        if (outcome == TRenameOutcome::Failed)
            ++summary.Failed;
        return outcome;
    }
    outcome = FinishFile(prepared, log, yield, fileOps);
    Count(summary, outcome);
    companions.FileFinished(prepared, outcome, log, summary.Failed);
    return outcome;
}

TRunSummary RunFiles(TRunEvents& events, TFileOps& fileOps, TRunKind kind, TJournalFileOps* journal,
                     std::size_t readAhead, TReadAheadStart start = TReadAheadStart::WhenOpensWait)
{
    TRunSummary summary;
    events.RunStarted();
    const TRunFinishedGuard finished(events, summary);

    const std::wstring input = events.InputText();
    const std::wstring path = vyx::ExpandPathMacros(WithoutQuotes(vyx::Trim(input)));
    if (vyx::Trim(path).empty()) {
        summary.InputError = true;
        events.Log(L"Indicare un nome file o un gruppo di files o una cartella.");
        events.InputRejected();
        return summary;
    }
    // The journal is begun now, so that its syncs wait beside the listing; its options are those the
    // first move has (a journal begun with others is made again then).
    if (journal != nullptr)
        journal->Begin(input, JournalOptions(events.Supplier(), events.SubFolders()));
    bool subFolders = false;
    const std::vector<std::wstring> files = ListInputFiles(events, path, subFolders);
    if (files.empty()) {
        summary.InputError = true;
        return summary;
    }
    events.FilesListed(static_cast<int>(files.size()));

    const auto log = [&events](std::wstring_view line) { events.Log(line); };
    // Files are read ahead, but each is handled, logged and reported here, in list order; those read ahead and
    // not handled (a stop, an error) are closed untouched when the read-ahead ends.
    TReadAhead ahead(files, fileOps, readAhead, kReadAheadThreads, start);
    TCompanions companions(files, path, fileOps, !events.InvoicesOnly(), HeldAheadBy(ahead));
    // The last step before a file's move: the next file's name is checked while this one moves.
    const auto yield = [&events, &ahead] {
        events.Yield();
        ahead.CheckNext();
    };
    int n = 0;
    for (const std::wstring& file : files) {
        // A stop takes effect between files, so no file is ever left half-handled.
        if (events.StopRequested()) {
            summary.Stopped = true;
            return summary;
        }
        ++n;
        const bool supplier = events.Supplier();
        if (journal != nullptr && summary.Renamed == 0)
            journal->SetRunText(input, JournalOptions(supplier, subFolders));
        TPreparedFile prepared = ahead.Take(supplier);
        const TRenameOutcome outcome = HandleListedFile(prepared, companions, log, yield, fileOps, summary);
        ahead.Release(std::move(prepared.File));
        events.FileDone(n, file, outcome);
    }
    // The journal's cut and sync go on beside the rest: the summary, and the read-ahead let go.
    if (journal != nullptr)
        journal->MovesDone();
    if (summary.Renamed != 0) {
        const std::wstring count = std::to_wstring(summary.Renamed);
        events.Log(kind == TRunKind::Preview ? L"Anteprima: " + count + L" files da rinominare."
                                             : L"Modificati " + count + L" files.");
    }
    return summary;
}

} // namespace

TRunSummary RenameRun(TRunEvents& events, const TJournalPlace& place)
{
    TOsFileOps fileOps;
    TKnownNamesFileOps known(fileOps);
    TJournalFileOps journal(known, place);
    return RunFiles(events, journal, TRunKind::Real, &journal, ReadAheadFromEnvironment());
}

TRunSummary RenameRun(TRunEvents& events, TFileOps& fileOps, std::size_t readAhead, TReadAheadStart start)
{
    return RunFiles(events, fileOps, TRunKind::Real, nullptr, readAhead, start);
}

TRunSummary RenameRun(TRunEvents& events, TFileOps& fileOps, const TJournalPlace& place)
{
    TJournalFileOps journal(fileOps, place);
    return RunFiles(events, journal, TRunKind::Real, &journal, ReadAheadFromEnvironment());
}

TRunSummary PreviewRun(TRunEvents& events)
{
    TOsFileOps fileOps;
    TKnownNamesFileOps known(fileOps);
    TPreviewFileOps preview(known);
    return RunFiles(events, preview, TRunKind::Preview, nullptr, ReadAheadFromEnvironment());
}

} // namespace rivanome
