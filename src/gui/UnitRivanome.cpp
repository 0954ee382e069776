#include "gui/UnitRivanome.h"

#include "VyxFunct/VyxFunzioniBase.h"
#include "gui/ApplicationEvents.h"
#include "gui/Dialogs.h"
#include "gui/FileNameEdit.h"
#include "gui/FormPlacement.h"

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
#include <utility>

using namespace Qt::StringLiterals;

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

TFormRivanome::TFormRivanome(std::wstring settingsPath, QWidget* parent) : QWidget(parent)
{
    setObjectName(u"FormRivanome"_s);
    setWindowTitle(QString::fromUtf16(kApplicationTitle));
    BuildControls();

    ApplicationEvents = new gui::TApplicationEvents(this);
    ApplicationEvents->setObjectName(u"ApplicationEvents"_s);
    ApplicationEvents->OnIdle = [this] { fPresenter->ApplicationEventsIdle(); };

    if (settingsPath.empty())
        settingsPath = DefaultSettingsPath();
    fPresenter = std::make_unique<form::TFormPresenter>(*this, std::move(settingsPath));
}

TFormRivanome::~TFormRivanome()
{
    // Saved while the controls still exist; the presenter writes the file as it goes.
    fPresenter->FormDestroy();
    fPresenter.reset();
}

// NOLINTNEXTLINE(readability-function-size): every control in order; to be split by group.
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

    lblSitoWeb = MakeLabel(this, u"lblSitoWeb"_s, ToQString(form::TFormPresenter::WebSite()));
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
    edtFileName->OnBrowse = [this] { fPresenter->Browse(); };
    edtFileName->OnDrop = [this](const QString& path) { fPresenter->DropFiles({path.toStdWString()}); };
    connect(edtFileName, &QLineEdit::textChanged, this, [this] { fPresenter->edtFileNameChange(); });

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
    connect(actEsegui, &QAction::triggered, this, [this] { fPresenter->actEseguiExecute(); });
    addAction(actEsegui);
    actAnteprima = new QAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), u"Anteprima"_s, ActionList1);
    actAnteprima->setObjectName(u"actAnteprima"_s);
    actAnteprima->setToolTip(u"Mostra i nuovi nomi senza rinominare nulla"_s);
    actAnteprima->setStatusTip(actAnteprima->toolTip());
    actAnteprima->setShortcut(Qt::Key_F6);
    connect(actAnteprima, &QAction::triggered, this, [this] { fPresenter->actAnteprimaExecute(); });
    addAction(actAnteprima);
    actAnnulla = new QAction(style()->standardIcon(QStyle::SP_ArrowBack), u"Annulla ultima esecuzione"_s, ActionList1);
    actAnnulla->setObjectName(u"actAnnulla"_s);
    actAnnulla->setToolTip(u"Riporta ai nomi originali i file dell'ultima esecuzione"_s);
    actAnnulla->setStatusTip(actAnnulla->toolTip());
    actAnnulla->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    // Ctrl+Z in the input edit stays the edit's own undo.
    actAnnulla->setShortcutContext(Qt::WindowShortcut);
    connect(actAnnulla, &QAction::triggered, this, [this] { fPresenter->actAnnullaExecute(); });
    addAction(actAnnulla);
    actChiudi = new QAction(style()->standardIcon(QStyle::SP_DialogCloseButton), u"Chiudi"_s, ActionList1);
    actChiudi->setObjectName(u"actChiudi"_s);
    actChiudi->setToolTip(u"Chiude il programma"_s);
    actChiudi->setStatusTip(actChiudi->toolTip());
    actChiudi->setShortcut(Qt::Key_F10);
    connect(actChiudi, &QAction::triggered, this, [this] { fPresenter->actChiudiExecute(); });
    addAction(actChiudi);

    btnEsegui = MakeActionButton(this, u"btnEsegui"_s, actEsegui);
    btnAnteprima = MakeActionButton(this, u"btnAnteprima"_s, actAnteprima);
    btnAnnulla = MakeActionButton(this, u"btnAnnulla"_s, actAnnulla);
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
    buttons->addWidget(btnAnteprima);
    buttons->addWidget(btnChiudi);
    buttons->addWidget(btnAnnulla);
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
    setTabOrder(btnEsegui, btnAnteprima);
    setTabOrder(btnAnteprima, btnChiudi);
    setTabOrder(btnChiudi, btnAnnulla);
    setTabOrder(btnAnnulla, MemoLog);
    edtFileName->setFocus();

    // The designed size is also the smallest, unless larger fonts need more room.
    setMinimumSize(QSize(kDesignedWidth, kDesignedHeight).expandedTo(layout->minimumSize()));
    resize(minimumSize());
}

QCheckBox* TFormRivanome::Box(form::TControl box) const
{
    switch (box) {
    case form::TControl::kCbCercaSottoCartelle:
        return cbCercaSottoCartelle;
    case form::TControl::kCbModifica01:
        return cbModifica01;
    case form::TControl::kCbModifica02:
        return cbModifica02;
    default:
        return nullptr;
    }
}

