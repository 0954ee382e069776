/*
 * Drives TFormPresenter the way a user would, through a fake window that keeps the state of the
 * controls and records each request. Text reaches the presenter by the view's change call, and the
 * next ApplicationEventsIdle applies the rules on the check boxes, so tests go through Type() to
 * get both. While a command runs, the presenter yields through ProcessPendingEvents, where a
 * test's onEvents hook can click, close or throw in the middle of the run. Start() has to come
 * first, as it links view and presenter and goes through the show sequence; Stop() closes the
 * window, writes the settings and destroys the presenter. Files, settings and journal live in the
 * test folder, so a second Start() in the same test finds what the first one saved.
 */
#include "Invoices.h"
#include "SteppingInEvents.h"
#include "TempDirTest.h"
#include "TraceCapture.h"
#include "form/FormPresenter.h"
#include "os/Files.h"
#include "os/Text.h"
#include "renaming/RenameRun.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace rivanome::form
{
namespace
{

// The number is part of the new file name, so invoices with different numbers never compete for
// one name.
std::string Invoice(const std::string& numero)
{
    test::TInvoice invoice;
    invoice.Numero = numero;
    return test::InvoiceXml(invoice);
}

// A window without a toolkit: it keeps what the presenter sets and records what it is asked to do.
class TFakeView final : public TFormView
{
public:
    // Set by the test once the presenter exists, since the presenter is built with the view.
    // SetInputText and CloseWindow use it without a check, so it must be set before the window is
    // shown.
    TFormPresenter* presenter = nullptr;
    std::wstring input;
    // Reading a box that was never set creates it as unchecked, which is the state of a new
    // window.
    std::map<TControl, bool> checked;
    TControl focus = TControl::kOther;
    bool subFolderBoxVisible = true;
    bool closeEnabled = true;
    bool closed = false;
    std::vector<std::wstring> progress; // "done/total" per update, "-" when hidden
    std::vector<std::wstring> log;
    std::vector<std::wstring> errorBoxes; // "caption|text"
    std::function<void()> onErrorBox;
    std::vector<std::wstring> questions; // "caption|text"
    bool answerYes = false;
    std::vector<TOpenFileRequest> requests;
    std::wstring chosenFile;
    std::vector<std::wstring> opened;
    // Counts over the view's lifetime, not per run, so a test that waits for a certain pass must
    // know what ran before.
    int pendingEventPasses = 0;
    // Runs at every pass of pending events (the user acting while a run yields).
    std::function<void()> onEvents;
    // The last four values are the place on screen, left first and bottom last; the settings test
    // finds them again in NormPos.
    vyx::TWindowPlacement placement{0, -1, -1, -1, -1, 100, 80, 721, 478};
    std::vector<vyx::TWindowPlacement> applied;
    int centred = 0;

    std::wstring InputText() override { return input; }
    // A real text box reports a change made by the program as well as one made by the user. The
    // call back to the presenter imitates this, so restored, dropped and chosen paths count as
    // changes too. Assigning to input directly would go unnoticed.
    void SetInputText(std::wstring_view text) override
    {
        input = text;
        presenter->edtFileNameChange();
    }
    void FocusInput() override { focus = TControl::kEdtFileName; }
    TControl FocusedControl() override { return focus; }
    bool Checked(TControl box) override { return checked[box]; }
    void SetChecked(TControl box, bool value) override { checked[box] = value; }
    void SetSubFolderBoxVisible(bool visible) override { subFolderBoxVisible = visible; }
    void SetCloseEnabled(bool enabled) override { closeEnabled = enabled; }
    void ShowProgress(bool visible, int done, int total) override
    {
        progress.push_back(visible ? std::to_wstring(done) + L"/" + std::to_wstring(total) : L"-");
    }
    void ClearLog() override { log.clear(); }
    void AppendLog(const std::vector<std::wstring>& lines) override
    {
        log.insert(log.end(), lines.begin(), lines.end());
    }
    void ProcessPendingEvents() override
    {
        // The count goes up before the hook runs, so the hook sees the number of its own pass,
        // starting at 1.
        ++pendingEventPasses;
        if (onEvents)
            onEvents();
    }
    void CloseWindow() override
    {
        // The presenter decides whether the window may go. A refused close leaves closed false,
        // and this is how the tests see that the window stays open during a run.
        if (presenter->CloseQuery())
            closed = true;
    }
    void ShowErrorBox(std::wstring_view caption, std::wstring_view text) override
    {
        // The text is stored before the hook runs, so the hook sees the state of the program at
        // the moment the box opens.
        errorBoxes.push_back(std::wstring(caption) + L"|" + std::wstring(text));
        if (onErrorBox)
            onErrorBox();
    }
    bool ConfirmBox(std::wstring_view caption, std::wstring_view text) override
    {
        questions.push_back(std::wstring(caption) + L"|" + std::wstring(text));
        return answerYes;
    }
    std::wstring ChooseFile(const TOpenFileRequest& request) override
    {
        requests.push_back(request);
        return chosenFile;
    }
    void OpenAddress(std::wstring_view address) override { opened.emplace_back(address); }
    vyx::TWindowPlacement Placement() override { return placement; }
    void ApplyPlacement(const vyx::TWindowPlacement& value) override
    {
        applied.push_back(value);
        placement = value;
    }
    void ResetMaximizedPosition() override {}
    void CentreOnScreen() override { ++centred; }
    int PixelsPerInch() override { return 96; }
    int DesktopWidth() override { return 1920; }
    int DesktopHeight() override { return 1080; }
    // One monitor of 1920 by 1080 starting at 0,0; the right and bottom edges no longer belong to
    // it, so x = 1919 is on it and x = 1920 is not.
    bool PointOnMonitor(int x, int y) override { return x >= 0 && y >= 0 && x < 1920 && y < 1080; }
};

class FormPresenterTest : public test::TempDirTest
{
protected:
    // Builds the presenter and takes it through the start of the program up to the first idle
    // pass. The link to the view comes before FormShow, because restoring the saved text calls
    // back through it. An interval of 0 makes the run yield at every chance, and the tests that
    // count passes depend on that. The journal goes into the test folder, so an undo can find only
    // runs of the same test.
    TFormPresenter& Start()
    {
        fPresenter = std::make_unique<TFormPresenter>(fView, PathOf(L"Rivanome.ini"));
        fView.presenter = fPresenter.get();
        fPresenter->SetYieldInterval(std::chrono::milliseconds(0));
        fPresenter->SetJournalPlace({PathOf(L"state"), {}});
        fPresenter->FormShow();
        fPresenter->FormShown();
        fPresenter->ApplicationEventsIdle();
        return *fPresenter;
    }
    // Closes the window and ends the program: the settings file is written.
    void Stop()
    {
        fPresenter->actChiudiExecute();
        fPresenter->FormDestroy();
        fPresenter.reset();
    }
    // Types and then lets the program go idle, because the subfolder box follows the text only at
    // the next idle pass.
    void Type(std::wstring_view text)
    {
        fView.SetInputText(text);
        fPresenter->ApplicationEventsIdle();
    }

    // Declared before the presenter on purpose: members are destroyed in reverse order, so the
    // presenter goes first and never outlives the view it works on.
    TFakeView fView;
    std::unique_ptr<TFormPresenter> fPresenter;
    test::TTraceCapture fTraces;
};

TEST_F(FormPresenterTest, Idle_SubfolderBoxFollowsTheInput)
{
    WriteFile(L"in/a.xml", "x");
    struct Case
    {
        const char* what;
        std::wstring text;
        bool shown;
    };
    // A mask shows the box by its "*" or "?" alone, while a plain path must be an existing folder.
    // Blanks and one pair of quotes around it do not count, as the run drops them too. ".." exists
    // but keeps the box hidden, being only two characters long.
    const std::vector<Case> cases{
        {"mask with an asterisk", PathOf(L"in") + L"*.xml", true},
        {"mask with a question mark", PathOf(L"in") + L"?.xml", true},
        {"single file", test::NativePath(PathOf(L"in/a.xml")), false},
        {"existing folder", PathOf(L"in"), true},
        {"missing folder", PathOf(L"manca"), false},
        {"two-character folder", L"..", false},
        {"blanks around a folder: the run trims them", L"  " + PathOf(L"in") + L" ", true},
        {"quoted folder, as Explorer copies a path", L"\"" + PathOf(L"in") + L"\"", true},
        {"quoted single file", L"\"" + test::NativePath(PathOf(L"in/a.xml")) + L"\"", false},
        {"a lone quote", L"\"", false},
    };
    Start();
    EXPECT_FALSE(fView.subFolderBoxVisible) << "empty input after creation";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Type(c.text);
        EXPECT_EQ(fView.subFolderBoxVisible, c.shown);
    }
    // Only a change of the text counts: the folder vanishing alone changes nothing until the next change.
    Type(PathOf(L"in"));
    // Hidden by hand to catch a needless update: the text still names an existing folder, so
    // applying the rule again would bring the box back.
    fView.subFolderBoxVisible = false;
    fPresenter->ApplicationEventsIdle();
    EXPECT_FALSE(fView.subFolderBoxVisible);

    // The box the run uses is the box the window shows: a quoted folder with the box ticked searches below it.
    WriteFile(L"in/sotto/b.xml", Invoice("2"));
    fView.checked[TControl::kCbCercaSottoCartelle] = true;
    Type(L"\"" + PathOf(L"in") + L"\"");
    EXPECT_TRUE(fView.subFolderBoxVisible);
    fPresenter->actAnteprimaExecute();
    ASSERT_EQ(fView.log.size(), 3u);
    EXPECT_EQ(fView.log[1], L"2) \"b.xml\"  ->  \"TD01 2019-08-22  2  01234567890 ACME.xml\"");
}

TEST_F(FormPresenterTest, Idle_NamingBoxesStayExclusiveAndTheFocusedOneDecides)
{
    struct Case
    {
        const char* what;
        TControl focus;
        bool before01;
        bool before02;
        bool after01;
        bool after02;
    };
    // The box with the focus keeps its value and the other one gets the opposite. With the focus
    // anywhere else kCbModifica02 decides, so two empty boxes become 01 checked and 02 unchecked,
    // and two checked ones leave only 02. Exactly one is checked after each idle pass.
    const Case cases[] = {
        {"both unchecked, focus elsewhere: the customer box decides", TControl::kOther, false, false, true, false},
        {"both checked, focus elsewhere", TControl::kEdtFileName, true, true, false, true},
        {"customer box clicked on", TControl::kCbModifica02, true, true, false, true},
        {"customer box clicked off", TControl::kCbModifica02, false, false, true, false},
        {"supplier box clicked off", TControl::kCbModifica01, false, false, false, true},
        {"supplier box clicked on", TControl::kCbModifica01, true, true, true, false},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fView.focus = c.focus;
        fView.checked[TControl::kCbModifica01] = c.before01;
        fView.checked[TControl::kCbModifica02] = c.before02;
        fPresenter->ApplicationEventsIdle();
        EXPECT_EQ(fView.checked[TControl::kCbModifica01], c.after01);
        EXPECT_EQ(fView.checked[TControl::kCbModifica02], c.after02);
    }
}

TEST_F(FormPresenterTest, Esegui_RunsTheInputAndShowsTheLogAtEachRepaint)
{
    WriteFile(L"in/a.xml", Invoice("12"));
    WriteFile(L"in/b.txt", "nessuna fattura");
    TFormPresenter& form = Start();
    // An old line that must be gone by the first repaint, which shows that the log is cleared
    // before the run yields.
    fView.log = {L"vecchia riga"};
    std::vector<std::pair<bool, std::size_t>> atRepaint; // "Chiudi" enabled, lines shown
    // The first pass comes before any file, and then each file has one before its line is added.
    // Here that makes three passes for two files, and the log is still empty in the second.
    fView.onEvents = [&] { atRepaint.emplace_back(fView.closeEnabled, fView.log.size()); };
    Type(PathOf(L"in"));
    // The first idle pass in Start() has checked the supplier box. Giving the focus to the
    // customer box makes it the one that decides, so the next idle pass unchecks the other instead
    // of undoing the click.
    fView.focus = TControl::kCbModifica02;
    fView.checked[TControl::kCbModifica02] = true;
    fPresenter->ApplicationEventsIdle();
    form.actEseguiExecute();

    ASSERT_EQ(fView.log.size(), 3u);
    EXPECT_EQ(fView.log[0], L"1) \"a.xml\"  ->  \"TD01 2019-08-22  12  09876543210 BETA.xml\"");
    EXPECT_EQ(fView.log[1], L"2) \"b.txt\" Dati non trovati, forse non è un XML.");
    EXPECT_EQ(fView.log[2], L"Modificati 1 files.");
    ASSERT_GE(atRepaint.size(), 2u);
    EXPECT_EQ(atRepaint[0], std::make_pair(false, std::size_t{0})) << "cleared pane, Chiudi disabled";
    EXPECT_EQ(atRepaint[1], std::make_pair(false, std::size_t{0})) << "the file's line comes after its repaint";
    EXPECT_TRUE(fView.closeEnabled);
    EXPECT_TRUE(form.CloseEnabled());
    EXPECT_FALSE(form.Running());
}

TEST_F(FormPresenterTest, Esegui_ReceiptsFollowTheirInvoiceUnlessTheSettingsSayInvoicesOnly)
{
    const std::string receipt = "<ns3:RicevutaConsegna><NomeFile>a.xml</NomeFile></ns3:RicevutaConsegna>";
    const std::wstring invoiceLine = L"1) \"a.xml\"  ->  \"TD01 2019-08-22  12  01234567890 ACME.xml\"";
    struct Case
    {
        const char* settings;
        std::vector<std::wstring> log;
    };
    // By default the file that names a.xml inside follows the invoice: it keeps its ending
    // "_metaDato.xml" after the new name, has no number and does not raise the count. With
    // SoloFatture it is listed as file 2 and fails for want of invoice data.
    const Case cases[] = {
        {"",
         {invoiceLine, L"   + \"a.xml_metaDato.xml\"  ->  \"TD01 2019-08-22  12  01234567890 ACME_metaDato.xml\"",
          L"Modificati 1 files."}},
        {"[FormRivanome]\r\nSoloFatture=TRUE\r\n",
         {invoiceLine, L"2) \"a.xml_metaDato.xml\" Dati non trovati, forse non \u00E8 un XML.",
          L"Modificati 1 files."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        // The settings are read when the window is shown, so the file has to be there before
        // Start().
        WriteFile(L"Rivanome.ini", c.settings);
        WriteFile(L"in/a.xml", Invoice("12"));
        WriteFile(L"in/a.xml_metaDato.xml", receipt);
        TFormPresenter& form = Start();
        Type(PathOf(L"in"));
        form.actEseguiExecute();
        EXPECT_EQ(fView.log, c.log);
        // Stop() comes first because the presenter still uses the view and writes its settings on
        // the way out. Only then can the folder and the view be replaced, so that no setting, file
        // or log line reaches the next case.
        Stop();
        TearDown();
        SetUp();
        fView = TFakeView();
    }
}

TEST_F(FormPresenterTest, Esegui_EmptyInputAsksForANameAndFocusesTheInput)
{
    TFormPresenter& form = Start();
    Type(L"   ");
    // The focus is put elsewhere first, so that finding it on the input proves that the command
    // moved it. The three blanks count as no input at all.
    fView.focus = TControl::kCbModifica01;
    form.actEseguiExecute();
    EXPECT_EQ(fView.log, std::vector<std::wstring>{L"Indicare un nome file o un gruppo di files o una cartella."});
    EXPECT_EQ(fView.focus, TControl::kEdtFileName);
}

TEST_F(FormPresenterTest, DuringARun_EseguiAndChiudiDoNothingAndClosingAsksThenStopsBeforeTheNextFile)
{
    WriteFile(L"in/a.xml", Invoice("1"));
    WriteFile(L"in/b.xml", Invoice("2"));
    WriteFile(L"in/c.xml", Invoice("3"));
    TFormPresenter& form = Start();
    Type(PathOf(L"in"));
    int pass = 0;
    // Pass 1 comes before the first file, pass 2 inside a.xml and pass 3 inside b.xml. The close
    // is refused at pass 2 and accepted at pass 3, yet the window stays until the run has ended.
    // The two commands at the top are tried in every pass and must have no effect.
    fView.onEvents = [&] {
        ++pass;
        form.actEseguiExecute(); // a second run is not started inside the first
        form.actChiudiExecute(); // F10 is disabled
        EXPECT_FALSE(fView.closed);
        // The repaints inside the first and second file: No keeps the run, Yes stops it.
        if (pass == 2 || pass == 3) {
            fView.answerYes = pass == 3;
            fView.CloseWindow();
        }
        EXPECT_FALSE(fView.closed) << "the window stays while the run goes on";
    };
    form.actEseguiExecute();
    EXPECT_TRUE(fView.closed) << "closed once the run ended";
    const std::wstring question =
        std::wstring(kApplicationTitle) + L"|Un'esecuzione è in corso. Interromperla e chiudere?";
    // Exactly two questions, one for each CloseWindow call: actChiudiExecute is ignored during a
    // run and does not ask.
    EXPECT_EQ(fView.questions, std::vector<std::wstring>(2, question));
    // Yes came while b.xml was being handled, so that file is still finished and c.xml is the
    // first one left alone. A file is never stopped halfway.
    EXPECT_EQ(ListNames(L"in"),
              L"TD01 2019-08-22  1  01234567890 ACME.xml|TD01 2019-08-22  2  01234567890 ACME.xml|c.xml");
    EXPECT_EQ(fView.log.size(), 2u) << "no summary line for a stopped run";
}

TEST_F(FormPresenterTest, EndSession_WritesTheSettingsAtOnceAndStopsARunBeforeTheNextFile)
{
    WriteFile(L"in/a.xml", Invoice("1"));
    WriteFile(L"in/b.xml", Invoice("2"));
    TFormPresenter& form = Start();
    Type(PathOf(L"idle"));
    // No run is going on here; the text must be in the settings file as soon as the call returns,
    // without any closing of the window.
    form.EndSession();
    EXPECT_NE(test::ReadBytes(PathOf(L"Rivanome.ini")).find("edtFileName_Text=" + os::WideToUtf8(PathOf(L"idle"))),
              std::string::npos);

    Type(PathOf(L"in"));
    std::string savedDuringRun;
    fView.onEvents = [&] {
        // Nothing has run in this view before, so pass 2 lies inside the first file. The file is
        // read within the hook because after the run it could no longer show when it was written.
        // Once it holds text, the first condition keeps the hook from acting again.
        if (savedDuringRun.empty() && fView.pendingEventPasses == 2) { // the repaint inside the first file
            form.EndSession();
            savedDuringRun = test::ReadBytes(PathOf(L"Rivanome.ini"));
        }
    };
    form.actEseguiExecute();
    EXPECT_NE(savedDuringRun.find("edtFileName_Text=" + os::WideToUtf8(PathOf(L"in"))), std::string::npos)
        << savedDuringRun;
    EXPECT_EQ(ListNames(L"in"), L"TD01 2019-08-22  1  01234567890 ACME.xml|b.xml");
    EXPECT_TRUE(fView.closed) << "the window closes once the run has stopped";
    EXPECT_TRUE(fView.questions.empty()) << "the session's end asks nothing";
}

TEST_F(FormPresenterTest, AnteprimaThenAnnulla_PreviewTouchesNothingUndoAsksFirstAndStops)
{
    WriteFile(L"in/a.xml", Invoice("1"));
    WriteFile(L"in/b.xml", Invoice("2"));
    TFormPresenter& form = Start();
    Type(PathOf(L"in"));
    // Without a recorded run there is nothing to confirm, so a log line replaces the question.
    form.actAnnullaExecute();
    EXPECT_EQ(fView.log, std::vector<std::wstring>{L"Nessuna esecuzione da annullare."});
    EXPECT_TRUE(fView.questions.empty());

    form.actAnteprimaExecute();
    const std::vector<std::wstring> renames = {L"1) \"a.xml\"  ->  \"TD01 2019-08-22  1  01234567890 ACME.xml\"",
                                               L"2) \"b.xml\"  ->  \"TD01 2019-08-22  2  01234567890 ACME.xml\""};
    std::vector<std::wstring> expected = renames;
    // The preview logs the same lines as the run and differs only in this summary.
    expected.emplace_back(L"Anteprima: 2 files da rinominare.");
    EXPECT_EQ(fView.log, expected);
    EXPECT_EQ(ListNames(L"in"), L"a.xml|b.xml");
    form.actEseguiExecute();
    EXPECT_EQ(fView.log.front(), renames.front());

    // No: nothing happens. The question names the run.
    form.actAnnullaExecute();
    ASSERT_EQ(fView.questions.size(), 1u);
    EXPECT_TRUE(fView.questions[0].find(L"Input: \"" + PathOf(L"in") + L"\"") != std::wstring::npos);
    EXPECT_TRUE(fView.questions[0].find(L"2 files") != std::wstring::npos) << os::WideToUtf8(fView.questions[0]);
    EXPECT_EQ(ListNames(L"in"), L"TD01 2019-08-22  1  01234567890 ACME.xml|TD01 2019-08-22  2  01234567890 ACME.xml");

    // Yes, then the window is closed during the first file (Yes again): the rest waits for the next undo. The
    // bar shows the files to take back, as for a run.
    fView.answerYes = true;
    // The earlier preview and run have recorded their progress too; from here on the list holds
    // that of the undo alone.
    fView.progress.clear();
    int pass = 0;
    // Pass 2 lies inside the first file taken back, so the close lets that file finish and stops
    // before the next one. The nested undo at the top must do nothing; if it got through, it would
    // show up as further questions.
    fView.onEvents = [&] {
        ++pass;
        form.actAnnullaExecute(); // not started inside the running one
        EXPECT_FALSE(fView.closeEnabled);
        if (pass == 2)
            fView.CloseWindow();
    };
    form.actAnnullaExecute();
    EXPECT_TRUE(fView.closed);
    // The undo refused with No, the undo confirmed with Yes, and the close during it.
    EXPECT_EQ(fView.questions.size(), 3u);
    // The total is the 2 files to take back. The stop comes before the bar could reach 2/2, and it
    // is hidden at the end all the same.
    EXPECT_EQ(fView.progress, (std::vector<std::wstring>{L"0/2", L"1/2", L"-"}));
    // The last rename is taken back first, so b.xml has its name again while invoice 1 still
    // waits.
    EXPECT_EQ(ListNames(L"in"), L"TD01 2019-08-22  1  01234567890 ACME.xml|b.xml");
    fView.onEvents = nullptr;
    // The fake window only notes that it was closed and the presenter is still there, so the test
    // resets the note and goes on with the rest of the same run.
    fView.closed = false;
    form.actAnnullaExecute();
    EXPECT_EQ(fView.log, (std::vector<std::wstring>{L"1) \"TD01 2019-08-22  1  01234567890 ACME.xml\"  ->  \"a.xml\"",
                                                    L"Annullati 1 files."}));
    EXPECT_EQ(ListNames(L"in"), L"a.xml|b.xml");
    EXPECT_TRUE(fView.closeEnabled);
}

TEST_F(FormPresenterTest, Esegui_WithoutAJournalAsksFirstNoTheDefault)
{
    WriteFile(L"in/a.xml", Invoice("1"));
    // A plain file where a folder is needed makes creating the journal fail for any user, which
    // access rights alone would not do for root.
    WriteFile(L"blocked", "a file where the journal's folder should be");
    TFormPresenter& form = Start();
    form.SetJournalPlace({PathOf(L"blocked/rivanome"), {}});
    Type(PathOf(L"in"));
    // The order matters: No must come first, because it leaves a.xml in place for the Yes that
    // renames it.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        fView.questions.clear();
        fView.answerYes = yes;
        form.actEseguiExecute();
        ASSERT_EQ(fView.questions.size(), 1u);
        EXPECT_TRUE(fView.questions[0].find(L"|Non \u00E8 possibile salvare il registro per annullare: ") !=
                    std::wstring::npos)
            << os::WideToUtf8(fView.questions[0]);
        EXPECT_TRUE(fView.questions[0].ends_with(L". Rinominare senza poter annullare?"));
        EXPECT_EQ(fView.log.back(), yes ? L"Modificati 1 files." : L"Nessun file rinominato.");
        EXPECT_EQ(ListNames(L"in"), yes ? L"TD01 2019-08-22  1  01234567890 ACME.xml" : L"a.xml");
    }
}

TEST_F(FormPresenterTest, ErrorEscapingARun_ShowsTheErrorBoxAndTheWindowGoesOn)
{
    struct Case
    {
        const char* what;
        const char* error;
        std::wstring shown;
    };
    // A message gets a full stop unless it already ends in one. Other punctuation does not count,
    // so "!" becomes "!.". The bytes C3 A8 are "è" in UTF-8 and check that the text is converted
    // before it is shown.
    const Case cases[] = {
        {"no full stop", "Errore di lettura del file \xC3\xA8", L"Rivanome by Lumetra|Errore di lettura del file è."},
        {"full stop", "Lettura non riuscita.", L"Rivanome by Lumetra|Lettura non riuscita."},
        {"other punctuation", "Lettura non riuscita!", L"Rivanome by Lumetra|Lettura non riuscita!."},
    };
    TFormPresenter& form = Start();
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder per case: the first file of each run gets renamed.
        const std::wstring folder = L"in" + std::to_wstring(++run);
        WriteFile(test::NativePath(folder + L"/a.xml"), Invoice("1"));
        WriteFile(test::NativePath(folder + L"/b.xml"), Invoice("2"));
        Type(PathOf(folder));
        fView.errorBoxes.clear();
        form.SetRunFunction(test::FailingRun(c.error));
        bool closeEnabledAtBox = false;
        // Looks at the state while the box is open. If the run were ended only after the box, the
        // window behind it would still be locked and Running() true.
        fView.onErrorBox = [&] { closeEnabledAtBox = fView.closeEnabled && !form.Running(); };
        form.actEseguiExecute();
        EXPECT_EQ(fView.errorBoxes, std::vector<std::wstring>{c.shown});
        EXPECT_EQ(fView.log,
                  std::vector<std::wstring>{L"1) \"a.xml\"  ->  \"TD01 2019-08-22  1  01234567890 ACME.xml\""})
            << "the lines before the error, no summary line";
        EXPECT_TRUE(closeEnabledAtBox) << "the run is over and Chiudi enabled when the box shows";
    }
    // The next run is the real one, and "Chiudi" closes.
    form.SetRunFunction({});
    Type(L"");
    form.actEseguiExecute();
    EXPECT_EQ(fView.log, std::vector<std::wstring>{L"Indicare un nome file o un gruppo di files o una cartella."});
    form.actChiudiExecute();
    EXPECT_TRUE(fView.closed);
}

TEST_F(FormPresenterTest, Browse_StartsFromAValidTextElseFromThePreviousUse)
{
    const std::wstring chosen = WriteFile(test::NativePath(L"con spazio/scelto.xml"), "x");
    TFormPresenter& form = Start();
    fView.chosenFile = chosen;
    // The folder does not exist but the name is usable: the dialog gets an empty folder and still
    // proposes "nome.xml".
    Type(PathOf(L"manca") + os::PathDelimiter() + L"nome.xml");
    form.Browse();
    EXPECT_EQ(fView.input, chosen) << "the chosen path, unquoted";
    EXPECT_EQ(fView.focus, TControl::kEdtFileName);
    // A text with a mask cannot name a file to start from, so the dialog opens where the last
    // choice was made, with "scelto.xml" proposed again.
    Type(PathOf(L"con spazio") + os::PathDelimiter() + L"*.xml");
    // An empty path is how the view reports that the user cancelled.
    fView.chosenFile.clear();
    form.Browse();
    EXPECT_EQ(fView.input, PathOf(L"con spazio") + os::PathDelimiter() + L"*.xml") << "cancel changes nothing";

    ASSERT_EQ(fView.requests.size(), 2u);
    EXPECT_EQ(fView.requests[0].title, L"Scelta file...");
    EXPECT_EQ(fView.requests[0].filterName, L"All files (*.*)");
    EXPECT_EQ(fView.requests[0].filterMask, L"*.*");
    EXPECT_EQ(fView.requests[0].folder, L"") << "missing folder: the dialog's own";
    EXPECT_EQ(fView.requests[0].name, L"nome.xml");
    EXPECT_EQ(fView.requests[1].folder, PathOf(L"con spazio") + os::PathDelimiter()) << "a mask keeps the last use";
    EXPECT_EQ(fView.requests[1].name, L"scelto.xml");

    struct Case
    {
        const char* what;
        std::wstring text;
        bool valid;
    };
    // The backslash row depends on the platform. Where it is a path delimiter, "b\c.xml" is the
    // file c.xml in folder b and is valid; where "/" is the only delimiter, it would be part of
    // the name and is refused.
    const std::vector<Case> cases{{"empty", L"", false},
                                  {"mask", L"a*.xml", false},
                                  {"forbidden character", L"b|c.xml", false},
                                  {"double quote", L"\"b.xml\"", false},
                                  {"backslash in the name", L"b\\c.xml", os::PathDelimiters() != L"/"},
                                  {"plain name", L"a.xml", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BrowseStartFor(c.text).valid, c.valid);
    }
}

TEST_F(FormPresenterTest, PasteKeepsTheFirstLineAndDropTakesTheFirstFile)
{
    struct Case
    {
        std::wstring clipboard;
        std::wstring pasted;
    };
    // The text is cut at the first carriage return or line feed, whichever comes first. A
    // clipboard that starts with a line break therefore pastes nothing, not the line after it.
    const Case cases[] = {{L"uno.xml\r\ndue.xml", L"uno.xml"},
                          {L"uno.xml\ndue.xml", L"uno.xml"},
                          {L"uno.xml\rdue.xml", L"uno.xml"},
                          {L"\r\ndue.xml", L""},
                          {L"solo una riga", L"solo una riga"}};
    for (const Case& c : cases)
        EXPECT_EQ(TFormPresenter::PastedText(c.clipboard), c.pasted);

    TFormPresenter& form = Start();
    fView.log = {L"riga di prima"};
    form.DropFiles({L"primo file.xml"});
    EXPECT_EQ(fView.input, L"primo file.xml");
    // The drop reaches the presenter through the view's change call, and no idle pass has run
    // since, so the flag is still set.
    EXPECT_TRUE(form.NomeFile_Cambiato);
    EXPECT_EQ(fView.log, std::vector<std::wstring>{L"riga di prima"}) << "one file: no line";
    form.DropFiles({L"uno.xml", L"due.xml", L"tre.xml"});
    EXPECT_EQ(fView.input, L"uno.xml");
    // With several files the message replaces the old log: 3 dropped, 1 used, 2 left out.
    EXPECT_EQ(fView.log,
              std::vector<std::wstring>{L"Trascinati 3 file: si usa solo il primo, gli altri 2 sono tralasciati."});
    // A drop without files must leave the text alone, and there is no first element to read.
    form.DropFiles({});
    EXPECT_EQ(fView.input, L"uno.xml");
}

TEST_F(FormPresenterTest, CompletionCandidates_ComeFromTheTypedFolder)
{
    WriteFile(L"Fatture/a.xml", "x");
    WriteFile(L"fatture2.xml", "x");
    WriteFile(L"altro.xml", "x");
    const wchar_t d = os::PathDelimiter();
    // The typed text is split into its folder and the start of a name, which is compared without
    // regard to case: "fat" finds both "Fatture" and "fatture2.xml", but not "altro.xml".
    EXPECT_EQ(CompletionCandidates(Dir() + L"fat"),
              (std::vector<std::wstring>{PathOf(L"Fatture"), PathOf(L"fatture2.xml")}));
    EXPECT_EQ(CompletionCandidates(Dir()).size(), 3u) << "a folder alone lists all its entries";
    // The second argument limits the list: 2 of the 3 entries come back.
    EXPECT_EQ(CompletionCandidates(Dir(), 2).size(), 2u);
    EXPECT_EQ(CompletionCandidates(PathOf(L"Fatture") + d),
              std::vector<std::wstring>{PathOf(L"Fatture") + d + L"a.xml"});
    EXPECT_TRUE(CompletionCandidates(PathOf(L"manca") + d + L"a").empty());
    EXPECT_TRUE(CompletionCandidates(Dir() + L"*.xml").empty());
    EXPECT_TRUE(CompletionCandidates(L"fat").empty()) << "no folder typed";
}

TEST_F(FormPresenterTest, Settings_RoundTrip)
{
    WriteFile(L"in/a.xml", "x");
    Start();
    EXPECT_EQ(fView.centred, 1) << "no settings file: centred";
    Type(PathOf(L"in"));
    fView.checked[TControl::kCbCercaSottoCartelle] = true;
    // With the focus on the customer box the idle pass below keeps it checked and clears the
    // supplier box; that pair is what gets saved.
    fView.focus = TControl::kCbModifica02;
    fView.checked[TControl::kCbModifica02] = true;
    fPresenter->ApplicationEventsIdle();
    // Changed before Stop(), since the placement is taken from the view when the settings are
    // written.
    fView.placement = {0, -1, -1, -1, -1, 40, 50, 700, 450};
    Stop();
    EXPECT_TRUE(fView.closed);
    const std::string saved = test::ReadBytes(PathOf(L"Rivanome.ini"));
    EXPECT_NE(saved.find("NormPos=40,50,700,450"), std::string::npos) << saved;
    EXPECT_NE(saved.find("cbModifica02_Checked=TRUE"), std::string::npos) << saved;

    // A new view knows nothing of the first session, so whatever it shows after Start() was read
    // from the file. Stop() has already destroyed the presenter that used the old one.
    fView = TFakeView();
    Start();
    EXPECT_EQ(fView.input, PathOf(L"in"));
    EXPECT_TRUE(fView.subFolderBoxVisible) << "the restored text counts as a change";
    EXPECT_TRUE(fView.checked[TControl::kCbCercaSottoCartelle]);
    EXPECT_TRUE(fView.checked[TControl::kCbModifica02]);
    EXPECT_FALSE(fView.checked[TControl::kCbModifica01]);
    // The placement must be applied once only, and the test stops here if it was not, since the
    // entry is read by index next.
    ASSERT_EQ(fView.applied.size(), 1u);
    EXPECT_EQ(fView.applied[0].left, 40);
    EXPECT_EQ(fView.applied[0].bottom, 450);
    EXPECT_EQ(fView.centred, 0) << "the stored place, not centred";
    EXPECT_TRUE(fView.errorBoxes.empty());
}

TEST_F(FormPresenterTest, Settings_UnreadableIntegerShowsTheErrorBoxOnceTheWindowIsOnScreen)
{
    WriteFile(L"Rivanome.ini", "[FormRivanome]\r\nFlags=A\r\nedtFileName_Text=fatture\r\n");
    // The steps of Start() are written out because the test has to look between FormShow and
    // FormShown: the error is found in the first call and kept for the second.
    fPresenter = std::make_unique<TFormPresenter>(fView, PathOf(L"Rivanome.ini"));
    fView.presenter = fPresenter.get();
    fPresenter->FormShow();
    EXPECT_TRUE(fView.errorBoxes.empty()) << "not from inside the show";
    EXPECT_EQ(fView.centred, 1);
    fPresenter->FormShown();
    EXPECT_EQ(fView.errorBoxes, std::vector<std::wstring>{L"Rivanome by Lumetra|''A'' is not a valid integer value."});
    // The unreadable number ends the loading, so the text that follows it in the file is not
    // restored.
    EXPECT_EQ(fView.input, L"");
    // The kept error is used up by the first call, so a second one must not show it again.
    fPresenter->FormShown();
    EXPECT_EQ(fView.errorBoxes.size(), 1u);

    // What the user does after the box is kept, and the box does not come back.
    Type(L"nuove fatture");
    // Closing writes the file anew with a readable number in place of the "A", so the next start
    // loads it without an error.
    Stop();
    fView = TFakeView();
    Start();
    EXPECT_TRUE(fView.errorBoxes.empty());
    EXPECT_EQ(fView.input, L"nuove fatture");
}

TEST_F(FormPresenterTest, Keys_CtrlZInATextBoxIsItsOwnUndoElsewhereTheCommand)
{
    struct Case
    {
        const char* what;
        TShortcut key;
        TControl focus;
        bool handled;
        std::vector<std::wstring> log;
    };
    const std::vector<std::wstring> undoNothing{L"Nessuna esecuzione da annullare."};
    const std::vector<std::wstring> askName{L"Indicare un nome file o un gruppo di files o una cartella."};
    // Not handled means that the key stays with the control. Only Ctrl+Z in the input or the log
    // pane is left alone this way, because text boxes have an undo of their own; F6 and F7 act
    // from there too. The input is empty and no run is recorded, so each command answers with a
    // single line that shows it was started.
    const std::vector<Case> cases{
        {"Ctrl+Z in the input", TShortcut::kCtrlZ, TControl::kEdtFileName, false, {}},
        {"Ctrl+Z in the log pane", TShortcut::kCtrlZ, TControl::kMemoLog, false, {}},
        {"Ctrl+Z on a check box", TShortcut::kCtrlZ, TControl::kCbModifica01, true, undoNothing},
        {"Ctrl+Z on a button", TShortcut::kCtrlZ, TControl::kOther, true, undoNothing},
        {"F7 in the input", TShortcut::kF7, TControl::kEdtFileName, true, askName},
        {"F6 in the log pane", TShortcut::kF6, TControl::kMemoLog, true, askName},
    };
    TFormPresenter& form = Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fView.log.clear();
        fView.focus = c.focus;
        EXPECT_EQ(form.ShortcutPressed(c.key), c.handled);
        EXPECT_EQ(fView.log, c.log);
    }
    // F10 comes last and outside the table, as it closes the window; it works from the input like
    // the other function keys.
    fView.focus = TControl::kEdtFileName;
    EXPECT_TRUE(form.ShortcutPressed(TShortcut::kF10));
    EXPECT_TRUE(fView.closed);
}

