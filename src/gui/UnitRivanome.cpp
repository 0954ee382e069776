#include "gui/UnitRivanome.h"

#include "VyxFunct/FormStorage.h"
#include "VyxFunct/VyxFunzioniBase.h"
#include "gui/ApplicationEvents.h"
#include "gui/Dialogs.h"
#include "gui/FileNameEdit.h"
#include "gui/FormPlacement.h"
#include "os/Files.h"
#include "renaming/RenameRun.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

#ifndef RIVANOME_WEBSITE
#define RIVANOME_WEBSITE "https://www.lumetra.it"
#endif
// The folder the program is installed into; empty where the build installs nothing.
#ifndef RIVANOME_INSTALL_BINDIR
#define RIVANOME_INSTALL_BINDIR ""
#endif

namespace rivanome
{

namespace
{

constexpr int kDesignedWidth = 613;
constexpr int kDesignedHeight = 358;
// A run hands control to the event loop at most this often: repainting after every file made a run of
// thousands of files about ten times slower than the CLI, while this still repaints and answers input smoothly.
constexpr qint64 kYieldIntervalMs = 15;

QString ToQString(std::wstring_view text)
{
    return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
}

// The screen the window is on, else the primary one; null without any screen.
const QScreen* ScreenOf(const QWidget& widget)
{
    return widget.screen() != nullptr ? widget.screen() : QGuiApplication::primaryScreen();
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QCheckBox* MakeCheckBox(QWidget* parent, const QString& name, const QString& text)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    return box;
}

// A push button that shows and triggers an action, following its caption, hint, picture and state.
QPushButton* MakeActionButton(QWidget* parent, const QString& name, QAction* action)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    auto sync = [button, action] {
        button->setText(action->text());
        button->setToolTip(action->toolTip());
        button->setIcon(action->icon());
        button->setEnabled(action->isEnabled());
    };
    sync();
    QObject::connect(action, &QAction::changed, button, sync);
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    button->setMinimumSize(82, 26);
    return button;
}

} // namespace

std::wstring DefaultSettingsPath()
{
    return DefaultSettingsPath(vyx::GetExeDir());
}

std::wstring DefaultSettingsPath(const std::wstring& exeDir)
{
    const QFileInfo exeFolder(ToQString(exeDir));
    // The folder the program is installed into is shared by every user, even where it is writable (for root).
    const QString installFolder = QFileInfo(QString::fromUtf8(RIVANOME_INSTALL_BINDIR)).canonicalFilePath();
    const bool installed = !installFolder.isEmpty() && exeFolder.canonicalFilePath() == installFolder;
    if (!exeDir.empty() && !installed && exeFolder.isWritable())
        return exeDir + L"Rivanome.ini";
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty() || !QDir().mkpath(config))
        return exeDir + L"Rivanome.ini";
    return vyx::IncludeTrailingDelimiter(QDir::toNativeSeparators(config).toStdWString()) + L"Rivanome.ini";
}

// The window as the rename run sees it: what each event of the run means for the window's controls.
class TFormRivanome::TRunUi final : public TRunEvents
{
public:
    explicit TRunUi(TFormRivanome& form) : fForm(form) {}

    std::wstring InputText() override { return fForm.edtFileName->text().toStdWString(); }
    bool SubFolders() override { return fForm.cbCercaSottoCartelle->isChecked(); }
    bool Supplier() override { return fForm.cbModifica01->isChecked(); }
    bool StopRequested() override { return fForm.fStopRequested; }

    void RunStarted() override
    {
        fForm.fPendingLog.clear();
        fForm.MemoLog->clear();
        fForm.actChiudi->setEnabled(false);
        // Repainted at once, so the cleared pane and the disabled "Chiudi" show before the first file.
        fForm.RepaintNow();
    }
    void Log(std::wstring_view line) override { fForm.fPendingLog.push_back(ToQString(line)); }
    void InputRejected() override { fForm.edtFileName->setFocus(); }
    void FileDone(int, std::wstring_view, TRenameOutcome) override {}
    void Yield() override { fForm.YieldToEvents(); }
    void RunFinished(const TRunSummary&) override
    {
        fForm.FlushLog();
        fForm.actChiudi->setEnabled(true);
    }

private:
    TFormRivanome& fForm;
};

// The window as the settings store sees it.
class TFormRivanome::TStoredFormGlue final : public vyx::TStoredForm
{
public:
    explicit TStoredFormGlue(TFormRivanome& form) : fForm(form) {}

