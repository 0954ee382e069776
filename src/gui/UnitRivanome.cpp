/*
 * Builds the main window's widgets and joins them to a form presenter. Commands, text changes,
 * dropped files, showing and closing go to the presenter, which acts back on the window through
 * the view methods; these convert between std::wstring and QString and between the form
 * enumerations and the widgets. The command buttons, their shortcuts and their place in the tab
 * order come from one table, form::kCommands. The controls are built before the presenter exists,
 * so their handlers look it up only when called, and the destructor lets it save before anything
 * is torn down.
 */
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
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace rivanome
{

namespace
{

constexpr int kDesignedWidth = 613;
constexpr int kDesignedHeight = 358;

// The length is passed along, so the view needs no terminating null.
QString ToQString(std::wstring_view text)
{
    return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
}

// The screen the window is on, else the primary one; null without any screen.
const QScreen* ScreenOf(const QWidget& widget)
{
    return widget.screen() != nullptr ? widget.screen() : QGuiApplication::primaryScreen();
}

// The caption the presenter gives the control of that name.
QString CaptionOf(const QString& name)
{
    return ToQString(form::CaptionOf(name.toStdWString()));
}

QLabel* MakeLabel(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(CaptionOf(name), parent);
    label->setObjectName(name);
    // Otherwise Qt would guess the format, and a caption that looks like markup would be shown as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QCheckBox* MakeCheckBox(QWidget* parent, const QString& name)
{
    auto* box = new QCheckBox(CaptionOf(name), parent);
    box->setObjectName(name);
    return box;
}

// kNone gives an empty sequence, which leaves an action without a shortcut.
QKeySequence KeyOf(form::TShortcut shortcut)
{
    switch (shortcut) {
    case form::TShortcut::kF6:
        return QKeySequence(Qt::Key_F6);
    case form::TShortcut::kF7:
        return QKeySequence(Qt::Key_F7);
    case form::TShortcut::kF10:
        return QKeySequence(Qt::Key_F10);
    case form::TShortcut::kCtrlZ:
        return QKeySequence(Qt::CTRL | Qt::Key_Z);
    case form::TShortcut::kNone:
        break;
    }
    return {};
}

// The table's shortcut a key press stands for; kNone for any other key.
form::TShortcut ShortcutOf(const QKeyEvent& event)
{
    // Key and modifiers are compared together, so Shift+F6 does not count as F6.
    const QKeySequence pressed(event.keyCombination());
    for (const form::TCommandShape& shape : form::kCommands) {
        if (shape.shortcut != form::TShortcut::kNone && KeyOf(shape.shortcut) == pressed)
            return shape.shortcut;
    }
    return form::TShortcut::kNone;
}

// The last return serves only a value outside the listed commands.
QStyle::StandardPixmap CommandIcon(form::TCommand command)
{
    switch (command) {
    case form::TCommand::kEsegui:
        return QStyle::SP_MediaPlay;
    case form::TCommand::kAnteprima:
        return QStyle::SP_FileDialogContentsView;
    case form::TCommand::kChiudi:
        return QStyle::SP_DialogCloseButton;
    case form::TCommand::kAnnulla:
        return QStyle::SP_ArrowBack;
    }
    return QStyle::SP_CustomBase;
}

// A push button that shows and triggers an action, following its caption, hint, picture and state.
QPushButton* MakeActionButton(QWidget* parent, const QString& name, QAction* action)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    // The lambda is run once for the first state and then at each change of the action, so code
    // that enables or renames the action need not touch the button.
    auto sync = [button, action] {
        button->setText(action->text());
        button->setToolTip(action->toolTip());
        button->setIcon(action->icon());
        button->setEnabled(action->isEnabled());
    };
    sync();
    // The button is the context object, so the connection ends when the button is destroyed.
    QObject::connect(action, &QAction::changed, button, sync);
    // A click goes through the action, so button and shortcut take the same path to the presenter.
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    button->setMinimumSize(82, 26);
    return button;
}

} // namespace

// The order matters. BuildControls installs handlers that use fPresenter, which stays null until
// the last statement, so nothing before that may change the input text or run the event loop. The
// presenter comes last because it is handed this window as its view, with the controls already in
// place.
TFormRivanome::TFormRivanome(std::wstring settingsPath, QWidget* parent) : QWidget(parent)
{
    setObjectName(u"FormRivanome"_s);
    setWindowTitle(ToQString(form::kApplicationTitle));
    BuildControls();
    gui::TrackNormalFrame(*this);

    ApplicationEvents = new gui::TApplicationEvents(this);
    ApplicationEvents->setObjectName(u"ApplicationEvents"_s);
    ApplicationEvents->OnIdle = [this] { fPresenter->ApplicationEventsIdle(); };

    if (settingsPath.empty())
        settingsPath = form::DefaultSettingsPath();
    fPresenter = std::make_unique<form::TFormPresenter>(*this, std::move(settingsPath));
}

void TFormRivanome::SetJournalPlace(TJournalPlace place)
{
    fPresenter->SetJournalPlace(std::move(place));
}

TFormRivanome::~TFormRivanome()
{
    // Saved while the controls still exist; the presenter writes the file as it goes.
    fPresenter->FormDestroy();
    // The presenter was given this window as its view, so it goes while the window and its
    // controls still exist.
    fPresenter.reset();
}

// Each step relies on earlier ones: the font is set before the log pane measures its lines with
// it, the controls exist before the layout takes them, and the layout is filled before its minimum
// size is read.
void TFormRivanome::BuildControls()
{
    // The designed 8-point font, in the desktop's own family: the rows then fit the designed size.
    QFont designedFont = font();
    designedFont.setPointSize(8);
    setFont(designedFont);

    BuildLabels();
    BuildInputs();
    QHBoxLayout* buttons = BuildCommands();
    BuildLog();
    ArrangeControls(buttons);
    OrderTabStops();
    edtFileName->setFocus();

    // The designed size is also the smallest, unless larger fonts need more room.
    setMinimumSize(QSize(kDesignedWidth, kDesignedHeight).expandedTo(layout()->minimumSize()));
    // The larger value counts in each direction: a layout that needs 580 by 400 makes the minimum
    // 613 by 400, and the window starts at that size.
    resize(minimumSize());
}

void TFormRivanome::BuildLabels()
{
    Label2 = MakeLabel(this, u"Label2"_s);
    // A copy of the label's own font, so that only the weight differs from the other labels.
    QFont bold = Label2->font();
    bold.setBold(true);
    Label2->setFont(bold);

    lblSitoWeb = new QLabel(ToQString(form::TFormPresenter::WebSite()), this);
    lblSitoWeb->setObjectName(u"lblSitoWeb"_s);
    lblSitoWeb->setTextFormat(Qt::PlainText);
    lblSitoWeb->setCursor(Qt::PointingHandCursor);
    lblSitoWeb->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // A QLabel has no clicked signal; eventFilter picks up the mouse release instead.
    lblSitoWeb->installEventFilter(this);

    Label3 = MakeLabel(this, u"Label3"_s);
    Label1 = MakeLabel(this, u"Label1"_s);
}

void TFormRivanome::BuildInputs()
{
    edtFileName = new gui::TFileNameEdit(this);
    edtFileName->setObjectName(u"edtFileName"_s);
    edtFileName->OnBrowse = [this] { fPresenter->Browse(); };
    edtFileName->OnDrop = [this](const QStringList& paths) {
        std::vector<std::wstring> files;
        for (const QString& path : paths)
            files.push_back(path.toStdWString());
        fPresenter->DropFiles(files);
    };
    // Captures nothing: the suggestions come from a free function and do not pass through the
    // presenter.
    edtFileName->OnCandidates = [](const QString& typed) {
        QStringList candidates;
        for (const std::wstring& path : form::CompletionCandidates(typed.toStdWString()))
            candidates.push_back(QString::fromStdWString(path));
        return candidates;
    };
    // textChanged covers typing, pasting and SetInputText alike, so the presenter hears of a
    // change whatever its source.
    connect(edtFileName, &QLineEdit::textChanged, this, [this] { fPresenter->edtFileNameChange(); });
    // The filter sees the edit's shortcut keys before the edit does.
    edtFileName->installEventFilter(this);

    cbCercaSottoCartelle = MakeCheckBox(this, u"cbCercaSottoCartelle"_s);
    // Hiding the box must not move the controls below it.
    QSizePolicy keepSpace = cbCercaSottoCartelle->sizePolicy();
    keepSpace.setRetainSizeWhenHidden(true);
    cbCercaSottoCartelle->setSizePolicy(keepSpace);

    Label4 = MakeLabel(this, u"Label4"_s);
    cbModifica01 = MakeCheckBox(this, u"cbModifica01"_s);
    cbModifica02 = MakeCheckBox(this, u"cbModifica02"_s);
}

// The returned row has no parent yet; ArrangeControls puts it into the window's layout, which then
// owns it.
QHBoxLayout* TFormRivanome::BuildCommands()
{
    // A plain QObject that owns the actions.
    ActionList1 = new QObject(this);
    ActionList1->setObjectName(u"ActionList1"_s);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addSpacing(8);
    // Actions and buttons from the presenter's table, in its order.
    for (const form::TCommandShape& shape : form::kCommands) {
        auto* action =
            new QAction(style()->standardIcon(CommandIcon(shape.command)), ToQString(shape.caption), ActionList1);
        action->setObjectName(ToQString(shape.action));
        action->setToolTip(ToQString(shape.hint));
        action->setStatusTip(action->toolTip());
        action->setShortcut(KeyOf(shape.shortcut));
        connect(action, &QAction::triggered, this,
                [this, command = shape.command] { fPresenter->ExecuteCommand(command); });
        // Adding the action to the window is what makes its shortcut work here; a button alone
        // would not register it.
        addAction(action);
        QPushButton* button = MakeActionButton(this, ToQString(shape.button), action);
        buttons->addWidget(button);
        KeepCommand(shape.command, action, button);
    }
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(u"ProgressBar"_s);
    // With 3 files done of 12 the bar reads "3 di 12".
    ProgressBar->setFormat(u"%v di %m"_s);
    // btnEsegui was set by KeepCommand in the loop above, so the table must contain kEsegui and
    // the bar must come after the loop.
    ProgressBar->setMaximumHeight(btnEsegui->minimumHeight());
    ProgressBar->hide();
    buttons->addWidget(ProgressBar, 1);
    // While the bar is hidden this spacer takes the free width and keeps the buttons at the left;
    // once shown, the bar takes it through its stretch of 1.
    buttons->addStretch(0);
    return buttons;
}

// Ties a table entry to the named members that the rest of the class uses. A new command needs a
// case here, or its members stay null.
void TFormRivanome::KeepCommand(form::TCommand command, QAction* action, QPushButton* button)
{
    switch (command) {
    case form::TCommand::kEsegui:
        actEsegui = action;
        btnEsegui = button;
        break;
    case form::TCommand::kAnteprima:
        actAnteprima = action;
        btnAnteprima = button;
        break;
    case form::TCommand::kChiudi:
        actChiudi = action;
        btnChiudi = button;
        break;
    case form::TCommand::kAnnulla:
        actAnnulla = action;
        btnAnnulla = button;
        break;
    }
}

void TFormRivanome::BuildLog()
{
    MemoLog = new QPlainTextEdit(this);
    MemoLog->setObjectName(u"MemoLog"_s);
    MemoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Output only: selectable and copyable, never edited; Tab moves on to the next control.
    MemoLog->setReadOnly(true);
    // setReadOnly() sets these flags itself and leaves only selection by mouse, so this call has
    // to come after it to allow the keyboard too.
    MemoLog->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    MemoLog->setTabChangesFocus(true);
    MemoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The pane shows output; an undo history of every logged line would only cost time and memory.
    MemoLog->setUndoRedoEnabled(false);
    // The pane is what grows with the window; the designed size leaves it four lines.
    const int paneMargin = MemoLog->frameWidth() + static_cast<int>(MemoLog->document()->documentMargin());
    // With a line spacing of 13, a frame of 1 and a document margin of 4, the pane margin is 5 and
    // the height 4 * 13 + 2 * 5 = 62.
    MemoLog->setMinimumHeight(4 * MemoLog->fontMetrics().lineSpacing() + 2 * paneMargin);
    // Needed for the shortcut handling in eventFilter, as for the file-name edit.
    MemoLog->installEventFilter(this);
}

void TFormRivanome::ArrangeControls(QHBoxLayout* buttons)
{
    // The designed arrangement at 96 dpi, kept as gaps between rows so larger fonts never clip.
    auto* top = new QHBoxLayout;
    top->addWidget(Label2);
    top->addStretch(1);
    top->addWidget(lblSitoWeb);

    // Created with the window as parent, so it becomes the window's layout at once.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    // No automatic spacing: the gaps are those added below, and the two cbModifica boxes follow
    // each other without one.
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
    // The only item with a stretch factor, so extra height goes to the log pane.
    layout->addWidget(MemoLog, 1);
}

void TFormRivanome::OrderTabStops()
{
    // The input and the boxes, the buttons in the presenter's order, then the log pane.
    std::vector<QWidget*> order{edtFileName, cbCercaSottoCartelle, cbModifica01, cbModifica02};
    // Found by object name, so BuildCommands must have run and the names in the table must be
    // unique.
    for (const form::TCommandShape& shape : form::kCommands)
        order.push_back(findChild<QPushButton*>(ToQString(shape.button)));
    // The loop below links neighbours in pairs, first to second, second to third, which makes one
    // chain of the whole list.
    order.push_back(MemoLog);
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Null for a control that is not a check box; Checked then answers false and SetChecked does
// nothing.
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
    // focusWidget() is the window's own focus child, so it gives an answer even while another
    // window is active.
    const QWidget* focused = focusWidget();
    if (focused == edtFileName)
        return form::TControl::kEdtFileName;
    if (focused == cbCercaSottoCartelle)
        return form::TControl::kCbCercaSottoCartelle;
    if (focused == cbModifica01)
        return form::TControl::kCbModifica01;
    if (focused == cbModifica02)
        return form::TControl::kCbModifica02;
    if (focused == MemoLog)
        return form::TControl::kMemoLog;
    // The command buttons end up here, as does a window without a focus child.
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
    // The button follows through the action's changed signal, and a disabled action ignores its
    // shortcut as well.
    actChiudi->setEnabled(enabled);
}

void TFormRivanome::ShowProgress(bool visible, int done, int total)
{
    if (visible) {
        // The range goes first because setValue() ignores a value outside it: after a range of 0
        // to 10, a value of 15 out of 40 would be lost. When hiding, done and total are not used.
        ProgressBar->setRange(0, total);
        ProgressBar->setValue(done);
    }
    ProgressBar->setVisible(visible);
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
    // The starts of the lines are what tells them apart ("1) ...", the summary).
    MemoLog->horizontalScrollBar()->setValue(MemoLog->horizontalScrollBar()->minimum());
}

void TFormRivanome::ProcessPendingEvents()
{
    // Handlers run inside this call, so a click or a key press can enter the presenter again
    // before it returns.
    QCoreApplication::processEvents();
}

void TFormRivanome::CloseWindow()
{
    // close() sends a close event, so the presenter's CloseQuery is still asked and can keep the
    // window open.
    close();
}

void TFormRivanome::ShowErrorBox(std::wstring_view caption, std::wstring_view text)
{
    // The gui:: prefix is needed: inside the class the bare name finds the member function, not
    // the free one.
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
    // An empty choice is passed on as an empty string; otherwise the separators become the
    // platform's, so on Windows C:/a/b.txt turns into C:\a\b.txt.
    return chosen.isEmpty() ? std::wstring() : QDir::toNativeSeparators(chosen).toStdWString();
}

void TFormRivanome::OpenAddress(std::wstring_view address)
{
    // fromUserInput() also accepts an address written without a scheme.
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
    // The outer frame is centred, not the inside, because move() places the frame. The available
    // area leaves out panels and task bars: in one of 1920 by 1040 at the origin, a frame of 620
    // by 390 goes to (650, 325).
    QRect frame = frameGeometry();
    frame.moveCenter(target->availableGeometry().center());
    move(frame.topLeft());
}

int TFormRivanome::PixelsPerInch()
{
    const QScreen* screen = ScreenOf(*this);
    // Rounded to the nearest whole number, so 119.6 becomes 120; without a screen the designed 96
    // is assumed.
    return screen != nullptr ? static_cast<int>(std::lround(screen->logicalDotsPerInch())) : 96;
}

int TFormRivanome::DesktopWidth()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The virtual geometry spans all the screens of the desktop: two of 1920 side by side give
    // 3840. Without a screen the answer is 0.
    return screen != nullptr ? screen->virtualGeometry().width() : 0;
}

