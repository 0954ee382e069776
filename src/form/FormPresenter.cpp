#include "form/FormPresenter.h"

#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Files.h"
#include "os/Find.h"
#include "os/System.h"
#include "os/Text.h"
#include "renaming/RenameRun.h"
#include "renaming/Undo.h"

#include <algorithm>
#include <exception>
#include <utility>

#ifndef RIVANOME_WEBSITE
#define RIVANOME_WEBSITE "https://www.lumetra.it"
#endif

// The folder a package installs the program into; empty where the build installs nothing.
#ifndef RIVANOME_INSTALL_BINDIR
#define RIVANOME_INSTALL_BINDIR ""
#endif

namespace rivanome::form
{

namespace
{

// A run hands control to the event loop at most this often: repainting after every file made a run of
// thousands of files about ten times slower than the CLI, while this still repaints and answers input smoothly.
constexpr auto kYieldInterval = std::chrono::milliseconds(15);
// Paths handed to the window this soon after the previous ones belong to the same selection: Explorer starts
// its verb once per selected item, all within a moment.
constexpr auto kSelectionGap = std::chrono::seconds(2);

constexpr std::wstring_view kFormName = L"FormRivanome";
// A key of the form's section with no control on the form: "SoloFatture=TRUE" keeps the exchange system's
// receipts and metadata files from following their invoice (the command line's --invoices-only).
constexpr std::wstring_view kSoloFatture = L"SoloFatture";
constexpr std::wstring_view kEdtFileName = L"edtFileName";
constexpr std::wstring_view kCbCercaSottoCartelle = L"cbCercaSottoCartelle";
constexpr std::wstring_view kCbModifica01 = L"cbModifica01";
constexpr std::wstring_view kCbModifica02 = L"cbModifica02";

TControl BoxNamed(std::wstring_view name)
{
    if (name == kCbCercaSottoCartelle)
        return TControl::kCbCercaSottoCartelle;
    if (name == kCbModifica01)
        return TControl::kCbModifica01;
    if (name == kCbModifica02)
        return TControl::kCbModifica02;
    return TControl::kOther;
}

bool IsTextBox(TControl control)
{
    return control == TControl::kEdtFileName || control == TControl::kMemoLog;
}

std::wstring WithoutTrailingDelimiters(std::wstring_view folder)
{
    while (folder.size() > 1 && os::PathDelimiters().find(folder.back()) != std::wstring_view::npos)
        folder.remove_suffix(1);
    return std::wstring(folder);
}

bool SameFolder(std::wstring_view a, std::wstring_view b)
{
    const std::wstring left = WithoutTrailingDelimiters(a);
    const std::wstring right = WithoutTrailingDelimiters(b);
    return os::FileNamesIgnoreCase() ? os::UpperCase(left) == os::UpperCase(right) : left == right;
}

// Whether a file can be made in the folder, by making one: rights, read-only mounts and shares all answer.
bool FolderWritable(std::wstring_view folder)
{
    if (folder.empty() || !os::DirExists(folder))
        return false;
    const std::wstring probe = std::wstring(folder) + L".Rivanome.ini.probe";
    std::error_code ec;
    if (!os::WriteWholeFile(probe, {}, ec))
        return false;
    (void)os::RemoveFile(probe, ec);
    return true;
}

} // namespace

const TCommandShape& ShapeOf(TCommand command)
{
    for (const TCommandShape& shape : kCommands) {
        if (shape.command == command)
            return shape;
    }
    return kCommands[0];
}

std::wstring_view CaptionOf(std::wstring_view control)
{
    for (const TControlCaption& caption : kCaptions) {
        if (caption.control == control)
            return caption.caption;
    }
    return {};
}

std::wstring SettingsFilePath(std::wstring_view exeDir, std::wstring_view userDir, std::wstring_view sharedDir)
{
    std::wstring beside = std::wstring(exeDir) + L"Rivanome.ini";
    const bool shared = !sharedDir.empty() && !exeDir.empty() && SameFolder(exeDir, sharedDir);
    if (!shared && FolderWritable(exeDir))
        return beside;
    std::error_code ec;
    if (userDir.empty() || !os::CreateFolders(userDir, ec)) {
        vyx::DebugTrace(L"Impostazioni: cartella dell'utente non disponibile, si usa " + beside);
        return beside;
    }
    return vyx::IncludeTrailingDelimiter(std::wstring(userDir)) + L"Rivanome.ini";
}

std::wstring DefaultSettingsPath()
{
    return SettingsFilePath(vyx::GetExeDir(), os::SettingsFolder(), os::Utf8ToWide(RIVANOME_INSTALL_BINDIR));
}

std::wstring ErrorBoxText(std::wstring_view text)
{
    return vyx::WithFullStop(text);
}

std::wstring FirstLine(std::wstring_view text)
{
    return std::wstring(text.substr(0, text.find_first_of(L"\r\n")));
}

TBrowseStart BrowseStartFor(std::wstring_view text)
{
    TBrowseStart start;
    if (text.empty())
        return start;
    // "/" is forbidden in a name only where it is not the path delimiter.
    std::wstring forbidden = L"<>\"?*|";
    if (os::PathDelimiters().find(L'/') == std::wstring_view::npos)
        forbidden += L'/';
    if (text.find_first_of(forbidden) != std::wstring_view::npos)
        return start;
    std::wstring name = vyx::NamePart(text);
    if (name.find(L'\\') != std::wstring::npos)
        return start;
    start.valid = true;
    start.name = std::move(name);
    std::wstring folder = vyx::FolderPart(text);
    if (!folder.empty() && os::DirExists(folder))
        start.folder = std::move(folder);
    return start;
}

std::vector<std::wstring> CompletionCandidates(std::wstring_view typed, std::size_t maxCount)
{
    std::vector<std::wstring> candidates;
    const std::wstring folder = vyx::FolderPart(typed);
    if (folder.empty() || vyx::HasWildcard(typed) || !os::DirExists(folder))
        return candidates;
    const std::wstring prefix = os::UpperCase(vyx::NamePart(typed));
    os::TFindHandle find;
    os::TFindEntry entry;
    for (bool found = find.First(folder + L"*", os::kAttrDirectory, entry); found && candidates.size() < maxCount;
         found = find.Next(entry)) {
        if (entry.Name == L"." || entry.Name == L"..")
            continue;
        if (os::UpperCase(entry.Name).starts_with(prefix))
            candidates.push_back(folder + entry.Name);
    }
    return candidates;
}

// The window as the rename run sees it: what each event of the run means for the window.
class TFormPresenter::TRunEventsGlue final : public TRunEvents
{
public:
    explicit TRunEventsGlue(TFormPresenter& form) : fForm(form) {}

