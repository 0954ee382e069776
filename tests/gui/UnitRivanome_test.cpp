#include "gui/Dialogs.h"
#include "gui/FileNameEdit.h"
#include "gui/UnitRivanome.h"
#include "os/Files.h"
#include "os/Text.h"
#include "renaming/RenameRun.h"
#include "support/Invoices.h"
#include "support/TempDirTest.h"
#include "support/TraceCapture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QCompleter>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace rivanome
{
namespace
{

QString Q(std::wstring_view text)
{
    return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Takes the addresses the desktop would open, in place of the browser.
class TUrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void Open(const QUrl& url) { urls.push_back(url); }
};

// The window's run events with a user or a fault stepping in: forwards everything, and at the first yield
// after a file calls onFirstFileYield first; the n-th read of the supplier option throws.
class TSteppingInEvents final : public TRunEvents
{
public:
    explicit TSteppingInEvents(TRunEvents& window) : fWindow(window) {}

    std::wstring InputText() override { return fWindow.InputText(); }
    bool SubFolders() override { return fWindow.SubFolders(); }
    bool Supplier() override
    {
        if (++fSupplierReads == throwAtSupplierRead)
            throw std::runtime_error(error);
        return fWindow.Supplier();
    }
    bool StopRequested() override { return fWindow.StopRequested(); }
    void RunStarted() override { fWindow.RunStarted(); }
    void Log(std::wstring_view line) override { fWindow.Log(line); }
    void InputRejected() override { fWindow.InputRejected(); }
    void FileDone(int n, std::wstring_view path, TRenameOutcome outcome) override
    {
        fWindow.FileDone(n, path, outcome);
    }
    void Yield() override
    {
        if (onFirstFileYield) {
            onFirstFileYield();
            onFirstFileYield = nullptr;
        }
        fWindow.Yield();
    }
    void RunFinished(const TRunSummary& summary) override { fWindow.RunFinished(summary); }

    int throwAtSupplierRead = 0;
    std::string error;
    std::function<void()> onFirstFileYield;

private:
    TRunEvents& fWindow;
    int fSupplierReads = 0;
};

// The real run, meeting an error it cannot handle when it reads the options for the second file.
TFormRivanome::TRunFunction FailingRun(const std::string& error)
{
    return [error](TRunEvents& window) {
        TSteppingInEvents events(window);
        events.throwAtSupplierRead = 2;
        events.error = error;
        (void)RenameRun(events);
    };
}

// Puts an environment variable back as it was when the test ends.
class TSavedEnvVar
{
public:
    explicit TSavedEnvVar(std::wstring name) : fName(std::move(name))
    {
        const char* const value = std::getenv(os::WideToUtf8(fName).c_str());
        fWasSet = value != nullptr;
        if (fWasSet)
            fValue = os::Utf8ToWide(value);
    }
    ~TSavedEnvVar()
    {
        if (fWasSet) {
            test::SetEnvVar(fName, fValue);
        } else {
            test::UnsetEnvVar(fName);
        }
    }
    TSavedEnvVar(const TSavedEnvVar&) = delete;
    TSavedEnvVar& operator=(const TSavedEnvVar&) = delete;

private:
    std::wstring fName;
    std::wstring fValue;
    bool fWasSet = false;
};

class GuiTest : public test::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        gui::SetErrorBoxHook(
            [this](const QString& caption, const QString& text) { fErrorBoxes.push_back(caption + u'|' + text); });
        gui::SetOpenFileHook([](const gui::TOpenFileRequest&) { return QString(); });
    }
    void TearDown() override
    {
        fForm.reset();
        gui::SetErrorBoxHook({});
        gui::SetOpenFileHook({});
        TempDirTest::TearDown();
    }

    std::wstring IniPath() const { return PathOf(L"Rivanome.ini"); }

    TFormRivanome& Start()
    {
        fForm = std::make_unique<TFormRivanome>(IniPath());
        EXPECT_NE(qobject_cast<QFileSystemModel*>(fForm->edtFileName->completer()->model()), nullptr);
        // The suggestions popup appears when the file system answers and would take the next click.
        fForm->edtFileName->setCompleter(nullptr);
        fForm->show();
        fForm->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(fForm.get()));
        Idle();
        return *fForm;
    }
    void Stop() { fForm.reset(); }

    // Lets the event loop wait for events for a moment, so the idle handler runs.
    static void Idle()
    {
        QEventLoop loop;
        QTimer::singleShot(30, &loop, &QEventLoop::quit);
        loop.exec();
    }

    void Type(const QString& text)
    {
        fForm->edtFileName->setFocus();
        fForm->edtFileName->selectAll();
        QTest::keyClicks(fForm->edtFileName, text);
        Idle();
    }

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
    EXPECT_EQ(form.btnEsegui->text(), u"Esegui"_s);
    EXPECT_EQ(form.Label1->textFormat(), Qt::PlainText);
    EXPECT_TRUE(form.cbModifica01->text().startsWith(u"<tipo documento>"_s));
    EXPECT_GE(form.width(), 613);
    EXPECT_GE(form.height(), 358);
    // Centred at first show without stored settings.
    const QRect screen = form.screen()->availableGeometry();
    EXPECT_LE(std::abs(form.frameGeometry().center().x() - screen.center().x()), 2);
    EXPECT_LE(std::abs(form.frameGeometry().center().y() - screen.center().y()), 2);
}