int TFormRivanome::DesktopHeight()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->virtualGeometry().height() : 0;
}

bool TFormRivanome::PointOnMonitor(int x, int y)
{
    // Screens need not fill the whole desktop rectangle, so a point within DesktopWidth and
    // DesktopHeight can still lie on none.
    return QGuiApplication::screenAt(QPoint(x, y)) != nullptr;
}

void TFormRivanome::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored; they must not run the presenter's start again.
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
    // The answer decides the event: an ignored close event leaves the window open.
    if (fPresenter->CloseQuery()) {
        event->accept();
    } else {
        event->ignore();
    }
}

bool TFormRivanome::eventFilter(QObject* watched, QEvent* event)
{
    // A shortcut in a text box: the presenter says whether the box keeps the key (Ctrl+Z, its undo) or the
    // window's action takes it.
    if ((watched == edtFileName || watched == MemoLog) && event->type() == QEvent::ShortcutOverride) {
        const form::TShortcut key = ShortcutOf(*static_cast<QKeyEvent*>(event));
        // Returning false lets the box treat other keys in its usual way.
        if (key == form::TShortcut::kNone)
            return false;
        // Accepted, the key reaches the box as an ordinary key press; ignored, it goes to the
        // matching action. Returning true keeps the box from giving its own answer, as a line edit
        // would claim Ctrl+Z for itself.
        event->setAccepted(fPresenter->KeyOwnedByFocusedControl(key));
        return true;
    }
    // Acts on the release of the left button; other buttons go on to the base class.
    if (watched == lblSitoWeb && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        fPresenter->lblSitoWebClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace rivanome
