/*
 * Drives the real main window with simulated keys, clicks, clipboard, drag and timer events, and
 * checks what a user would see: log lines, control states, focus, geometry, and the files on disk.
 * The fixture gives each test a folder, a settings file and a journal place of its own, and starts
 * and stops the window on them. Error, question and open-file boxes go through process-wide hooks,
 * which the fixture sets before the window exists and clears after it is gone. Most tests follow
 * one path: write files, start the window, type a path, let the idle handler run, press a key,
 * then read the log. Where a modal box must really appear, a timer inside the box's own event loop
 * reads and answers it, because the call that opened it does not return before.
 */
#include "gui/Dialogs.h"
#include "gui/FileNameEdit.h"
#include "gui/UnitRivanome.h"
#include "os/Files.h"
#include "os/Text.h"
#include "renaming/RenameRun.h"
#include "support/Invoices.h"
#include "support/SteppingInEvents.h"
#include "support/TempDirTest.h"
#include "support/TraceCapture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <cstdlib>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace rivanome
{
namespace
{

// The length is passed explicitly, so a view into the middle of a longer string converts correctly
// without a terminator. fromWCharArray handles both 2-byte and 4-byte wchar_t.
QString Q(std::wstring_view text)
{
    return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
}

// The sample with default fields. The tests count on its type and date "TD01 2019-08-22", and on
// "ACME" and "BETA" as the two parties, BETA being the customer.
std::string Invoice()
{
    return test::InvoiceXml({});
}

// Takes the addresses the desktop would open, in place of the browser.
class TUrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    // QDesktopServices finds this slot by the string "Open" at run time, so renaming it here
    // breaks the link test without a compile error.
    void Open(const QUrl& url) { urls.push_back(url); }
};

// Fixture that owns at most one window at a time. The temporary folder outlives the window, so a
// test can stop it and start another on the same settings file.
class GuiTest : public test::TempDirTest
{
protected:
    void SetUp() override
    {
        // The base class is set up first and torn down last, so the window lives entirely within
        // the life of the test's folder.
        TempDirTest::SetUp();
        // Records the box instead of showing it: a real modal box would block the test with nobody
        // to answer. Each entry is "caption|text".
        gui::SetErrorBoxHook(
            [this](const QString& caption, const QString& text) { fErrorBoxes.push_back(caption + u'|' + text); });
        // An empty answer by default, so no test opens the real file dialog unless it clears this
        // hook itself.
        gui::SetOpenFileHook([](const gui::TOpenFileRequest&) { return QString(); });
    }
    void TearDown() override
    {
        // The window goes before the hooks do: an error raised while it is being destroyed still
        // lands in the list, not in a real box.
        fForm.reset();
        gui::SetErrorBoxHook({});
        gui::SetOpenFileHook({});
        gui::SetQuestionBoxHook({});
        TempDirTest::TearDown();
    }

    std::wstring IniPath() const { return PathOf(L"Rivanome.ini"); }

    // Creates, shows and activates a window on the test's settings file. To restart within a test,
    // call Stop() first: the assignment builds the new window before it destroys the old one, so
    // the two would overlap on the same file.
    TFormRivanome& Start(bool suggestions = false)
    {
        fForm = std::make_unique<TFormRivanome>(IniPath());
        // Keeps the undo record inside the test's folder. A test that calls RenameRun itself
        // passes the same "state" place.
        fForm->SetJournalPlace({PathOf(L"state"), {}});
        // The suggestions popup would take the next click.
        if (!suggestions)
            fForm->edtFileName->setCompleter(nullptr);
        fForm->show();
        fForm->activateWindow();
        // Focus and key handling depend on an active window, so wait for it. EXPECT rather than
        // ASSERT, because ASSERT returns without a value and this function must return a
        // reference.
        EXPECT_TRUE(QTest::qWaitForWindowActive(fForm.get()));
        Idle();
        return *fForm;
    }
    void Stop() { fForm.reset(); }

    // Lets the event loop wait for events for a moment, so the idle handler runs.
    static void Idle()
    {
        // A nested loop of 30 ms is used because it really blocks when the queue is empty; a
        // single processEvents() call would return at once.
        QEventLoop loop;
        QTimer::singleShot(30, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // Replaces the whole input, since the first key typed overwrites the selection. An empty text
    // sends no keys and so leaves the old content: tests that need an empty input call clear()
    // instead. The closing Idle() lets the window react to the change.
    void Type(const QString& text)
    {
        fForm->edtFileName->setFocus();
        fForm->edtFileName->selectAll();
        QTest::keyClicks(fForm->edtFileName, text);
        Idle();
    }

    // Blank lines are dropped, so an empty log gives an empty list rather than a list with one
    // empty string, and the sizes compared in the tests count only lines with text.
    QStringList LogLines() const { return fForm->MemoLog->toPlainText().split(u'\n', Qt::SkipEmptyParts); }

    std::unique_ptr<TFormRivanome> fForm;
    QStringList fErrorBoxes;
    // Trace lines of the runs are kept here, off the debug channel.
    test::TTraceCapture fTraces;
};

TEST_F(GuiTest, Window_ShowsItsControlsAndCaptions)
{
    TFormRivanome& form = Start();
    EXPECT_EQ(form.windowTitle(), u"Rivanome by Lumetra"_s);
    for (const char* name : {"Label2", "lblSitoWeb", "Label3", "Label1", "edtFileName", "cbCercaSottoCartelle",
                             "Label4", "cbModifica01", "cbModifica02", "btnEsegui", "btnChiudi", "MemoLog",
                             "ActionList1", "actEsegui", "actChiudi", "ApplicationEvents"})
        EXPECT_NE(form.findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(form.btnEsegui->text(), u"Esegui"_s) << "the button shows its action";
    const QPushButton* order[] = {form.btnEsegui, form.btnAnteprima, form.btnChiudi, form.btnAnnulla};
    for (size_t i = 1; i < std::size(order); ++i)
        EXPECT_LT(order[i - 1]->x(), order[i]->x()) << order[i]->objectName().toStdString();
    EXPECT_FALSE(form.ProgressBar->isVisible()) << "only during a run";
    EXPECT_GE(form.width(), 613);
    EXPECT_GE(form.height(), 358);
    // Centred at first show without stored settings.
    const QRect screen = form.screen()->availableGeometry();
    // Two pixels of tolerance, because centring halves integer sizes and may lose a pixel to
    // rounding.
    EXPECT_LE(std::abs(form.frameGeometry().center().x() - screen.center().x()), 2);
    EXPECT_LE(std::abs(form.frameGeometry().center().y() - screen.center().y()), 2);
}

TEST_F(GuiTest, F7_RunsTheTypedFolderAndLogs)
{
    WriteFile(L"in/a.xml", Invoice());
    WriteFile(L"in/b.txt", "nessuna fattura");
    TFormRivanome& form = Start();
    Type(Q(PathOf(L"in")));
    QTest::keyClick(&form, Qt::Key_F7);
    // No waiting is needed: the run takes place inside the handling of the key, so the log is
    // complete when keyClick returns.
    const QStringList lines = LogLines();
    // ASSERT, because the lines are indexed below. Two files give two lines, plus the summary,
    // which counts only the one renamed.
    ASSERT_EQ(lines.size(), 3) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(u"1) \"a.xml\"  ->  \"TD01 2019-08-22"_s)) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(u"ACME"_s));
    EXPECT_EQ(lines[1], u"2) \"b.txt\" Dati non trovati, forse non è un XML."_s);
    EXPECT_EQ(lines[2], u"Modificati 1 files."_s);
    EXPECT_TRUE(form.actChiudi->isEnabled());
    EXPECT_TRUE(form.btnChiudi->isEnabled());
}

TEST_F(GuiTest, F6_PreviewsAndCtrlZUndoesTheLastRunAfterTheQuestion)
{
    WriteFile(L"in/a.xml", Invoice());
    TFormRivanome& form = Start();
    EXPECT_EQ(form.btnAnteprima->text(), u"Anteprima"_s);
    EXPECT_EQ(form.btnAnnulla->text(), u"Annulla ultima esecuzione"_s);
    Type(Q(PathOf(L"in")));
    QTest::keyClick(&form, Qt::Key_F6);
    ASSERT_EQ(LogLines().size(), 2) << LogLines().join(u'\n').toStdString();
    EXPECT_EQ(LogLines()[1], u"Anteprima: 1 files da rinominare."_s);
    EXPECT_EQ(ListNames(L"in"), L"a.xml");
    // The real run must log exactly the line the preview promised. Index 0 holds it again after F7
    // because a new run starts with an emptied log.
    const QString previewed = LogLines()[0];
    QTest::keyClick(&form, Qt::Key_F7);
    EXPECT_EQ(LogLines()[0], previewed);
    EXPECT_NE(ListNames(L"in"), L"a.xml");

    QStringList questions;
    // Returning true answers yes. The question is also recorded, so the test can tell whether it
    // was asked at all.
    gui::SetQuestionBoxHook([&](const QString& caption, const QString& text) {
        questions.push_back(caption + u'|' + text);
        return true;
    });
    // The focus has to leave the input first: there Ctrl+Z undoes typing instead of the last run.
    form.btnAnnulla->setFocus();
    QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(u"1 files"_s)) << questions[0].toStdString();
    EXPECT_EQ(LogLines().last(), u"Annullati 1 files."_s);
    EXPECT_EQ(ListNames(L"in"), L"a.xml");
    // The only run is already undone, so this click must report that nothing is left and ask
    // nothing: the count of questions stays at 1.
    QTest::mouseClick(form.btnAnnulla, Qt::LeftButton);
    EXPECT_EQ(LogLines(), QStringList{u"Nessuna esecuzione da annullare."_s});
    EXPECT_EQ(questions.size(), 1);
}

TEST_F(GuiTest, F7_CustomerBoxNamesAfterTheCustomer)
{
    WriteFile(L"in/a.xml", Invoice());
    TFormRivanome& form = Start();
    Type(Q(PathOf(L"in/a.xml")));
    QTest::mouseClick(form.cbModifica02, Qt::LeftButton);
    Idle();
    QTest::keyClick(&form, Qt::Key_F7);
    ASSERT_FALSE(LogLines().isEmpty());
    EXPECT_TRUE(LogLines()[0].contains(u"BETA"_s)) << LogLines()[0].toStdString();
}

TEST_F(GuiTest, Idle_SubfolderBoxFollowsTheInput)
{
    WriteFile(L"in/a.xml", "x");
    struct Case
    {
        const char* what;
        QString text;
        bool shown;
    };
    // The order makes the box change both ways: hidden at start, shown for the mask, hidden for
    // the single file, shown again for the folder.
    const std::vector<Case> cases{
        {"mask", Q(PathOf(L"in/*.xml")), true},
        {"single file", Q(PathOf(L"in/a.xml")), false},
        {"existing folder", Q(PathOf(L"in")), true},
    };
    TFormRivanome& form = Start();
    EXPECT_FALSE(form.cbCercaSottoCartelle->isVisible()) << "empty input after creation";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Type(c.text);
        EXPECT_EQ(form.cbCercaSottoCartelle->isVisible(), c.shown);
    }
    // Hidden again without any effect on the layout below it.
    const QPoint before = form.cbModifica01->pos();
    Type(Q(PathOf(L"in")));
    EXPECT_EQ(form.cbModifica01->pos(), before);
}