    std::wstring InputText() override { return fForm.fView.InputText(); }
    bool SubFolders() override { return fForm.fView.Checked(TControl::kCbCercaSottoCartelle); }
    bool Supplier() override { return fForm.fView.Checked(TControl::kCbModifica01); }
    bool InvoicesOnly() override { return fForm.fInvoicesOnly; }
    bool StopRequested() override { return fForm.fStopRequested; }

    void RunStarted() override
    {
        fForm.fPendingLog.clear();
        fForm.fView.ClearLog();
        fForm.SetCloseEnabled(false);
        // Repainted at once, so the cleared pane and the disabled "Chiudi" show before the first file.
        fForm.RepaintNow();
    }
    void Log(std::wstring_view line) override { fForm.fPendingLog.emplace_back(line); }
    void InputRejected() override { fForm.fView.FocusInput(); }
    void FilesListed(int count) override
    {
        fForm.fProgressTotal = count;
        fForm.fProgressDone = 0;
    }
    // Counted only: the bar follows at the next repaint, so a file costs no call into the toolkit.
    void FileDone(int n, std::wstring_view, TRenameOutcome) override { fForm.fProgressDone = n; }
    // Asked, No the default: a run without its journal cannot be taken back.
    bool RunWithoutUndo(std::wstring_view reason) override
    {
        if (fForm.fView.ConfirmBox(kApplicationTitle, L"Non \u00E8 possibile salvare il registro per annullare: " +
                                                          vyx::WithFullStop(reason) +
                                                          L" Rinominare senza poter annullare?"))
            return true;
        Log(L"Nessun file rinominato.");
        return false;
    }
    void Yield() override { fForm.Yield(); }
    void RunFinished(const TRunSummary&) override
    {
        fForm.FlushLog();
        fForm.fProgressTotal = 0;
        fForm.fProgressDone = 0;
        fForm.ShowProgressNow();
        fForm.SetCloseEnabled(true);
    }

private:
    TFormPresenter& fForm;
};

// The window as an undo sees it: the log and stop of a run.
class TFormPresenter::TUndoEventsGlue final : public TUndoEvents
{
public:
    explicit TUndoEventsGlue(TFormPresenter& form) : fForm(form) {}