TEST_F(GuiTest, F7_RunsTheTypedFolderAndLogs)
{
    WriteFile(L"in/a.xml", test::InvoiceXml({}));
    WriteFile(L"in/b.txt", "nessuna fattura");
    TFormRivanome& form = Start();
    Type(Q(PathOf(L"in")));
    QTest::keyClick(&form, Qt::Key_F7);
    const QStringList lines = LogLines();
    ASSERT_EQ(lines.size(), 3) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(u"1) \"a.xml\"  ->  \"TD01 2019-08-22"_s)) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(u"ACME"_s));
    EXPECT_EQ(lines[1], u"2) \"b.txt\" Dati non trovati, forse non è un XML."_s);
    EXPECT_EQ(lines[2], u"Modificati 1 files."_s);
    EXPECT_TRUE(form.actChiudi->isEnabled());
    EXPECT_TRUE(form.btnChiudi->isEnabled());
}

TEST_F(GuiTest, F7_CustomerBoxNamesAfterTheCustomer)
{
    WriteFile(L"in/a.xml", test::InvoiceXml({}));
    TFormRivanome& form = Start();
    Type(Q(PathOf(L"in/a.xml")));
    QTest::mouseClick(form.cbModifica02, Qt::LeftButton);
    Idle();
    QTest::keyClick(&form, Qt::Key_F7);
    ASSERT_FALSE(LogLines().isEmpty());
    EXPECT_TRUE(LogLines()[0].contains(u"BETA"_s)) << LogLines()[0].toStdString();
}

