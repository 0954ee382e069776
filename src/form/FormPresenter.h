#ifndef RIVANOME_FORM_FORMPRESENTER_H
#define RIVANOME_FORM_FORMPRESENTER_H

#include "VyxFunct/FormStorage.h"
#include "renaming/JournalPlace.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The main window without a toolkit: its state, idle rules, commands, error-box texts and settings
// round trip. A view (Qt, Win32, a test fake) binds its controls to TFormPresenter and decides nothing.
namespace rivanome
{

class TRunEvents;

namespace form
{

// The application title: the window's caption and the error box's caption.
inline constexpr wchar_t kApplicationTitle[] = L"Rivanome by Lumetra";
inline constexpr wchar_t kDialogTitle[] = L"Scelta file...";
// Asked when the window is closed during a run or an undo.
inline constexpr wchar_t kStopRunQuestion[] = L"Un'esecuzione \u00E8 in corso. Interromperla e chiudere?";

// The controls the presenter asks about or acts on.
enum class TControl
{
    kOther,
    kEdtFileName,
    kCbCercaSottoCartelle,
    kCbModifica01,
    kCbModifica02,
    kMemoLog,
};

// The window's commands, each an action with a button.
enum class TCommand
{
    kEsegui,
    kAnteprima,
    kChiudi,
    kAnnulla,
};

// The keys the window answers; each view maps them to its own key codes.
enum class TShortcut
{
    kNone,
    kF6,
    kF7,
    kF10,
    kCtrlZ,
};

struct TCommandShape
{
    TCommand command;
    std::wstring_view action; // object name of the action: "actEsegui"
    std::wstring_view button; // object name of its button: "btnEsegui"
    std::wstring_view caption;
    std::wstring_view hint;
    TShortcut shortcut;
};

// The commands in the order of their buttons (and of the tab order); both views build their buttons,
// hints and shortcuts from this table.
inline constexpr TCommandShape kCommands[] = {
    {TCommand::kEsegui, L"actEsegui", L"btnEsegui", L"Esegui", L"Esegui l'elaborazione", TShortcut::kF7},
    {TCommand::kAnteprima, L"actAnteprima", L"btnAnteprima", L"Anteprima",
     L"Mostra i nuovi nomi senza rinominare nulla", TShortcut::kF6},
    {TCommand::kChiudi, L"actChiudi", L"btnChiudi", L"Chiudi", L"Chiude il programma", TShortcut::kF10},
    {TCommand::kAnnulla, L"actAnnulla", L"btnAnnulla", L"Annulla ultima esecuzione",
     L"Riporta ai nomi originali i file dell'ultima esecuzione", TShortcut::kCtrlZ},
};

// The row of kCommands for a command.
const TCommandShape& ShapeOf(TCommand command);

struct TControlCaption
{
    std::wstring_view control; // object name
    std::wstring_view caption; // lines separated by "\n"
};

// The captions of the labels and check boxes, in the order of the window's rows.
inline constexpr TControlCaption kCaptions[] = {
    {L"Label2", L"Lumetra"},
    {L"Label3", L"Programma di utilità che rinomina i file XML delle fatture elettroniche.\n"
                L"Funziona anche per i file p7m che sono i file XML firmati."},
    {L"Label1", L"Indicare qui il nome del file \noppure i files (con asterisco) \noppure una cartella"},
    {L"cbCercaSottoCartelle", L"Cerca anche nelle sotto cartelle"},
    {L"Label4", L"Modifica da applicare al nome:"},
    {L"cbModifica01", L"<tipo documento> <datafattura> <n.fattura> <p.iva prestatore> <nome prestatore>"},
    {L"cbModifica02", L"<tipo documento> <datafattura> <n.fattura> <p.iva committente> <nome committente>"},
};

// The caption of a label or check box of kCaptions; empty text for any other name.
std::wstring_view CaptionOf(std::wstring_view control);

struct TOpenFileRequest
{
    std::wstring title;
    std::wstring filterName; // "All files (*.*)"
    std::wstring filterMask; // "*.*"
    std::wstring folder;     // empty: the dialog's own choice
    std::wstring name;       // preset file name, may be empty
};

// What the presenter needs of its window; the window system's side of the settings (placement record,
// screens) is the settings store's TStoredWindow.
class TFormView : public vyx::TStoredWindow
{
public:
    virtual ~TFormView() = default;