TEST_F(FormPresenterTest, StartupPath_FillsTheInputOverTheRestoredOne)
{
    WriteFile(L"Rivanome.ini", "[FormRivanome]\r\nedtFileName_Text=ripristinato\r\n");
    const std::wstring folder = MakeDir(L"in");
    struct Case
    {
        const char* what;
        std::vector<std::wstring> args;
        bool afterShow;
        std::wstring input;
        bool subFolderBox;
    };
    // One path goes in as it is, while two are each put in quotes so that they can be told apart
    // again. In that row the folder alone is enough to show the subfolder box.
    const std::vector<Case> cases{
        {"no argument", {}, false, L"ripristinato", false},
        {"a folder", {folder}, false, folder, true},
        {"a file and a folder: both, quoted",
         {folder + L"a.xml", folder},
         false,
         L"\"" + folder + L"a.xml\" \"" + folder + L"\"",
         true},
        {"a mask", {folder + L"*.p7m"}, false, folder + L"*.p7m", true},
        {"a file handed over after the show", {folder + L"a.xml"}, true, folder + L"a.xml", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fView = TFakeView();
        fPresenter = std::make_unique<TFormPresenter>(fView, PathOf(L"Rivanome.ini"));
        fView.presenter = fPresenter.get();
        // Arguments may come before or after the show and must win over the restored text either
        // way. Start() cannot be used here because it shows the window at once.
        if (!c.afterShow)
            fPresenter->SetStartupArguments(c.args);
        fPresenter->FormShow();
        if (c.afterShow)
            fPresenter->SetStartupArguments(c.args);
        fPresenter->ApplicationEventsIdle();
        EXPECT_EQ(fView.input, c.input);
        EXPECT_EQ(fView.subFolderBoxVisible, c.subFolderBox) << "the idle rules see the new input";
        fPresenter.reset(); // no close: the file keeps the restored input for the next case
    }
}

// Explorer starts its verb once per selected item; the starts hand their paths to one window: together they
// are one selection, named in the input and the log, and one run takes them all.
TEST_F(FormPresenterTest, ReceivePaths_ASelectionArrivingTogetherIsOneRun)
{
    WriteFile(L"in/a.xml", Invoice("1"));
    WriteFile(L"altrove/b.xml", Invoice("2"));
    const std::wstring a = test::NativePath(PathOf(L"in/a.xml"));
    const std::wstring b = test::NativePath(PathOf(L"altrove/b.xml"));
    WriteFile(L"in/c.xml", Invoice("3"));
    TFormPresenter& form = Start();
    // The tests pass the times in, so nothing has to wait. The first one lies an hour away from
    // the clock's zero point.
    const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    form.ReceivePaths({a}, t0);
    EXPECT_EQ(fView.input, a);
    EXPECT_TRUE(fView.log.empty());
    // Arriving 1.5 seconds later, these paths join the ones before them, and "a", which is already
    // there, is not taken twice. The input now quotes both, and the log lists what one run will
    // take.
    form.ReceivePaths({b, a}, t0 + std::chrono::milliseconds(1500));
    EXPECT_EQ(fView.input, L"\"" + a + L"\" \"" + b + L"\"");
    EXPECT_EQ(fView.log,
              (std::vector<std::wstring>{L"Ricevuti 2 file o cartelle: Esegui li rinomina in una sola esecuzione.",
                                         L"  \"" + a + L"\"", L"  \"" + b + L"\""}));
    fPresenter->ApplicationEventsIdle();
    EXPECT_FALSE(fView.subFolderBoxVisible) << "two files, no folder";

    form.actEseguiExecute();
    EXPECT_EQ(fView.log, (std::vector<std::wstring>{L"1) \"a.xml\"  ->  \"TD01 2019-08-22  1  01234567890 ACME.xml\"",
                                                    L"2) \"b.xml\"  ->  \"TD01 2019-08-22  2  01234567890 ACME.xml\"",
                                                    L"Modificati 2 files."}));
    // c.xml lies beside a.xml but was not selected. It keeps its name, so the run takes the listed
    // files and not their folders.
    EXPECT_EQ(ListNames(L"in"), L"TD01 2019-08-22  1  01234567890 ACME.xml|c.xml");

    // Later, another selection: it replaces the last one.
    form.ReceivePaths({PathOf(L"in")}, t0 + std::chrono::seconds(30));
    EXPECT_EQ(fView.input, PathOf(L"in"));
    fPresenter->ApplicationEventsIdle();
    EXPECT_TRUE(fView.subFolderBoxVisible);
}

TEST_F(FormPresenterTest, SettingsFilePath_BesideTheProgramElseInTheUsersFolder)
{
    const std::wstring exeDir = MakeDir(L"programma") + os::PathDelimiter();
    const std::wstring userDir = PathOf(L"utente") + os::PathDelimiter() + L"Rivanome";
    const std::wstring inUserDir = userDir + os::PathDelimiter() + L"Rivanome.ini";
    struct Case
    {
        const char* what;
        std::wstring exeDir;
        std::wstring sharedDir;
        std::wstring userDir;
        std::wstring expected;
    };
    // The program's folder is used only if it can be written and is not the shared one; the third
    // row gives the same writable folder for both, and the user's folder wins. With no user folder
    // either, the path beside the program comes back although that folder does not exist.
    std::vector<Case> cases{
        {"writable program folder", exeDir, L"", userDir, exeDir + L"Rivanome.ini"},
        {"missing program folder", PathOf(L"manca") + os::PathDelimiter(), L"", userDir, inUserDir},
        {"the package's shared folder", exeDir, exeDir, userDir, inUserDir},
        {"no user folder either", PathOf(L"manca") + os::PathDelimiter(), L"", L"",
         PathOf(test::NativePath(L"manca/Rivanome.ini"))},
    };
    // Only where "/" is the delimiter. Access rights do not bind root, but /proc takes no new
    // files from anyone, so the write test fails for every user.
    if (os::PathDelimiter() == L'/')
        cases.push_back({"a folder even root cannot write", L"/proc/", L"", userDir, inUserDir});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SettingsFilePath(c.exeDir, c.userDir, c.sharedDir), c.expected);
    }
    EXPECT_TRUE(os::DirExists(userDir)) << "the user's folder is created";
    EXPECT_EQ(ListNames(L"programma"), L"") << "the probe leaves nothing behind";
}