    bool StopRequested() override { return fForm.fStopRequested; }
    void Log(std::wstring_view line) override { fForm.fPendingLog.emplace_back(line); }
    bool Confirm(const TJournal& journal) override
    {
        fForm.FlushLog();
        if (!fForm.fView.ConfirmBox(kApplicationTitle,
                                    L"Annullare l'ultima esecuzione?\n\n" + DescribeJournal(journal)))
            return false;
        // The bar as for a run: the files still to take back, one more at each yield (the undo yields after each
        // file it settles). It goes at the bracket's end.
        fForm.fProgressTotal = static_cast<int>(
            std::count_if(journal.Entries.begin(), journal.Entries.end(), [](const TJournalEntry& entry) {
                return entry.Undo != TUndoMark::Undone && entry.Undo != TUndoMark::Left &&
                       entry.Move != TMoveState::Failed;
            }));
        fForm.fProgressDone = 0;
        fForm.RepaintNow();
        return true;
    }
    void Yield() override
    {
        fForm.fProgressDone = std::min(fForm.fProgressDone + 1, fForm.fProgressTotal);
        fForm.Yield();
    }

private:
    TFormPresenter& fForm;
};

// The form's side of the window as the settings store sees it; the window system's side is the view itself.
class TFormPresenter::TStoredFormGlue final : public vyx::TStoredForm
{
public:
    explicit TStoredFormGlue(TFormPresenter& form) : fForm(form), fView(form.fView) {}

    void DisableDesignedPlacement() override { fForm.fDesignedCentre = false; }
    // Shown once the window is on screen (FormShown), not from inside its show.
    void ShowError(std::wstring_view text) override { fForm.fPendingError = text; }

