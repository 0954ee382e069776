#include "renaming/RenameRun.h"

#include "VyxFunct/FindFile.h"
#include "VyxFunct/PathMacros.h"
#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Os.h"
#include "renaming/FileOps.h"
#include "renaming/RenameOneFile.h"

#include <exception>
#include <string>
#include <vector>

namespace rivanome
{
namespace
{

// The search asked of the finder: archive plus normal files.
constexpr int kRunFileAttr = 160;

bool HasWildcard(std::wstring_view path)
{
    return path.find_first_of(L"?*") != std::wstring_view::npos;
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
std::vector<std::wstring> ListInputFiles(TRunEvents& events, std::wstring path)
{
    if (!HasWildcard(path) && os::DirExists(path))
        path = vyx::IncludeTrailingDelimiter(path) + L"*.*";
    if (!HasWildcard(path)) {
        if (os::FileExists(path))
            return {path};
        events.Log(L"Il file \"" + path + L"\" non esiste.");
        return {};
    }
    vyx::TFindFile finder;
    finder.SetInSubFolders(events.SubFolders());
    finder.SetPathFileMask(path);
    finder.SetFileAttr(kRunFileAttr);
    (void)finder.SearchForFiles();
    std::vector<std::wstring> files = finder.TakeFileList();
    if (files.empty())
        events.Log(L"Nessun file trovato con \"" + path + L"\"");
    return files;
}

} // namespace

TRunSummary RenameRun(TRunEvents& events)
{
    TOsFileOps fileOps;
    return RenameRun(events, fileOps);
}

TRunSummary RenameRun(TRunEvents& events, TFileOps& fileOps)
{
    TRunSummary summary;
    events.RunStarted();
    const TRunFinishedGuard finished(events, summary);

    const std::wstring path = vyx::ExpandPathMacros(vyx::Trim(events.InputText()));
    if (vyx::Trim(path).empty()) {
        summary.InputError = true;
        events.Log(L"Indicare un nome file o un gruppo di files o una cartella.");
        events.InputRejected();
        return summary;
    }
    const std::vector<std::wstring> files = ListInputFiles(events, path);
    if (files.empty()) {
        summary.InputError = true;
        return summary;
    }

    const auto log = [&events](std::wstring_view line) { events.Log(line); };
    const auto yield = [&events] { events.Yield(); };
    int n = 0;
    for (const std::wstring& file : files) {
        // A stop takes effect between files, so no file is ever left half-handled.
        if (events.StopRequested()) {
            summary.Stopped = true;
            return summary;
        }
        ++n;
        const TRenameOutcome outcome = RenameOneFile(n, file, events.Supplier(), log, yield, fileOps);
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
        events.FileDone(n, file, outcome);
    }
    if (summary.Renamed != 0)
        events.Log(L"Modificati " + std::to_wstring(summary.Renamed) + L" files.");
    return summary;
}

} // namespace rivanome