    vyx::TWindowPlacement Placement() override { return gui::GetFormPlacement(fForm); }
    void ApplyPlacement(const vyx::TWindowPlacement& placement) override { gui::SetFormPlacement(fForm, placement); }
    void DisableDesignedPlacement() override { fForm.fDesignedCentre = false; }
    void ResetMaximizedPosition() override { gui::ResetMaximizedPosition(fForm); }
    int PixelsPerInch() override
    {
        const QScreen* screen = ScreenOf(fForm);
        return screen != nullptr ? static_cast<int>(std::lround(screen->logicalDotsPerInch())) : 96;
    }
    int DesktopWidth() override { return VirtualDesktop().width(); }
    int DesktopHeight() override { return VirtualDesktop().height(); }
    bool PointOnMonitor(int x, int y) override { return QGuiApplication::screenAt(QPoint(x, y)) != nullptr; }
    void ShowError(std::wstring_view text) override
    {
        // Shown once the window is on screen, not from inside its show event.
        QMetaObject::invokeMethod(
            &fForm, [form = &fForm, message = ToQString(text)] { gui::ShowErrorBox(form, message); },
            Qt::QueuedConnection);
    }

    bool HasControl(std::wstring_view name) override { return Find(name) != nullptr; }
    std::wstring ControlText(std::wstring_view name) override
    {
        auto* edit = qobject_cast<QLineEdit*>(Find(name));
        return edit != nullptr ? edit->text().toStdWString() : std::wstring();
    }
    void SetControlText(std::wstring_view name, std::wstring_view text) override
    {
        if (auto* edit = qobject_cast<QLineEdit*>(Find(name)))
            edit->setText(ToQString(text));
    }
    bool ControlChecked(std::wstring_view name) override
    {
        auto* box = qobject_cast<QCheckBox*>(Find(name));
        return box != nullptr && box->isChecked();
    }
    void SetControlChecked(std::wstring_view name, bool checked) override
    {
        if (auto* box = qobject_cast<QCheckBox*>(Find(name)))
            box->setChecked(checked);
    }

private:
    QWidget* Find(std::wstring_view name) { return fForm.findChild<QWidget*>(ToQString(name)); }
    QRect VirtualDesktop()
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen != nullptr ? screen->virtualGeometry() : QRect();
    }

    TFormRivanome& fForm;
};

TFormRivanome::TFormRivanome(std::wstring settingsPath, QWidget* parent) : QWidget(parent)
{
    setObjectName(u"FormRivanome"_s);
    setWindowTitle(QString::fromUtf16(kApplicationTitle));
    BuildControls();

    ApplicationEvents = new gui::TApplicationEvents(this);
    ApplicationEvents->setObjectName(u"ApplicationEvents"_s);
    ApplicationEvents->OnIdle = [this] { ApplicationEventsIdle(); };

    // The settings are read before FormCreate, as the stored values are applied at first show.
    if (settingsPath.empty())
        settingsPath = DefaultSettingsPath();
    AppIniFileStorage = std::make_unique<vyx::TAppIniFileStorage>(std::move(settingsPath));
    fStoredForm = std::make_unique<TStoredFormGlue>(*this);
    FormStorage = std::make_unique<vyx::TFormStorage>(
        *AppIniFileStorage, *fStoredForm, objectName().toStdWString(),
        std::vector<vyx::TStoredProperty>{{L"edtFileName", vyx::TPropertyKind::kText},
                                          {L"cbCercaSottoCartelle", vyx::TPropertyKind::kChecked},
                                          {L"cbModifica01", vyx::TPropertyKind::kChecked},
                                          {L"cbModifica02", vyx::TPropertyKind::kChecked}});

    FormCreate();
}

TFormRivanome::~TFormRivanome()
{
    // Saved while the controls still exist; the storage writes the file as it goes.
    if (FormStorage)
        FormStorage->FormDestroy();
    FormStorage.reset();
    AppIniFileStorage.reset();
}