TEST_F(GuiTest, F10_ClosesButNotDuringARun)
{
    WriteFile(L"in/a.xml", Invoice());
    TFormRivanome& form = Start();
    Type(Q(PathOf(L"in")));
    // Queued now, handled by the run's first yield, while "Chiudi" is disabled.
    QCoreApplication::postEvent(&form, new QKeyEvent(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier));
    // Posted events belong to the queue, which deletes them, so they are created with new and
    // never freed here.
    QCoreApplication::postEvent(&form, new QKeyEvent(QEvent::KeyRelease, Qt::Key_F10, Qt::NoModifier));
    // This key is sent directly, not queued, so the run begins before the waiting F10 is looked
    // at.
    QTest::keyClick(&form, Qt::Key_F7);
    EXPECT_TRUE(form.isVisible());
    // One renamed file and the summary: the F10 in the middle did not cut the run short.
    EXPECT_EQ(LogLines().size(), 2);
    QTest::keyClick(&form, Qt::Key_F10);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(GuiTest, Edit_PasteDropAndBrowseReachTheWindow)
{
    const std::wstring chosen = WriteFile(L"con spazio/scelto.xml", "x");
    std::vector<gui::TOpenFileRequest> requests;
    gui::SetOpenFileHook([&](const gui::TOpenFileRequest& request) {
        requests.push_back(request);
        return Q(chosen);
    });
    TFormRivanome& form = Start();
    // Two paths with a Windows line end between them: the paste must keep the first and leave no
    // trace of the "\r".
    QGuiApplication::clipboard()->setText(u"/fatture/uno.xml\r\n/fatture/due.xml"_s);
    form.edtFileName->clear();
    form.edtFileName->setFocus();
    QTest::keyClick(form.edtFileName, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(form.edtFileName->text(), u"/fatture/uno.xml"_s);

    Idle();
    // Checked before the drop so that the box becoming visible afterwards can only come from the
    // dropped folder.
    ASSERT_FALSE(form.cbCercaSottoCartelle->isVisible());
    const QString folder = Q(MakeDir(L"primo file"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(folder), QUrl::fromLocalFile(u"/fatture/b.xml"_s)});
    // The events are built by hand and sent to the edit, as no real drag can be made here. The
    // enter event must be accepted for a real drop to follow.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.edtFileName, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.edtFileName, &drop);
    EXPECT_EQ(form.edtFileName->text(), folder);
    EXPECT_EQ(LogLines(), QStringList{u"Trascinati 2 file: si usa solo il primo, gli altri 1 sono tralasciati."_s});
    // The drop is a change of the input like typing: the idle pass shows the subfolder box for a folder.
    Idle();
    EXPECT_TRUE(form.cbCercaSottoCartelle->isVisible());

    // The file need not exist: the request is expected to split the text into the folder, with its
    // final separator, and the name.
    Type(Q(PathOf(L"con spazio/nome.xml")));
    form.btnEsegui->setFocus();
    form.edtFileName->setFocus();
    QTest::keyClick(form.edtFileName, Qt::Key_Down, Qt::AltModifier);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, u"Scelta file..."_s);
    EXPECT_EQ(requests[0].folder, Q(PathOf(L"con spazio/")));
    EXPECT_EQ(requests[0].name, u"nome.xml"_s);
    EXPECT_EQ(form.edtFileName->text(), Q(chosen));
    // Moves the focus away so that the last check proves the browse action brought it back.
    form.btnEsegui->setFocus();
    form.edtFileName->BrowseAction()->trigger();
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_EQ(form.focusWidget(), form.edtFileName) << "the focus returns to the edit";
}

TEST_F(GuiTest, Browse_RealDialogSpeaksItalianAndListsEveryName)
{
    WriteFile(L"cartella/a.xml", "x");
    WriteFile(L"cartella/LEGGIMI", "x");
    TFormRivanome& form = Start();
    Type(Q(PathOf(L"cartella/a.xml")));
    // With the hook cleared, the browse action opens the real dialog, whose texts and list are
    // then read.
    gui::SetOpenFileHook({});
    QString title;
    QString lookIn;
    QString filter;
    QStringList listed;
    int polls = 0;
    QStringList buttons;
    // The dialog runs its own loop: read it from there, then cancel it.
    QTimer poll;
    // Runs every 10 ms inside the dialog's loop. It gathers its findings into the locals above,
    // because the dialog is gone by the time the checks run.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible())
            return;
        // The folder is read in the background: wait for its entries, a while at most.
        const auto* list = dialog->findChild<QListView*>(u"listView"_s);
        // Each tick reads the list afresh, so names seen in an earlier tick must not pile up.
        listed.clear();
        for (int row = 0; list != nullptr && row < list->model()->rowCount(list->rootIndex()); ++row)
            listed.push_back(list->model()->index(row, 0, list->rootIndex()).data().toString());
        // Waits for the two files for at most 299 short readings, roughly 3 seconds. The 300th
        // goes on and cancels the dialog, so a missing file gives a failed check instead of a
        // hang.
        if (listed.size() < 2 && ++polls < 300)
            return;
        poll.stop();
        title = dialog->windowTitle();
        if (const auto* combo = dialog->findChild<QComboBox*>(u"fileTypeCombo"_s))
            filter = combo->currentText();
        if (const auto* label = dialog->findChild<QLabel*>(u"lookInLabel"_s))
            lookIn = label->text();
        // The ampersand only marks the shortcut letter and may differ by platform, so it is
        // removed before comparing.
        for (const QAbstractButton* button : dialog->findChild<QDialogButtonBox*>()->buttons())
            buttons.push_back(button->text().remove(u'&'));
        // Ends the dialog's loop, which lets the trigger() call below return.
        dialog->reject();
    });
    poll.start(10);
    form.edtFileName->BrowseAction()->trigger();
    EXPECT_EQ(title.toStdString(), "Scelta file...");
    EXPECT_EQ(lookIn.toStdString(), "Cerca in:");
    EXPECT_EQ(buttons.join(u'|').toStdString(), "Apri|Annulla");
    EXPECT_EQ(filter.toStdString(), "All files (*.*)");
    // The sort makes the check independent of the dialog's own order. It compares character codes,
    // so capitals come first: "LEGGIMI" before "a.xml".
    listed.sort();
    EXPECT_EQ(listed.join(u'|').toStdString(), "LEGGIMI|a.xml") << "names without a dot too";
    EXPECT_EQ(form.edtFileName->text(), Q(PathOf(L"cartella/a.xml"))) << "cancel changes nothing";
    EXPECT_TRUE(QGuiApplication::applicationDisplayName() == QCoreApplication::applicationName())
        << "no display name, which the window system would add to the dialog's caption";
}