TEST_F(GuiTest, F7_EmptyInputAsksForAName)
{
    TFormRivanome& form = Start();
    form.btnEsegui->setFocus();
    QTest::keyClick(&form, Qt::Key_F7);
    EXPECT_EQ(LogLines(), QStringList{u"Indicare un nome file o un gruppo di files o una cartella."_s});
    EXPECT_EQ(form.focusWidget(), form.edtFileName);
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
    const std::vector<Case> cases{
        {"mask with an asterisk", Q(PathOf(L"in/*.xml")), true},
        {"mask with a question mark", Q(PathOf(L"in/?.xml")), true},
        {"single file", Q(PathOf(L"in/a.xml")), false},
        {"existing folder", Q(PathOf(L"in")), true},
        {"missing folder", Q(PathOf(L"manca")), false},
        {"two-character folder", u".."_s, false},
        {"one-character folder", u"/"_s, false},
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

TEST_F(GuiTest, Idle_NamingBoxesStayExclusive)
{
    TFormRivanome& form = Start();
    EXPECT_TRUE(form.cbModifica01->isChecked()) << "both unchecked at start: the customer box decides";
    EXPECT_FALSE(form.cbModifica02->isChecked());
    QTest::mouseClick(form.cbModifica02, Qt::LeftButton);
    Idle();
    EXPECT_TRUE(form.cbModifica02->isChecked());
    EXPECT_FALSE(form.cbModifica01->isChecked());
    QTest::mouseClick(form.cbModifica02, Qt::LeftButton);
    Idle();
    EXPECT_FALSE(form.cbModifica02->isChecked());
    EXPECT_TRUE(form.cbModifica01->isChecked());
    QTest::mouseClick(form.cbModifica01, Qt::LeftButton);
    Idle();
    EXPECT_FALSE(form.cbModifica01->isChecked());
    EXPECT_TRUE(form.cbModifica02->isChecked());
}

TEST_F(GuiTest, F10_ClosesButNotDuringARun)
{
    WriteFile(L"in/a.xml", test::InvoiceXml({}));
    TFormRivanome& form = Start();
    Type(Q(PathOf(L"in")));
    // Queued now, handled by the run's first yield, while "Chiudi" is disabled.
    QCoreApplication::postEvent(&form, new QKeyEvent(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier));
    QCoreApplication::postEvent(&form, new QKeyEvent(QEvent::KeyRelease, Qt::Key_F10, Qt::NoModifier));
    QTest::keyClick(&form, Qt::Key_F7);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(LogLines().size(), 2);
    QTest::keyClick(&form, Qt::Key_F10);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(GuiTest, CloseDuringARun_StopsBeforeTheNextFileThenCloses)
{
    WriteFile(L"in/a.xml", test::InvoiceXml({}));
    WriteFile(L"in/b.xml", test::InvoiceXml({}));
    WriteFile(L"in/c.xml", test::InvoiceXml({}));
    TFormRivanome& form = Start();
    Type(Q(PathOf(L"in")));
    form.SetRunFunction([&form](TRunEvents& window) {
        TSteppingInEvents events(window);
        // The user closes the window while the first file is handled; the repaint after it takes the close.
        events.onFirstFileYield = [&form] {
            QCoreApplication::postEvent(form.windowHandle(), new QCloseEvent);
            QTest::qSleep(30); // past the window's repaint interval, so this yield repaints
        };
        (void)RenameRun(events);
    });
    QTest::keyClick(&form, Qt::Key_F7);
    EXPECT_FALSE(form.isVisible());
    const QStringList lines = LogLines();
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(u"1) \"a.xml\"  ->  \"TD01 2019-08-22"_s)) << lines[0].toStdString();
    EXPECT_EQ(ListNames(L"in"), L"TD01 2019-08-22  12  01234567890 ACME.xml|b.xml|c.xml")
        << "only the first file renamed; the files not reached stay as they were";
}

TEST_F(GuiTest, Edit_PasteKeepsTheFirstLineAndDropTakesTheFirstFile)
{
    TFormRivanome& form = Start();
    QGuiApplication::clipboard()->setText(u"/fatture/uno.xml\r\n/fatture/due.xml"_s);
    form.edtFileName->clear();
    form.edtFileName->setFocus();
    QTest::keyClick(form.edtFileName, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(form.edtFileName->text(), u"/fatture/uno.xml"_s);

    Idle();
    ASSERT_FALSE(form.cbCercaSottoCartelle->isVisible());

    const QString folder = Q(MakeDir(L"primo file"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(folder), QUrl::fromLocalFile(u"/fatture/b.xml"_s)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.edtFileName, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.edtFileName, &drop);
    EXPECT_EQ(form.edtFileName->text(), folder);
    // The drop is a change of the input like typing: the idle pass shows the subfolder box for a folder.
    Idle();
    EXPECT_TRUE(form.cbCercaSottoCartelle->isVisible());
}

TEST_F(GuiTest, Browse_StartsFromAValidTextElseFromThePreviousUse)
{
    const std::wstring chosen = WriteFile(L"con spazio/scelto.xml", "x");
    std::vector<gui::TOpenFileRequest> requests;
    gui::SetOpenFileHook([&](const gui::TOpenFileRequest& request) {
        requests.push_back(request);
        return Q(chosen);
    });
    TFormRivanome& form = Start();
    Type(Q(PathOf(L"manca/nome.xml")));
    QTest::keyClick(form.edtFileName, Qt::Key_Down, Qt::AltModifier);
    Type(Q(PathOf(L"con spazio/*.xml")));
    form.btnEsegui->setFocus();
    form.edtFileName->Browse();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].title, u"Scelta file..."_s);
    EXPECT_EQ(requests[0].filter, u"All files (*.*)"_s);
    EXPECT_EQ(requests[0].folder, QString()) << "missing folder: the dialog's own";
    EXPECT_EQ(requests[0].name, u"nome.xml"_s);
    EXPECT_EQ(requests[1].folder, Q(PathOf(L"con spazio")));
    EXPECT_EQ(requests[1].name, u"scelto.xml"_s) << "a mask keeps the previous use";
    EXPECT_EQ(form.edtFileName->text(), Q(chosen));
    EXPECT_EQ(form.focusWidget(), form.edtFileName) << form.focusWidget()->metaObject()->className();

    struct Case
    {
        const char* what;
        QString text;
        bool valid;
    };
    const std::vector<Case> cases{{"empty", QString(), false},
                                  {"mask", u"/a/*.xml"_s, false},
                                  {"forbidden character", u"/a/b|c.xml"_s, false},
                                  {"backslash in the name", u"/a/b\\c.xml"_s, false},
                                  {"plain name", u"a.xml"_s, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(gui::BrowseStartFor(c.text).valid, c.valid);
    }
}

TEST_F(GuiTest, Browse_RealDialogSpeaksItalian)
{
    TFormRivanome& form = Start();
    gui::SetOpenFileHook({});
    QString title;
    QString lookIn;
    QStringList buttons;
    // The dialog runs its own loop: read it from there, then cancel it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible())
            return;
        poll.stop();
        title = dialog->windowTitle();
        if (const auto* label = dialog->findChild<QLabel*>(u"lookInLabel"_s))
            lookIn = label->text();
        for (const QAbstractButton* button : dialog->findChild<QDialogButtonBox*>()->buttons())
            buttons.push_back(button->text().remove(u'&'));
        dialog->reject();
    });
    poll.start(10);
    form.edtFileName->Browse();
    EXPECT_EQ(title.toStdString(), "Scelta file...");
    EXPECT_EQ(lookIn.toStdString(), "Cerca in:");
    EXPECT_EQ(buttons.join(u'|').toStdString(), "Apri|Annulla");
    EXPECT_EQ(form.edtFileName->text(), QString()) << "cancel changes nothing";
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
    EXPECT_GE(form.MemoLog->viewport()->height(), 4 * form.MemoLog->fontMetrics().lineSpacing());

    const QSize paneBefore = form.MemoLog->size();
    form.resize(form.size() + QSize(120, 200));
    Idle();
    EXPECT_EQ(form.MemoLog->size(), paneBefore + QSize(120, 200));
}

TEST_F(GuiTest, Settings_RoundTripThroughTheRealWindow)
{
    WriteFile(L"in/a.xml", "x");
    QRect placed;
    {
        TFormRivanome& form = Start();
        Type(Q(PathOf(L"in")));
        QTest::mouseClick(form.cbCercaSottoCartelle, Qt::LeftButton, {},
                          QPoint(8, form.cbCercaSottoCartelle->height() / 2));
        QTest::mouseClick(form.cbModifica02, Qt::LeftButton);
        Idle();
        form.move(form.pos() + QPoint(-40, 30));
        form.resize(form.size() + QSize(50, 20));
        Idle();
        placed = form.frameGeometry();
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
    WriteFile(L"Rivanome.ini", "[FormRivanome]\r\nFlags=A\r\nedtFileName_Text=/fatture\r\n");
    TFormRivanome& form = Start();
    EXPECT_EQ(fErrorBoxes, QStringList{u"Rivanome by Lumetra|''A'' is not a valid integer value."_s});
    EXPECT_EQ(form.edtFileName->text(), QString());
}

TEST_F(GuiTest, Run_LoggedLinesShowWhenTheWindowRepaintsAndAtTheEnd)
{
    TFormRivanome& form = Start();
    form.MemoLog->setPlainText(u"vecchia"_s);
    QStringList seenAtStart;
    bool closeEnabledAtStart = true;
    QStringList seenAtYield;
    form.SetRunFunction([&](TRunEvents& events) {
        events.RunStarted();
        seenAtStart = LogLines();
        closeEnabledAtStart = form.btnChiudi->isEnabled();
        events.Log(L"uno");
        QTest::qSleep(30); // past the window's repaint interval
        events.Yield();
        seenAtYield = LogLines();
        events.Log(L"due");
        events.RunFinished(TRunSummary());
    });
    QTest::keyClick(&form, Qt::Key_F7);
    EXPECT_EQ(seenAtStart, QStringList());
    EXPECT_FALSE(closeEnabledAtStart);
    EXPECT_EQ(seenAtYield, QStringList{u"uno"_s});
    EXPECT_EQ(LogLines(), (QStringList{u"uno"_s, u"due"_s}));
    EXPECT_TRUE(form.btnChiudi->isEnabled());
}

TEST_F(GuiTest, ErrorEscapingARun_ShowsTheStandardErrorBoxAndTheWindowGoesOn)
{
    gui::SetErrorBoxHook({});
    WriteFile(L"in/a.xml", test::InvoiceXml({}));
    WriteFile(L"in/b.xml", test::InvoiceXml({}));
    TFormRivanome& form = Start();
    Type(Q(PathOf(L"in")));
    form.SetRunFunction(FailingRun("Errore di lettura del file è"));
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
    EXPECT_EQ(boxes[0].text, u"Errore di lettura del file è."_s);
    EXPECT_FALSE(boxes[0].running) << "the run is over when the box shows";
    EXPECT_TRUE(boxes[0].closeEnabled);
    EXPECT_EQ(LogLines().size(), 1) << "no summary line after the error";
    EXPECT_TRUE(form.btnChiudi->isEnabled());

    // The program goes on: the next run is the real one, and "Chiudi" closes.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.SetRunFunction({});
    form.edtFileName->clear();
    QTest::keyClick(&form, Qt::Key_F7);
    EXPECT_EQ(LogLines(), QStringList{u"Indicare un nome file o un gruppo di files o una cartella."_s});
    QTest::keyClick(&form, Qt::Key_F10);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(GuiTest, ErrorEscapingARun_FullStopAddedOnlyWhenMissing)
{
    struct Case
    {
        const char* what;
        const char* error;
        QString shown;
    };
    const std::vector<Case> cases{
        {"no full stop", "Lettura non riuscita", u"Rivanome by Lumetra|Lettura non riuscita."_s},
        {"full stop", "Lettura non riuscita.", u"Rivanome by Lumetra|Lettura non riuscita."_s},
        {"other punctuation", "Lettura non riuscita!", u"Rivanome by Lumetra|Lettura non riuscita!."_s},
    };
    WriteFile(L"in/a.xml", test::InvoiceXml({}));
    WriteFile(L"in/b.xml", test::InvoiceXml({}));
    TFormRivanome& form = Start();
    Type(Q(PathOf(L"in")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fErrorBoxes.clear();
        form.SetRunFunction(FailingRun(c.error));
        QTest::keyClick(&form, Qt::Key_F7);
        EXPECT_EQ(fErrorBoxes, QStringList{c.shown});
        EXPECT_TRUE(form.actChiudi->isEnabled());
    }
}

TEST_F(GuiTest, DefaultSettingsPath_BesideTheProgramElseInTheUsersConfigFolder)
{
    EXPECT_EQ(DefaultSettingsPath(Dir()), Dir() + L"Rivanome.ini");

    // A folder the program cannot write to (here one that does not exist): the configuration folder.
    const std::wstring notWritable = PathOf(L"manca/");
    const TSavedEnvVar home(L"HOME");
    const TSavedEnvVar xdg(L"XDG_CONFIG_HOME");
    test::SetEnvVar(L"XDG_CONFIG_HOME", PathOf(L"xdg"));
    EXPECT_EQ(DefaultSettingsPath(notWritable), PathOf(L"xdg/Rivanome.ini"));
    test::UnsetEnvVar(L"XDG_CONFIG_HOME");
    test::SetEnvVar(L"HOME", PathOf(L"casa"));
    EXPECT_EQ(DefaultSettingsPath(notWritable), PathOf(L"casa/.config/Rivanome.ini")) << "~/.config without XDG";
}

TEST_F(GuiTest, LinkLabel_ClickHandsTheAddressToTheDesktop)
{
    TUrlCatcher catcher;
    for (const QString& scheme : {u"http"_s, u"https"_s})
        QDesktopServices::setUrlHandler(scheme, &catcher, "Open");
    TFormRivanome& form = Start();
    QTest::mouseClick(form.lblSitoWeb, Qt::RightButton);
    QTest::mouseClick(form.lblSitoWeb, Qt::LeftButton);
    for (const QString& scheme : {u"http"_s, u"https"_s})
        QDesktopServices::unsetUrlHandler(scheme);
    EXPECT_FALSE(form.lblSitoWeb->text().isEmpty());
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl::fromUserInput(form.lblSitoWeb->text())});
}

} // namespace
} // namespace rivanome

#include "UnitRivanome_test.moc"