void TFormRivanome::BuildControls()
{
    // The designed 8-point font, in the desktop's own family: the rows then fit the designed size.
    QFont designedFont = font();
    designedFont.setPointSize(8);
    setFont(designedFont);

    Label2 = MakeLabel(this, u"Label2"_s, u"Lumetra"_s);
    QFont bold = Label2->font();
    bold.setBold(true);
    Label2->setFont(bold);

    lblSitoWeb = MakeLabel(this, u"lblSitoWeb"_s, QString::fromUtf8(RIVANOME_WEBSITE));
    lblSitoWeb->setCursor(Qt::PointingHandCursor);
    lblSitoWeb->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lblSitoWeb->installEventFilter(this);

    Label3 = MakeLabel(this, u"Label3"_s,
                       u"Programma di utilità che rinomina i file XML delle fatture elettroniche.\n"
                       u"Funziona anche per i file p7m che sono i file XML firmati."_s);
    Label1 = MakeLabel(this, u"Label1"_s,
                       u"Indicare qui il nome del file \noppure i files (con asterisco) \noppure una cartella"_s);

    edtFileName = new gui::TFileNameEdit(this);
    edtFileName->setObjectName(u"edtFileName"_s);
    edtFileName->SetDialogTitle(u"Scelta file..."_s);
    connect(edtFileName, &QLineEdit::textChanged, this, [this] { edtFileNameChange(); });

    cbCercaSottoCartelle = MakeCheckBox(this, u"cbCercaSottoCartelle"_s, u"Cerca anche nelle sotto cartelle"_s);
    // Hiding the box must not move the controls below it.
    QSizePolicy keepSpace = cbCercaSottoCartelle->sizePolicy();
    keepSpace.setRetainSizeWhenHidden(true);
    cbCercaSottoCartelle->setSizePolicy(keepSpace);

    Label4 = MakeLabel(this, u"Label4"_s, u"Modifica da applicare al nome:"_s);
    cbModifica01 = MakeCheckBox(this, u"cbModifica01"_s,
                                u"<tipo documento> <datafattura> <n.fattura> <p.iva prestatore> <nome prestatore>"_s);
    cbModifica02 = MakeCheckBox(this, u"cbModifica02"_s,
                                u"<tipo documento> <datafattura> <n.fattura> <p.iva committente> <nome committente>"_s);

    ActionList1 = new QObject(this);
    ActionList1->setObjectName(u"ActionList1"_s);
    actEsegui = new QAction(style()->standardIcon(QStyle::SP_MediaPlay), u"Esegui"_s, ActionList1);
    actEsegui->setObjectName(u"actEsegui"_s);
    actEsegui->setToolTip(u"Esegui l'elaborazione"_s);
    actEsegui->setStatusTip(actEsegui->toolTip());
    actEsegui->setShortcut(Qt::Key_F7);
    connect(actEsegui, &QAction::triggered, this, [this] { actEseguiExecute(); });
    addAction(actEsegui);
    actChiudi = new QAction(style()->standardIcon(QStyle::SP_DialogCloseButton), u"Chiudi"_s, ActionList1);
    actChiudi->setObjectName(u"actChiudi"_s);
    actChiudi->setToolTip(u"Chiude il programma"_s);
    actChiudi->setStatusTip(actChiudi->toolTip());
    actChiudi->setShortcut(Qt::Key_F10);
    connect(actChiudi, &QAction::triggered, this, [this] { actChiudiExecute(); });
    addAction(actChiudi);

    btnEsegui = MakeActionButton(this, u"btnEsegui"_s, actEsegui);
    btnChiudi = MakeActionButton(this, u"btnChiudi"_s, actChiudi);

    MemoLog = new QPlainTextEdit(this);
    MemoLog->setObjectName(u"MemoLog"_s);
    MemoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The pane shows output; an undo history of every logged line would only cost time and memory.
    MemoLog->setUndoRedoEnabled(false);
    // The pane is what grows with the window; the designed size leaves it four lines.
    const int paneMargin = MemoLog->frameWidth() + static_cast<int>(MemoLog->document()->documentMargin());
    MemoLog->setMinimumHeight(4 * MemoLog->fontMetrics().lineSpacing() + 2 * paneMargin);

    // The designed arrangement at 96 dpi, kept as gaps between rows so larger fonts never clip.
    auto* top = new QHBoxLayout;
    top->addWidget(Label2);
    top->addStretch(1);
    top->addWidget(lblSitoWeb);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addSpacing(8);
    buttons->addWidget(btnEsegui);
    buttons->addWidget(btnChiudi);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addSpacing(3);
    layout->addWidget(Label3);
    layout->addSpacing(14);
    layout->addWidget(Label1);
    layout->addSpacing(9);
    layout->addWidget(edtFileName);
    layout->addSpacing(5);
    layout->addWidget(cbCercaSottoCartelle);
    layout->addSpacing(13);
    layout->addWidget(Label4);
    layout->addSpacing(5);
    layout->addWidget(cbModifica01);
    layout->addWidget(cbModifica02);
    layout->addSpacing(13);
    layout->addLayout(buttons);
    layout->addSpacing(14);
    layout->addWidget(MemoLog, 1);

    setTabOrder(edtFileName, cbCercaSottoCartelle);
    setTabOrder(cbCercaSottoCartelle, cbModifica01);
    setTabOrder(cbModifica01, cbModifica02);
    setTabOrder(cbModifica02, btnEsegui);
    setTabOrder(btnEsegui, btnChiudi);
    setTabOrder(btnChiudi, MemoLog);
    edtFileName->setFocus();

    // The designed size is also the smallest, unless larger fonts need more room.
    setMinimumSize(QSize(kDesignedWidth, kDesignedHeight).expandedTo(layout->minimumSize()));
    resize(minimumSize());
}