    // The input edit. Setting its text must reach edtFileNameChange, as every change of the text does.
    virtual std::wstring InputText() = 0;
    virtual void SetInputText(std::wstring_view text) = 0;
    virtual void FocusInput() = 0;
    // TControl::kOther when the focus is on none of the controls above (or outside the window).
    virtual TControl FocusedControl() = 0;
    // The three check boxes (kCbCercaSottoCartelle, kCbModifica01, kCbModifica02).
    virtual bool Checked(TControl box) = 0;
    virtual void SetChecked(TControl box, bool checked) = 0;
    // Shows or hides cbCercaSottoCartelle without moving the controls below it.
    virtual void SetSubFolderBoxVisible(bool visible) = 0;
    virtual void SetCloseEnabled(bool enabled) = 0;
    // The progress bar beside the buttons: shown with files done of total while a run lasts, hidden
    // (visible false) when it ends. Called at the run's repaints only, never once per file.
    virtual void ShowProgress(bool visible, int done, int total) = 0;

    // The log pane: cleared, or the given lines appended in one go.
    virtual void ClearLog() = 0;
    virtual void AppendLog(const std::vector<std::wstring>& lines) = 0;

    // Lets the window process its pending events once (repaint, input).
    virtual void ProcessPendingEvents() = 0;
    // Closes the window through its ordinary close path (which asks CloseQuery).
    virtual void CloseWindow() = 0;
    // The standard error box: error icon, OK button.
    virtual void ShowErrorBox(std::wstring_view caption, std::wstring_view text) = 0;
    // A question box with Yes and No (No the default); true for Yes.
    virtual bool ConfirmBox(std::wstring_view caption, std::wstring_view text) = 0;
    // The platform's open-file dialog for an existing file; the chosen full path, or empty text on cancel.
    virtual std::wstring ChooseFile(const TOpenFileRequest& request) = 0;
    // Hands the address to the platform shell to open with its default handler.
    virtual void OpenAddress(std::wstring_view address) = 0;

    // Centres the window on its screen: the designed place of the first show.
    virtual void CentreOnScreen() = 0;
};

// The error box's text: the error text with a full stop added unless it ends in one.
std::wstring ErrorBoxText(std::wstring_view text);
// Pasted text up to its first line break.
std::wstring FirstLine(std::wstring_view text);

// Where the browse dialog starts for an input text. valid is false for an empty text or one that is no
// valid file name (a mask, a forbidden character, a backslash in its name part): the dialog then keeps its
// previous folder and name. folder is empty when the text's folder does not exist.
struct TBrowseStart
{
    bool valid = false;
    std::wstring folder;
    std::wstring name;
};
TBrowseStart BrowseStartFor(std::wstring_view text);

// "Rivanome.ini" beside the program (exeDir, with its trailing delimiter) when that folder can be written
// and is not sharedDir (the folder a package installs the program into, shared by every user); else in
// userDir, created when missing. With neither usable, beside the program: the file is then read, and its
// failed write at exit traced.
std::wstring SettingsFilePath(std::wstring_view exeDir, std::wstring_view userDir, std::wstring_view sharedDir = {});
// The same for this program: its own folder, the user's settings folder (POSIX $XDG_CONFIG_HOME or
// ~/.config; Windows %APPDATA%\Rivanome) and the package's install folder where the build has one.
std::wstring DefaultSettingsPath();

// Suggestions for a typed path: the entries of its folder (when that folder exists) whose names start
// with its name part, ignoring letter case, as full paths in the folder's order; folders included. At
// most maxCount of them.
std::vector<std::wstring> CompletionCandidates(std::wstring_view typed, std::size_t maxCount = 500);

class TFormPresenter
{
public:
    // Reads the settings file at settingsPath into memory, then runs FormCreate.
    TFormPresenter(TFormView& view, std::wstring settingsPath);
    // Writes the settings file (the save into memory happens in FormDestroy or at close).
    ~TFormPresenter();
    TFormPresenter(const TFormPresenter&) = delete;
    TFormPresenter& operator=(const TFormPresenter&) = delete;

    // The maker's address, shown by lblSitoWeb.
    static std::wstring WebSite();

    // Window life, called by the view.
    void FormCreate();
    // The window is about to be shown: the first time, restores it from the settings and centres it unless
    // a stored place was applied.
    void FormShow();
    // The window is on screen: shows an error the restore met.
    void FormShown();
    // True when the window may close now; during a run it asks the user, and on Yes asks the run to stop and
    // closes once it ends (No keeps the run).
    bool CloseQuery();
    // The window is going away, its controls still there: saves unless a save already happened.
    void FormDestroy();
    // The session ends (log-off, shut-down) and the system may end the process at any moment after: a run
    // stops after the file in hand (the window then closes), and the settings are saved and written now.
    void EndSession();