TEST_F(FormPresenterTest, SettingsThatCannotBeWritten_AreTraced)
{
    WriteFile(L"Rivanome.ini", "[FormRivanome]\r\n");
    Start();
    // The folder goes away while the window is open.
    std::error_code ec;
    // With the folder gone, the settings file cannot be written at closing. The error code keeps
    // remove_all from throwing.
    std::filesystem::remove_all(test::FsPath(Dir()), ec);
    Stop();
    const std::wstring traced = L"Impostazioni non salvate in " + PathOf(L"Rivanome.ini") + L": ";
    // Exactly one line also shows that starting the window traced nothing.
    ASSERT_EQ(fTraces.Lines.size(), 1u);
    EXPECT_TRUE(fTraces.Lines[0].starts_with(traced)) << os::WideToUtf8(fTraces.Lines[0]);
}

TEST_F(FormPresenterTest, Progress_ShownAtRepaintsDuringARunAndHiddenAfter)
{
    WriteFile(L"in/a.xml", Invoice("1"));
    WriteFile(L"in/b.xml", Invoice("2"));
    WriteFile(L"in/c.txt", "nessuna fattura");
    TFormPresenter& form = Start();
    Type(PathOf(L"in"));
    std::vector<std::wstring> seenByPresenter;
    // Reads the numbers from the presenter at each pass, to compare them with what the window was
    // told to draw.
    fView.onEvents = [&] {
        seenByPresenter.push_back(std::to_wstring(form.ProgressDone()) + L"/" + std::to_wstring(form.ProgressTotal()));
    };
    form.actEseguiExecute();
    // The first pass comes before the files are counted and draws nothing, so the window has one
    // update less than there are passes. The number counts finished files and is 2 while the third
    // is handled; the bar is then hidden without ever showing 3/3.
    EXPECT_EQ(fView.progress, (std::vector<std::wstring>{L"0/3", L"1/3", L"2/3", L"-"}));
    EXPECT_EQ(seenByPresenter, (std::vector<std::wstring>{L"0/0", L"0/3", L"1/3", L"2/3"}));
    EXPECT_EQ(fView.log.size(), 4u) << "three file lines and the summary, nothing more";

    // A run that lists nothing never shows the bar.
    fView.progress.clear();
    Type(L"");
    form.actAnteprimaExecute();
    EXPECT_TRUE(fView.progress.empty());
}