std::wstring TFormRivanome::InputText()
{
    return edtFileName->text().toStdWString();
}

void TFormRivanome::SetInputText(std::wstring_view text)
{
    // textChanged reaches edtFileNameChange.
    edtFileName->setText(ToQString(text));
}

void TFormRivanome::FocusInput()
{
    edtFileName->setFocus();
}

form::TControl TFormRivanome::FocusedControl()
{
    const QWidget* focused = focusWidget();
    if (focused == edtFileName)
        return form::TControl::kEdtFileName;
    if (focused == cbCercaSottoCartelle)
        return form::TControl::kCbCercaSottoCartelle;
    if (focused == cbModifica01)
        return form::TControl::kCbModifica01;
    if (focused == cbModifica02)
        return form::TControl::kCbModifica02;
    return form::TControl::kOther;
}

bool TFormRivanome::Checked(form::TControl box)
{
    const QCheckBox* control = Box(box);
    return control != nullptr && control->isChecked();
}

void TFormRivanome::SetChecked(form::TControl box, bool checked)
{
    if (QCheckBox* control = Box(box))
        control->setChecked(checked);
}

void TFormRivanome::SetSubFolderBoxVisible(bool visible)
{
    cbCercaSottoCartelle->setVisible(visible);
}

void TFormRivanome::SetCloseEnabled(bool enabled)
{
    actChiudi->setEnabled(enabled);
}

void TFormRivanome::ClearLog()
{
    MemoLog->clear();
}

void TFormRivanome::AppendLog(const std::vector<std::wstring>& lines)
{
    QStringList text;
    text.reserve(static_cast<qsizetype>(lines.size()));
    for (const std::wstring& line : lines)
        text.push_back(ToQString(line));
    // One append for all the lines: the pane lays out and scrolls once.
    MemoLog->appendPlainText(text.join(u'\n'));
}

void TFormRivanome::ProcessPendingEvents()
{
    QCoreApplication::processEvents();
}

void TFormRivanome::CloseWindow()
{
    close();
}

void TFormRivanome::ShowErrorBox(std::wstring_view caption, std::wstring_view text)
{
    gui::ShowErrorBox(this, ToQString(caption), ToQString(text));
}

bool TFormRivanome::ConfirmBox(std::wstring_view caption, std::wstring_view text)
{
    return gui::AskYesNo(this, ToQString(caption), ToQString(text));
}

std::wstring TFormRivanome::ChooseFile(const form::TOpenFileRequest& request)
{
    gui::TOpenFileRequest dialog;
    dialog.title = ToQString(request.title);
    dialog.filter = ToQString(request.filterName);
    dialog.folder = ToQString(request.folder);
    dialog.name = ToQString(request.name);
    const QString chosen = gui::ExecOpenFileDialog(this, dialog);
    return chosen.isEmpty() ? std::wstring() : QDir::toNativeSeparators(chosen).toStdWString();
}

void TFormRivanome::OpenAddress(std::wstring_view address)
{
    QDesktopServices::openUrl(QUrl::fromUserInput(ToQString(address)));
}

vyx::TWindowPlacement TFormRivanome::Placement()
{
    return gui::GetFormPlacement(*this);
}

void TFormRivanome::ApplyPlacement(const vyx::TWindowPlacement& placement)
{
    gui::SetFormPlacement(*this, placement);
}

void TFormRivanome::ResetMaximizedPosition()
{
    gui::ResetMaximizedPosition(*this);
}

void TFormRivanome::CentreOnScreen()
{
    const QScreen* target = ScreenOf(*this);
    if (target == nullptr)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(target->availableGeometry().center());
    move(frame.topLeft());
}

int TFormRivanome::PixelsPerInch()
{
    const QScreen* screen = ScreenOf(*this);
    return screen != nullptr ? static_cast<int>(std::lround(screen->logicalDotsPerInch())) : 96;
}

int TFormRivanome::DesktopWidth()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->virtualGeometry().width() : 0;
}

int TFormRivanome::DesktopHeight()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->virtualGeometry().height() : 0;
}

bool TFormRivanome::PointOnMonitor(int x, int y)
{
    return QGuiApplication::screenAt(QPoint(x, y)) != nullptr;
}

void TFormRivanome::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) {
        fPresenter->FormShow();
        // An error of the restore is shown once the window is on screen, not from inside its show event.
        QMetaObject::invokeMethod(
            this, [this] { fPresenter->FormShown(); }, Qt::QueuedConnection);
    }
    QWidget::showEvent(event);
}

void TFormRivanome::closeEvent(QCloseEvent* event)
{
    if (fPresenter->CloseQuery()) {
        event->accept();
    } else {
        event->ignore();
    }
}

bool TFormRivanome::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblSitoWeb && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        fPresenter->lblSitoWebClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace rivanome
