#ifndef RIVANOME_GUI_UNITRIVANOME_H
#define RIVANOME_GUI_UNITRIVANOME_H

#include "form/FormPresenter.h"

#include <QWidget>

#include <memory>
#include <string>

class QAction;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace rivanome
{

namespace gui
{
class TApplicationEvents;
class TFileNameEdit;
} // namespace gui

// The program's one window in Qt widgets: input, options, the buttons of the presenter's commands, the log pane.
// A view over the form presenter, which decides what the window does; its size, place, input and options
// are kept in the settings file at settingsPath (empty: form::DefaultSettingsPath).
class TFormRivanome : public QWidget, public form::TFormView
{
    Q_OBJECT

public:
    explicit TFormRivanome(std::wstring settingsPath = {}, QWidget* parent = nullptr);
    ~TFormRivanome() override;
    TFormRivanome(const TFormRivanome&) = delete;
    TFormRivanome& operator=(const TFormRivanome&) = delete;

    // Where runs keep their journals and the clock they read (tests); the user's state folder by default.
    void SetJournalPlace(TJournalPlace place);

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
    QPushButton* btnAnteprima = nullptr;
    QPushButton* btnAnnulla = nullptr;
    QPushButton* btnChiudi = nullptr;
    // Beside the buttons while a run lasts: files handled of the files listed.
    QProgressBar* ProgressBar = nullptr;
    QPlainTextEdit* MemoLog = nullptr;
    QObject* ActionList1 = nullptr;
    QAction* actEsegui = nullptr;
    QAction* actAnteprima = nullptr;
    QAction* actAnnulla = nullptr;
    QAction* actChiudi = nullptr;
    gui::TApplicationEvents* ApplicationEvents = nullptr;

    form::TFormPresenter& Presenter() { return *fPresenter; }
    bool Running() const { return fPresenter->Running(); }
    // What "Esegui" runs (tests and benchmarks replace it); an empty function restores RenameRun.
    void SetRunFunction(form::TFormPresenter::TRunFunction run) { fPresenter->SetRunFunction(std::move(run)); }

    // form::TFormView
    std::wstring InputText() override;
    void SetInputText(std::wstring_view text) override;
    void FocusInput() override;
    form::TControl FocusedControl() override;
    bool Checked(form::TControl box) override;
    void SetChecked(form::TControl box, bool checked) override;
    void SetSubFolderBoxVisible(bool visible) override;
    void SetCloseEnabled(bool enabled) override;
    void ShowProgress(bool visible, int done, int total) override;
    void ClearLog() override;
    void AppendLog(const std::vector<std::wstring>& lines) override;
    void ProcessPendingEvents() override;
    void CloseWindow() override;
    void ShowErrorBox(std::wstring_view caption, std::wstring_view text) override;
    bool ConfirmBox(std::wstring_view caption, std::wstring_view text) override;
    std::wstring ChooseFile(const form::TOpenFileRequest& request) override;
    void OpenAddress(std::wstring_view address) override;
    void CentreOnScreen() override;

    // vyx::TStoredWindow
    vyx::TWindowPlacement Placement() override;
    void ApplyPlacement(const vyx::TWindowPlacement& placement) override;
    void ResetMaximizedPosition() override;
    int PixelsPerInch() override;
    int DesktopWidth() override;
    int DesktopHeight() override;
    bool PointOnMonitor(int x, int y) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The controls by group, then their arrangement and tab order.
    void BuildControls();
    void BuildLabels();
    void BuildInputs();
    // The presenter's commands as actions and buttons, and the progress bar; returns their row.
    QHBoxLayout* BuildCommands();
    void KeepCommand(form::TCommand command, QAction* action, QPushButton* button);
    void BuildLog();
    void ArrangeControls(QHBoxLayout* buttons);
    void OrderTabStops();
    QCheckBox* Box(form::TControl box) const;

    std::unique_ptr<form::TFormPresenter> fPresenter;
};

} // namespace rivanome

#endif