TEST_F(FormPresenterTest, CommandsShareOneBracket_AnErrorInsideLeavesTheWindowUsable)
{
    WriteFile(L"in/a.xml", Invoice("1"));
    TFormPresenter& form = Start();
    Type(PathOf(L"in"));
    form.actEseguiExecute(); // a run to undo
    fView.answerYes = true;
    for (const TCommand command : {TCommand::kEsegui, TCommand::kAnteprima, TCommand::kAnnulla}) {
        SCOPED_TRACE(static_cast<int>(command));
        fView.errorBoxes.clear();
        // The hook removes itself before it throws, so that each command fails once, at its first
        // pass, and is not hit again while it cleans up.
        fView.onEvents = [&] {
            fView.onEvents = nullptr;
            throw std::runtime_error("Finestra non disponibile");
        };
        form.ExecuteCommand(command);
        // All three commands end the same way: box shown, run over, window usable. The undo gets
        // as far as its first pass only because the run above left something to take back and the
        // answer is Yes.
        EXPECT_EQ(fView.errorBoxes, std::vector<std::wstring>{L"Rivanome by Lumetra|Finestra non disponibile."});
        EXPECT_FALSE(form.Running());
        EXPECT_TRUE(fView.closeEnabled);
    }
    form.ExecuteCommand(TCommand::kChiudi);
    EXPECT_TRUE(fView.closed);
}

TEST_F(FormPresenterTest, LinkLabel_HandsTheAddressToTheShell)
{
    Start().lblSitoWebClick();
    ASSERT_EQ(fView.opened.size(), 1u);
    EXPECT_EQ(fView.opened[0], TFormPresenter::WebSite());
    EXPECT_TRUE(fView.opened[0].starts_with(L"http"));
}

} // namespace
} // namespace rivanome::form