TEST_F(GuiTest, Window_MinimumIsTheDesignedSizeAndTheLogPaneTakesTheRoom)
{
    TFormRivanome& form = Start();
    EXPECT_EQ(form.minimumSize(), QSize(613, 358));
    form.resize(form.minimumSize());
    Idle();
    // At the smallest size every row still has its own room and the pane shows four lines.
    const QWidget* rows[] = {
        form.Label2, form.Label3,       form.Label1,       form.edtFileName, form.cbCercaSottoCartelle,
        form.Label4, form.cbModifica01, form.cbModifica02, form.btnEsegui,   form.MemoLog};
    for (size_t i = 1; i < std::size(rows); ++i)
        EXPECT_LE(rows[i - 1]->geometry().bottom(), rows[i]->geometry().top()) << rows[i]->objectName().toStdString();
    EXPECT_LE(form.MemoLog->geometry().bottom(), form.height());
    // Measured on the viewport, which leaves out the frame and any scroll bar, so these are four
    // lines that can really be read.
    EXPECT_GE(form.MemoLog->viewport()->height(), 4 * form.MemoLog->fontMetrics().lineSpacing());

    const QSize paneBefore = form.MemoLog->size();
    form.resize(form.size() + QSize(120, 200));
    Idle();
    // The pane grows by the window's full 120 by 200 pixels, which means no other row or column
    // took a share.
    EXPECT_EQ(form.MemoLog->size(), paneBefore + QSize(120, 200));
}

