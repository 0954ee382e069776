#ifndef RIVANOME_GUI_UNITRIVANOME_H
#define RIVANOME_GUI_UNITRIVANOME_H

#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace rivanome
{

class TRunEvents;

namespace vyx
{
class TAppIniFileStorage;
class TFormStorage;
} // namespace vyx

namespace gui
{
class TApplicationEvents;
class TFileNameEdit;
} // namespace gui

// The application title, also the window's caption and the error box's caption.
inline constexpr char16_t kApplicationTitle[] = u"Rivanome by Lumetra";

// "Rivanome.ini" beside the executable, or in the user's configuration folder (created when missing) when
// the executable runs from the folder it is installed into or from a folder the user cannot write.
std::wstring DefaultSettingsPath();
// The same for an executable in exeDir (given with its trailing delimiter).
std::wstring DefaultSettingsPath(const std::wstring& exeDir);

// The program's one window: input, options, "Esegui" (F7) and "Chiudi" (F10), the log pane. Its size,
// place, input and options are kept in the settings file at settingsPath (empty: DefaultSettingsPath).
class TFormRivanome : public QWidget
{
    Q_OBJECT

public:
    explicit TFormRivanome(std::wstring settingsPath = {}, QWidget* parent = nullptr);
    ~TFormRivanome() override;
    TFormRivanome(const TFormRivanome&) = delete;
    TFormRivanome& operator=(const TFormRivanome&) = delete;

    QLabel* Label2 = nullptr;
    QLabel* lblSitoWeb = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label1 = nullptr;
    gui::TFileNameEdit* edtFileName = nullptr;
    QCheckBox* cbCercaSottoCartelle = nullptr;
    QLabel* Label4 = nullptr;
    QCheckBox* cbModifica01 = nullptr;
    QCheckBox* cbModifica02 = nullptr;
    QPushButton* btnEsegui = nullptr;
    QPushButton* btnChiudi = nullptr;
    QPlainTextEdit* MemoLog = nullptr;
    QObject* ActionList1 = nullptr;
    QAction* actEsegui = nullptr;
    QAction* actChiudi = nullptr;
    gui::TApplicationEvents* ApplicationEvents = nullptr;
    std::unique_ptr<vyx::TAppIniFileStorage> AppIniFileStorage;
    std::unique_ptr<vyx::TFormStorage> FormStorage;

    // True when the input text may have changed since the last idle check.
    bool NomeFile_Cambiato = false;

    void FormCreate();
    void edtFileNameChange();
    void ApplicationEventsIdle();
    void actEseguiExecute();
    void actChiudiExecute();
    void lblSitoWebClick();

    bool Running() const { return fRunning; }

    // What "Esegui" runs with the window's run events: RenameRun unless replaced (tests, benchmarks); an
    // empty function restores RenameRun.
    using TRunFunction = std::function<void(TRunEvents& events)>;
    void SetRunFunction(TRunFunction run);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TRunUi;
    class TStoredFormGlue;
    friend class TRunUi;

    void BuildControls();
    // Repaints and takes input, at most once per interval during a run.
    void YieldToEvents();
    void RepaintNow();
    void FlushLog();

    std::unique_ptr<TStoredFormGlue> fStoredForm;
    TRunFunction fRunFunction;
    // Lines a run logged since the window last processed its events; they reach MemoLog together.
    QStringList fPendingLog;
    bool fRunning = false;
    bool fStopRequested = false;
    bool fCloseAfterRun = false;
    bool fShownOnce = false;
    bool fDesignedCentre = true;
    // Time since the run last repainted.
    QElapsedTimer fYieldClock;
};

} // namespace rivanome

#endif