    // The program's arguments (files, folders or masks) fill the input, replacing the restored one; several
    // are named each between double quotes, so that one run takes them all. Before the first show or after it.
    void SetStartupArguments(const std::vector<std::wstring>& args);
    // Paths handed over by another start of the program (Explorer starts its verb once per selected item):
    // those that come within two seconds of the previous ones join them, later ones start a new selection. The
    // input names them all; with several, the log lists them. The view brings the window to the front.
    void ReceivePaths(const std::vector<std::wstring>& paths,
                      std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

    // A shortcut key pressed in the window: runs its command and returns true, or returns false when the
    // key is the focused control's own (Ctrl+Z in a text box undoes its typing) and the view lets the
    // control have it.
    bool ShortcutPressed(TShortcut key);
    // True when the key belongs to the focused control rather than to its command.
    bool KeyOwnedByFocusedControl(TShortcut key);
    // A button or its shortcut: the command's handler.
    void ExecuteCommand(TCommand command);

    // The progress of the run in hand: files handled of the files listed; total 0 when no run is listed.
    int ProgressDone() const { return fProgressDone; }
    int ProgressTotal() const { return fProgressTotal; }

    // Handlers.
    void edtFileNameChange() { NomeFile_Cambiato = true; }
    void ApplicationEventsIdle();
    void actEseguiExecute();
    // "Anteprima" (F6): the run's log with nothing renamed; the same rules as "Esegui".
    void actAnteprimaExecute();
    // "Annulla ultima esecuzione" (Ctrl+Z): after a confirmation that names it, takes back the last run made
    // from any front end (the newest journal not yet undone).
    void actAnnullaExecute();
    // Closes the window; nothing while "Chiudi" is disabled (during a run).
    void actChiudiExecute();
    void lblSitoWebClick();
    // The browse button or Alt+Down: the open-file dialog; a confirmed choice becomes the input text.
    void Browse();
    // What a paste inserts into the input.
    static std::wstring PastedText(std::wstring_view clipboard) { return FirstLine(clipboard); }
    // Files dropped on the window: the input becomes the first one's full path; with more than one, a log
    // line says the others were left out.
    void DropFiles(const std::vector<std::wstring>& paths);

    bool Running() const { return fRunning; }
    bool CloseEnabled() const { return fCloseEnabled; }
    // True when the input may have changed since the last idle pass.
    bool NomeFile_Cambiato = false;

    // What "Esegui" runs: RenameRun unless replaced (tests); an empty function restores RenameRun.
    using TRunFunction = std::function<void(TRunEvents& events)>;
    void SetRunFunction(TRunFunction run) { fRunFunction = std::move(run); }
    // The shortest time between two repaints at the run's yields; tests set zero.
    void SetYieldInterval(std::chrono::milliseconds interval) { fYieldInterval = interval; }
    // Where runs keep their journals and the clock they read: the user's state folder and the system clock
    // unless set (tests).
    void SetJournalPlace(TJournalPlace place) { fJournalPlace = std::move(place); }

private:
    class TRunEventsGlue;
    class TUndoEventsGlue;
    class TStoredFormGlue;

    // The one bracket of every command that runs: busy state, "Chiudi" disabled, the error box for what
    // escapes, "Chiudi" enabled again and a close asked meanwhile carried out.
    void Guarded(const std::function<void()>& body);
    void Execute(const TRunFunction& run);
    void Undo();
    void ShowProgressNow();
    void Yield();
    void RepaintNow();
    void FlushLog();
    void SetCloseEnabled(bool enabled);
    void ShowError(std::wstring_view text);

    TFormView& fView;
    std::unique_ptr<TStoredFormGlue> fStoredForm;
    std::unique_ptr<vyx::TAppIniFileStorage> fAppIniFileStorage;
    std::unique_ptr<vyx::TFormStorage> fFormStorage;
    TRunFunction fRunFunction;
    TJournalPlace fJournalPlace;
    // Lines logged since the window last processed its events; they reach the pane together.
    std::vector<std::wstring> fPendingLog;
    std::wstring fPendingError;
    std::wstring fLastFolder;
    std::wstring fLastName;
    bool fRunning = false;
    bool fStopRequested = false;
    bool fInvoicesOnly = false; // the settings' "SoloFatture": receipts stay where they are
    bool fCloseAfterRun = false;
    bool fCloseEnabled = true;
    bool fShownOnce = false;
    bool fDesignedCentre = true;
    std::vector<std::wstring> fStartupPaths;
    std::vector<std::wstring> fReceived;
    std::chrono::steady_clock::time_point fReceivedAt;
    bool fProgressShown = false;
    int fProgressDone = 0;
    int fProgressTotal = 0;
    std::chrono::steady_clock::time_point fLastYield;
    std::chrono::milliseconds fYieldInterval;
};

} // namespace form
} // namespace rivanome

#endif