void TFormRivanome::FormCreate()
{
    MemoLog->clear();
    NomeFile_Cambiato = true;
}

void TFormRivanome::edtFileNameChange()
{
    NomeFile_Cambiato = true;
}

void TFormRivanome::ApplicationEventsIdle()
{
    if (NomeFile_Cambiato) {
        NomeFile_Cambiato = false;
        const std::wstring text = edtFileName->text().toStdWString();
        const bool wild =
            text.find_first_of(L"*?") != std::wstring::npos || (vyx::Trim(text).size() > 2 && os::DirExists(text));
        cbCercaSottoCartelle->setVisible(wild);
    }
    const QWidget* focused = focusWidget();
    // The first box leads only while it has the focus; otherwise the second one does.
    if (focused == cbModifica01) {
        cbModifica02->setChecked(!cbModifica01->isChecked());
    } else {
        cbModifica01->setChecked(!cbModifica02->isChecked());
    }
}

void TFormRivanome::actEseguiExecute()
{
    // A second "Esegui" while the run yields to the event loop is ignored.
    if (fRunning)
        return;
    fRunning = true;
    fStopRequested = false;
    TRunUi ui(*this);
    bool failed = false;
    QString errorText;
    try {
        if (fRunFunction) {
            fRunFunction(ui);
        } else {
            (void)RenameRun(ui);
        }
    } catch (const std::exception& error) {
        failed = true;
        errorText = QString::fromUtf8(error.what());
    }
    fRunning = false;
    if (failed)
        gui::ShowErrorBox(this, errorText);
    if (fCloseAfterRun) {
        fCloseAfterRun = false;
        close();
    }
}

void TFormRivanome::SetRunFunction(TRunFunction run)
{
    fRunFunction = std::move(run);
}

void TFormRivanome::actChiudiExecute()
{
    close();
}

void TFormRivanome::lblSitoWebClick()
{
    QDesktopServices::openUrl(QUrl::fromUserInput(lblSitoWeb->text()));
}

void TFormRivanome::YieldToEvents()
{
    if (fYieldClock.isValid() && fYieldClock.elapsed() < kYieldIntervalMs)
        return;
    RepaintNow();
}

void TFormRivanome::RepaintNow()
{
    FlushLog();
    QCoreApplication::processEvents();
    fYieldClock.start();
}

void TFormRivanome::FlushLog()
{
    if (fPendingLog.isEmpty())
        return;
    // One append for all the lines since the last repaint: the pane lays out and scrolls once.
    MemoLog->appendPlainText(fPendingLog.join(u'\n'));
    fPendingLog.clear();
}

void TFormRivanome::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) {
        FormStorage->FormShow();
        if (!fShownOnce && fDesignedCentre) {
            const QScreen* target = ScreenOf(*this);
            if (target != nullptr) {
                QRect frame = frameGeometry();
                frame.moveCenter(target->availableGeometry().center());
                move(frame.topLeft());
            }
        }
        fShownOnce = true;
    }
    QWidget::showEvent(event);
}

void TFormRivanome::closeEvent(QCloseEvent* event)
{
    if (fRunning) {
        // Closing during a run stops it after the file in hand; the window closes when it has ended.
        fStopRequested = true;
        fCloseAfterRun = true;
        event->ignore();
        return;
    }
    FormStorage->FormCloseQuery();
    event->accept();
}

bool TFormRivanome::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblSitoWeb && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        lblSitoWebClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace rivanome
