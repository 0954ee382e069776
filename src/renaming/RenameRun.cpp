#include "renaming/RenameRun.h"

#include "VyxFunct/FindFile.h"
#include "VyxFunct/PathMacros.h"
#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Os.h"
#include "renaming/FileOps.h"
#include "renaming/RenameOneFile.h"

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

} // namespace

TRunSummary RenameRun(TRenameUi& ui)
{
    TOsFileOps fileOps;
    return RenameRun(ui, fileOps);
}

TRunSummary RenameRun(TRenameUi& ui, TFileOps& fileOps)
{
    TRunSummary summary;
    ui.ClearLog();
    ui.SetCloseEnabled(false);
    ui.Yield();

    const auto log = [&ui](std::wstring_view line) { ui.Log(line); };
    const auto yield = [&ui] { ui.Yield(); };

    std::wstring path = vyx::ExpandPathMacros(vyx::Trim(ui.InputText()));
    bool go = true;
    if (vyx::Trim(path).empty()) {
        go = false;
        ui.Log(L"Indicare un nome file o un gruppo di files o una cartella.");
        ui.FocusInput();
    }
    if (go && !HasWildcard(path) && os::DirExists(path))
        path = vyx::IncludeTrailingDelimiter(path) + L"*.*";

    std::vector<std::wstring> fileList;
    if (go && !HasWildcard(path)) {
        if (os::FileExists(path)) {
            fileList.push_back(path);
        } else {
            go = false;
            ui.Log(L"Il file \"" + path + L"\" non esiste.");
        }
    }
    if (go && fileList.empty()) {
        {
            vyx::TFindFile finder;
            finder.SetInSubFolders(ui.SubFolders());
            finder.SetPathFileMask(path);
            finder.SetFileAttr(kRunFileAttr);
            (void)finder.SearchForFiles();
            fileList = finder.TakeFileList();
        }
        if (fileList.empty()) {
            go = false;
            ui.Log(L"Nessun file trovato con \"" + path + L"\"");
        }
    }

    summary.InputError = !go;
    if (go) {
        int n = 0;
        for (const std::wstring& entry : fileList) {
            // A stop takes effect between files, so no file is ever left half-handled.
            if (ui.StopRequested()) {
                summary.Stopped = true;
                break;
            }
            switch (RenameOneFile(++n, entry, ui.Supplier(), log, yield, fileOps)) {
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
        if (summary.Renamed != 0 && !summary.Stopped)
            ui.Log(L"Modificati " + std::to_wstring(summary.Renamed) + L" files.");
    }
    ui.SetCloseEnabled(true);
    return summary;
}

} // namespace rivanome