TEST_F(GuiTest, Settings_RoundTripThroughTheRealWindow)
{
    WriteFile(L"in/a.xml", "x");
    QRect placed;
    {
        TFormRivanome& form = Start();
        Type(Q(PathOf(L"in")));
        // Clicks near the left end, where the check mark is drawn, rather than at the widget's
        // centre, which may lie beyond the caption.
        QTest::mouseClick(form.cbCercaSottoCartelle, Qt::LeftButton, {},
                          QPoint(8, form.cbCercaSottoCartelle->height() / 2));
        QTest::mouseClick(form.cbModifica02, Qt::LeftButton);
        Idle();
        // Moved off centre on purpose: a window that ignored the stored place would open centred
        // and fail the comparison below.
        form.move(form.pos() + QPoint(-40, 30));
        form.resize(form.size() + QSize(50, 20));
        Idle();
        placed = form.frameGeometry();
        // The window is closed and destroyed before the file is read and before the second window
        // is built from it.
        form.close();
        Stop();
    }
    const std::string saved = test::ReadBytes(IniPath());
    EXPECT_NE(saved.find("cbModifica02_Checked=TRUE\r\n"), std::string::npos) << saved;
    TFormRivanome& form = Start();
    EXPECT_EQ(form.edtFileName->text(), Q(PathOf(L"in")));
    EXPECT_TRUE(form.cbCercaSottoCartelle->isChecked());
    EXPECT_TRUE(form.cbCercaSottoCartelle->isVisible()) << "the restored text counts as a change";
    EXPECT_TRUE(form.cbModifica02->isChecked());
    EXPECT_FALSE(form.cbModifica01->isChecked());
    EXPECT_EQ(form.frameGeometry(), placed) << "the stored rectangle, not centred";
    EXPECT_TRUE(fErrorBoxes.isEmpty());
}