    bool HasControl(std::wstring_view name) override
    {
        return name == kEdtFileName || BoxNamed(name) != TControl::kOther;
    }
    std::wstring ControlText(std::wstring_view name) override
    {
        return name == kEdtFileName ? fView.InputText() : std::wstring();
    }
    void SetControlText(std::wstring_view name, std::wstring_view text) override
    {
        if (name == kEdtFileName)
            fView.SetInputText(text);
    }
    bool ControlChecked(std::wstring_view name) override
    {
        const TControl box = BoxNamed(name);
        return box != TControl::kOther && fView.Checked(box);
    }
    void SetControlChecked(std::wstring_view name, bool checked) override
    {
        const TControl box = BoxNamed(name);
        if (box != TControl::kOther)
            fView.SetChecked(box, checked);
    }

private:
    TFormPresenter& fForm;
    TFormView& fView;
};

TFormPresenter::TFormPresenter(TFormView& view, std::wstring settingsPath)
    : fView(view), fStoredForm(std::make_unique<TStoredFormGlue>(*this)), fYieldInterval(kYieldInterval)
{
    // The settings are read before FormCreate, as the stored values are applied at first show.
    fAppIniFileStorage = std::make_unique<vyx::TAppIniFileStorage>(std::move(settingsPath));
    // Written as the settings write booleans, or as a number.
    const std::wstring soloFatture =
        fAppIniFileStorage->ReadString(std::wstring(kFormName).append(L"\\").append(kSoloFatture), L"");
    fInvoicesOnly = vyx::SameText(soloFatture, L"TRUE") || soloFatture == L"1";
    fFormStorage = std::make_unique<vyx::TFormStorage>(
        *fAppIniFileStorage, fView, *fStoredForm, std::wstring(kFormName),
        std::vector<vyx::TStoredProperty>{{std::wstring(kEdtFileName), vyx::TPropertyKind::kText},
                                          {std::wstring(kCbCercaSottoCartelle), vyx::TPropertyKind::kChecked},
                                          {std::wstring(kCbModifica01), vyx::TPropertyKind::kChecked},
                                          {std::wstring(kCbModifica02), vyx::TPropertyKind::kChecked}});
    FormCreate();
}

TFormPresenter::~TFormPresenter()
{
    fFormStorage.reset();
    // The storage writes the whole file as it goes.
    fAppIniFileStorage.reset();
}

std::wstring TFormPresenter::WebSite()
{
    return os::Utf8ToWide(RIVANOME_WEBSITE);
}

void TFormPresenter::FormCreate()
{
    fView.ClearLog();
    NomeFile_Cambiato = true;
}

void TFormPresenter::FormShow()
{
    fFormStorage->FormShow();
    if (fShownOnce)
        return;
    if (fDesignedCentre)
        fView.CentreOnScreen();
    fShownOnce = true;
    // The program's arguments win over the restored input.
    if (!fStartupPaths.empty())
        ReceivePaths(std::exchange(fStartupPaths, {}));
}

void TFormPresenter::FormShown()
{
    if (fPendingError.empty())
        return;
    ShowError(std::exchange(fPendingError, {}));
}

bool TFormPresenter::CloseQuery()
{
    if (fRunning) {
        // Closing during a run stops it after the file in hand, once the user agrees; the window closes when it
        // has ended. The run waits under the question. A stop already asked (the session ending) stays asked.
        if (!fCloseAfterRun && !fView.ConfirmBox(kApplicationTitle, kStopRunQuestion))
            return false;
        fStopRequested = true;
        fCloseAfterRun = true;
        return false;
    }
    fFormStorage->FormCloseQuery();
    return true;
}

void TFormPresenter::FormDestroy()
{
    fFormStorage->FormDestroy();
}

void TFormPresenter::EndSession()
{
    if (fRunning) {
        fStopRequested = true;
        fCloseAfterRun = true;
    }
    fFormStorage->FormCloseQuery();
    (void)fAppIniFileStorage->Flush();
}

void TFormPresenter::ApplicationEventsIdle()
{
    if (NomeFile_Cambiato) {
        NomeFile_Cambiato = false;
        // The paths the run takes: a quoted or padded folder is still a folder whose subfolders it searches.
        bool wild = false;
        for (const std::wstring& path : vyx::InputPaths(fView.InputText()))
            wild = wild || vyx::HasWildcard(path) || (path.size() > 2 && os::DirExists(path));
        fView.SetSubFolderBoxVisible(wild);
    }
    // The naming boxes stay exclusive; the one holding the focus decides, else the customer box.
    if (fView.FocusedControl() == TControl::kCbModifica01) {
        fView.SetChecked(TControl::kCbModifica02, !fView.Checked(TControl::kCbModifica01));
    } else {
        fView.SetChecked(TControl::kCbModifica01, !fView.Checked(TControl::kCbModifica02));
    }
}

void TFormPresenter::SetStartupArguments(const std::vector<std::wstring>& args)
{
    std::vector<std::wstring> paths;
    for (const std::wstring& arg : args) {
        if (!arg.empty())
            paths.push_back(arg);
    }
    if (paths.empty())
        return;
    fStartupPaths = std::move(paths);
    // After the first show the restore is over: the paths go in at once.
    if (fShownOnce)
        ReceivePaths(std::exchange(fStartupPaths, {}));
}

void TFormPresenter::ReceivePaths(const std::vector<std::wstring>& paths, std::chrono::steady_clock::time_point now)
{
    if (paths.empty())
        return;
    if (now - fReceivedAt > kSelectionGap)
        fReceived.clear();
    fReceivedAt = now;
    for (const std::wstring& path : paths) {
        if (!path.empty() && std::find(fReceived.begin(), fReceived.end(), path) == fReceived.end())
            fReceived.push_back(path);
    }
    fView.SetInputText(vyx::InputTextFor(fReceived));
    if (fReceived.size() < 2)
        return;
    std::vector<std::wstring> lines{L"Ricevuti " + std::to_wstring(fReceived.size()) +
                                    L" file o cartelle: Esegui li rinomina in una sola esecuzione."};
    for (const std::wstring& path : fReceived)
        lines.push_back(L"  \"" + vyx::ShownName(path) + L"\"");
    // During a run the lines join its log; otherwise they replace the last run's.
    if (fRunning) {
        fPendingLog.insert(fPendingLog.end(), lines.begin(), lines.end());
        return;
    }
    fView.ClearLog();
    fView.AppendLog(lines);
}

bool TFormPresenter::KeyOwnedByFocusedControl(TShortcut key)
{
    return key == TShortcut::kCtrlZ && IsTextBox(fView.FocusedControl());
}

bool TFormPresenter::ShortcutPressed(TShortcut key)
{
    if (key == TShortcut::kNone || KeyOwnedByFocusedControl(key))
        return false;
    for (const TCommandShape& shape : kCommands) {
        if (shape.shortcut == key) {
            ExecuteCommand(shape.command);
            return true;
        }
    }
    return false;
}

void TFormPresenter::ExecuteCommand(TCommand command)
{
    switch (command) {
    case TCommand::kEsegui:
        actEseguiExecute();
        break;
    case TCommand::kAnteprima:
        actAnteprimaExecute();
        break;
    case TCommand::kChiudi:
        actChiudiExecute();
        break;
    case TCommand::kAnnulla:
        actAnnullaExecute();
        break;
    }
}

void TFormPresenter::actEseguiExecute()
{
    if (fRunFunction) {
        Execute(fRunFunction);
    } else {
        Execute([this](TRunEvents& events) { (void)RenameRun(events, fJournalPlace); });
    }
}

void TFormPresenter::actAnteprimaExecute()
{
    Execute([](TRunEvents& events) { (void)PreviewRun(events); });
}

void TFormPresenter::actAnnullaExecute()
{
    if (fRunning)
        return;
    Guarded([this] { Undo(); });
}

void TFormPresenter::Undo()
{
    fPendingLog.clear();
    fView.ClearLog();
    SetCloseEnabled(false);
    TUndoEventsGlue events(*this);
    (void)UndoRun(L"", events, fJournalPlace);
}

void TFormPresenter::Execute(const TRunFunction& run)
{
    // A second "Esegui" or "Anteprima" while the run yields to the event loop is ignored.
    if (fRunning)
        return;
    Guarded([this, &run] {
        TRunEventsGlue events(*this);
        run(events);
    });
}

void TFormPresenter::Guarded(const std::function<void()>& body)
{
    fRunning = true;
    fStopRequested = false;
    std::wstring errorText;
    bool failed = false;
    try {
        body();
    } catch (const std::exception& error) {
        failed = true;
        errorText = os::Utf8ToWide(error.what());
    } catch (...) {
        failed = true;
        errorText = L"Errore imprevisto.";
    }
    // Whatever happened inside, the window is usable again under the box and after it.
    FlushLog();
    fProgressTotal = 0;
    fProgressDone = 0;
    ShowProgressNow();
    SetCloseEnabled(true);
    fRunning = false;
    if (failed)
        ShowError(errorText);
    if (fCloseAfterRun) {
        fCloseAfterRun = false;
        fView.CloseWindow();
    }
}

void TFormPresenter::actChiudiExecute()
{
    if (fCloseEnabled)
        fView.CloseWindow();
}

void TFormPresenter::lblSitoWebClick()
{
    fView.OpenAddress(WebSite());
}

void TFormPresenter::Browse()
{
    TOpenFileRequest request{kDialogTitle, L"All files (*.*)", L"*.*", fLastFolder, fLastName};
    TBrowseStart start = BrowseStartFor(fView.InputText());
    if (start.valid) {
        if (!start.folder.empty())
            request.folder = std::move(start.folder);
        request.name = std::move(start.name);
    }
    const std::wstring chosen = fView.ChooseFile(request);
    if (chosen.empty())
        return;
    fLastFolder = vyx::FolderPart(chosen);
    fLastName = vyx::NamePart(chosen);
    fView.SetInputText(chosen);
    fView.FocusInput();
}

void TFormPresenter::DropFiles(const std::vector<std::wstring>& paths)
{
    if (paths.empty() || paths.front().empty())
        return;
    fView.SetInputText(paths.front());
    if (paths.size() == 1)
        return;
    const std::wstring line = L"Trascinati " + std::to_wstring(paths.size()) +
                              L" file: si usa solo il primo, gli altri " + std::to_wstring(paths.size() - 1) +
                              L" sono tralasciati.";
    // During a run the line joins the run's log; otherwise it replaces the last run's.
    if (fRunning) {
        fPendingLog.push_back(line);
        return;
    }
    fView.ClearLog();
    fView.AppendLog({line});
}

void TFormPresenter::Yield()
{
    if (std::chrono::steady_clock::now() - fLastYield < fYieldInterval)
        return;
    RepaintNow();
}

void TFormPresenter::RepaintNow()
{
    FlushLog();
    ShowProgressNow();
    fView.ProcessPendingEvents();
    fLastYield = std::chrono::steady_clock::now();
}

void TFormPresenter::FlushLog()
{
    if (fPendingLog.empty())
        return;
    fView.AppendLog(fPendingLog);
    fPendingLog.clear();
}

void TFormPresenter::ShowProgressNow()
{
    const bool visible = fProgressTotal > 0;
    if (!visible && !fProgressShown)
        return;
    fProgressShown = visible;
    fView.ShowProgress(visible, fProgressDone, fProgressTotal);
}

void TFormPresenter::SetCloseEnabled(bool enabled)
{
    fCloseEnabled = enabled;
    fView.SetCloseEnabled(enabled);
}

void TFormPresenter::ShowError(std::wstring_view text)
{
    fView.ShowErrorBox(kApplicationTitle, ErrorBoxText(text));
}

} // namespace rivanome::form