TEST_F(GuiTest, Settings_UnreadableIntegerShowsTheErrorBox)
{
    // "Flags" should be a number. The path after it is valid, yet the input stays empty, so one
    // unreadable value keeps the stored text from being applied.
    WriteFile(L"Rivanome.ini", "[FormRivanome]\r\nFlags=A\r\nedtFileName_Text=/fatture\r\n");
    Start();
    EXPECT_EQ(fErrorBoxes, QStringList{u"Rivanome by Lumetra|''A'' is not a valid integer value."_s});
    EXPECT_EQ(fForm->edtFileName->text(), QString());
    // Closing with a new text rewrites the settings, which is why the second start finds nothing
    // unreadable.
    Type(u"/nuove"_s);
    fForm->close();
    Stop();

    // Without this the box from the first start would be counted against the second.
    fErrorBoxes.clear();
    Start();
    EXPECT_TRUE(fErrorBoxes.isEmpty()) << "the box comes once";
    EXPECT_EQ(fForm->edtFileName->text(), u"/nuove"_s);
}

TEST_F(GuiTest, ErrorEscapingARun_ShowsTheStandardErrorBoxAndTheWindowGoesOn)
{
    // Removes the recording hook so that a real QMessageBox appears and its icon and buttons can
    // be checked.
    gui::SetErrorBoxHook({});
    WriteFile(L"in/a.xml", Invoice());
    WriteFile(L"in/b.xml", Invoice());
    TFormRivanome& form = Start();
    Type(Q(PathOf(L"in")));
    form.SetRunFunction(test::FailingRun("Errore di lettura del file è"));
    // What the box and the window looked like while the box was up. It has to be copied then,
    // since the box no longer exists when keyClick returns.
    struct Box
    {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QString caption;
        QString text;
        bool running = true;
        bool closeEnabled = false;
    };
    std::vector<Box> boxes;
    // Answers the real box as the user would, with OK, once it is on screen.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        // Read before the click: pressing OK ends the box.
        boxes.push_back({box->icon(), box->standardButtons(), box->windowTitle(), box->text(), form.Running(),
                         form.actChiudi->isEnabled()});
        box->button(QMessageBox::Ok)->click();
    });
    answer.start(10);
    QTest::keyClick(&form, Qt::Key_F7);
    answer.stop();

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(boxes[0].caption, u"Rivanome by Lumetra"_s);
    // The error was thrown without a full stop, and the box shows the text with one added.
    EXPECT_EQ(boxes[0].text, u"Errore di lettura del file è."_s);
    EXPECT_FALSE(boxes[0].running) << "the run is over when the box shows";
    EXPECT_TRUE(boxes[0].closeEnabled);
    EXPECT_EQ(LogLines().size(), 1) << "no summary line after the error";
    EXPECT_TRUE(form.btnChiudi->isEnabled());

    // The program goes on: the next run is the real one, and "Chiudi" closes.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // An empty function puts the real run back in place of the failing one.
    form.SetRunFunction({});
    form.edtFileName->clear();
    QTest::keyClick(&form, Qt::Key_F7);
    EXPECT_EQ(LogLines(), QStringList{u"Indicare un nome file o un gruppo di files o una cartella."_s});
    QTest::keyClick(&form, Qt::Key_F10);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(GuiTest, CtrlZ_TheInputUndoesItsTypingElsewhereTheLastRunIsUndone)
{
    QStringList questions;
    // Answers no and records the caption, so an unexpected question is noticed without undoing
    // anything.
    gui::SetQuestionBoxHook([&](const QString& caption, const QString&) {
        questions.push_back(caption);
        return false;
    });
    TFormRivanome& form = Start();
    form.edtFileName->setFocus();
    QTest::keyClicks(form.edtFileName, u"abc"_s);
    QTest::keyClick(form.edtFileName, Qt::Key_Z, Qt::ControlModifier);
    // A single Ctrl+Z takes back all three letters, not just the last one.
    EXPECT_EQ(form.edtFileName->text(), QString()) << "the typing is undone";
    form.MemoLog->setFocus();
    QTest::keyClick(form.MemoLog, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(LogLines().isEmpty()) << "the log pane keeps the key";
    form.cbModifica01->setFocus();
    QTest::keyClick(form.cbModifica01, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(LogLines(), QStringList{u"Nessuna esecuzione da annullare."_s});
    // With no run to undo, the window only logs a line and does not ask.
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(GuiTest, Tab_InputBoxesButtonsInTheTablesOrderThenLog)
{
    WriteFile(L"in/a.xml", "x");
    TFormRivanome& form = Start();
    // A folder: the subfolder box shows and takes its turn.
    Type(Q(PathOf(L"in")));
    // Type() left the focus in the input, so the list starts there and eight Tabs complete the
    // nine stops.
    QStringList visited{form.focusWidget()->objectName()};
    for (int i = 0; i < 8; ++i) {
        // Each Tab goes to whichever widget holds the focus at that moment, as real keys would.
        QTest::keyClick(form.focusWidget(), Qt::Key_Tab);
        visited.push_back(form.focusWidget()->objectName());
    }
    EXPECT_EQ(visited.join(u' ').toStdString(), "edtFileName cbCercaSottoCartelle cbModifica01 cbModifica02 "
                                                "btnEsegui btnAnteprima btnChiudi btnAnnulla MemoLog");
}

TEST_F(GuiTest, LogPane_ReadOnlyTabLeavesItAndLineStartsShow)
{
    TFormRivanome& form = Start();
    // Long enough to overflow the pane, so the horizontal scroll bar has a range to move in.
    const std::wstring longLine = L"1) \"" + std::wstring(400, L'x') + L".xml\"";
    // Stands in for a real run and reports in the same order: started, lines, finished. No files
    // are needed.
    form.SetRunFunction([&](TRunEvents& events) {
        events.RunStarted();
        events.Log(longLine);
        events.Log(L"Modificati 1 files.");
        events.RunFinished(TRunSummary());
    });
    QTest::keyClick(&form, Qt::Key_F7);
    EXPECT_EQ(form.MemoLog->horizontalScrollBar()->value(), form.MemoLog->horizontalScrollBar()->minimum());
    // Scrolls fully to the right first, as a user might, so the second run has something to bring
    // back.
    form.MemoLog->horizontalScrollBar()->setValue(form.MemoLog->horizontalScrollBar()->maximum());
    QTest::keyClick(&form, Qt::Key_F7);
    EXPECT_EQ(form.MemoLog->horizontalScrollBar()->value(), form.MemoLog->horizontalScrollBar()->minimum())
        << "back to the lines' starts after an append";

    form.MemoLog->setFocus();
    QTest::keyClick(form.MemoLog, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(form.MemoLog, Qt::Key_Backspace);
    QTest::keyClicks(form.MemoLog, u"zz"_s);
    EXPECT_EQ(LogLines().size(), 2) << "nothing typed reaches the pane";
    // Only the lengths are compared: selectedText() holds a paragraph separator where
    // toPlainText() has a newline, one character for one, so the strings themselves would differ.
    EXPECT_EQ(form.MemoLog->textCursor().selectedText().size(), form.MemoLog->toPlainText().size())
        << "but the text can be selected";
    QTest::keyClick(form.MemoLog, Qt::Key_Tab);
    EXPECT_NE(form.focusWidget(), form.MemoLog);
    form.MemoLog->setFocus();
    QTest::keyClick(form.MemoLog, Qt::Key_Backtab);
    // Backward from the log comes the last button, which matches the forward order.
    EXPECT_EQ(form.focusWidget(), form.btnAnnulla);
}

TEST_F(GuiTest, Progress_BarBesideTheButtonsWhileARunLasts)
{
    for (const char* name : {"a.xml", "b.xml", "c.xml"})
        WriteFile(test::NativePath(L"in/" + os::Utf8ToWide(name)), Invoice());
    TFormRivanome& form = Start();
    // With no minimum time between yields, the window can keep up even though these three files
    // take almost no time.
    form.Presenter().SetYieldInterval(std::chrono::milliseconds(0));
    Type(Q(PathOf(L"in")));
    QStringList seen;
    bool besideTheButtons = false;
    form.SetRunFunction([&](TRunEvents& window) {
        // Wraps the window's own events, so the window still gets the run's reports while the
        // callback looks at the bar in between.
        test::TSteppingInEvents events(window);
        events.onFileDone = [&](int) {
            const QProgressBar& bar = *form.ProgressBar;
            // A hidden bar is recorded as "-", so a bar that vanished in mid-run shows up in the
            // joined text.
            seen.push_back(bar.isVisible() ? u"%1/%2"_s.arg(bar.value()).arg(bar.maximum()) : u"-"_s);
            // Two conditions: the bar begins to the right of the last button, and it crosses a
            // one-pixel strip at that button's top edge, which puts it in the same row.
            besideTheButtons = bar.geometry().left() > form.btnAnnulla->geometry().right() &&
                               bar.geometry().intersects(QRect(0, form.btnAnnulla->y(), form.width(), 1));
        };
        (void)RenameRun(events, {PathOf(L"state"), {}});
    });
    QTest::keyClick(&form, Qt::Key_F7);
    // Each reading is taken before the bar counts the file at hand, so three files give 0, 1 and
    // 2, and 3/3 is not among them.
    EXPECT_EQ(seen.join(u' ').toStdString(), "0/3 1/3 2/3");
    EXPECT_TRUE(besideTheButtons);
    EXPECT_FALSE(form.ProgressBar->isVisible()) << "gone once the run ends";
    EXPECT_EQ(LogLines().size(), 4) << "the log is as before";
}

TEST_F(GuiTest, Suggestions_AreThePresentersCandidates)
{
    WriteFile(L"Fatture/a.xml", "x");
    WriteFile(L"fatture2.xml", "x");
    WriteFile(L"altro.xml", "x");
    // Keeps the completer, which Start() otherwise removes.
    TFormRivanome& form = Start(true);
    // "fat" must find both "Fatture" and "fatture2.xml", whatever the case, and leave out
    // "altro.xml".
    Type(Q(Dir() + L"fat"));
    const auto* model = qobject_cast<QStringListModel*>(form.edtFileName->completer()->model());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->stringList(), (QStringList{Q(PathOf(L"Fatture")), Q(PathOf(L"fatture2.xml"))}));
}

TEST_F(GuiTest, LinkLabel_ClickHandsTheAddressToTheDesktop)
{
    TUrlCatcher catcher;
    // Both schemes are caught, so the test holds whichever one the label's address resolves to and
    // no browser opens.
    for (const QString& scheme : {u"http"_s, u"https"_s})
        QDesktopServices::setUrlHandler(scheme, &catcher, "Open");
    TFormRivanome& form = Start();
    // The right click must do nothing: the single address expected below accounts for the left
    // click alone.
    QTest::mouseClick(form.lblSitoWeb, Qt::RightButton);
    QTest::mouseClick(form.lblSitoWeb, Qt::LeftButton);
    // The handlers point at a local object, so they are removed before it goes out of scope.
    for (const QString& scheme : {u"http"_s, u"https"_s})
        QDesktopServices::unsetUrlHandler(scheme);
    EXPECT_FALSE(form.lblSitoWeb->text().isEmpty());
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl::fromUserInput(form.lblSitoWeb->text())});
}

} // namespace
} // namespace rivanome

#include "UnitRivanome_test.moc"
