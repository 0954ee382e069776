/*
 * Checks how a form's placement and control values are written to an ini file at close and
 * restored at the next start. TFakeForm plays both the window and its controls and records what
 * the store does to them. RunProgram goes through one program run against the file in the
 * temporary folder, so a second run with a new form sees only what the file kept. Many tests write
 * the file by hand first, then check the form, the bytes saved, or both. Damaged files, refused
 * values and files that must not be overwritten are covered as well as the normal round trip.
 */
#include "VyxFunct/FormStorage.h"
#include "VyxFunct/TextFile.h"
#include "os/System.h"
#include "os/Text.h"
#include "support/TempDirTest.h"
#include "support/TraceCapture.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rivanome::vyx
{
namespace
{

using test::ReadBytes;
using test::TempDirTest;

struct TRect
{
    int left, top, right, bottom;
};

// A window as the store sees it, both sides: one 1920x1080 monitor at 96 dpi unless a test says otherwise.
class TFakeForm : public TStoredWindow, public TStoredForm
{
public:
    // In order: flags, the minimized position, the maximized position, then left, top, right and
    // bottom of the normal rectangle. The -1 pairs are saved as they stand, and the rectangle is
    // 629 by 397.
    TWindowPlacement placement{0, -1, -1, -1, -1, 0, 0, 629, 397};
    // Stays empty until the store applies a placement, which tells "nothing restored" from
    // "restored to the values it had".
    std::optional<TWindowPlacement> applied;
    bool centreSwitchedOff = false;
    int maximizedResets = 0;
    int ppi = 96;
    int desktopWidth = 1920;
    int desktopHeight = 1080;
    // Set apart from the desktop size, so a test that changes the width to 3840 has to add the
    // second monitor itself.
    std::vector<TRect> monitors{{0, 0, 1920, 1080}};
    std::vector<std::wstring> errors;
    // The transparent comparison lets find take a wstring_view without building a string for each
    // lookup.
    std::map<std::wstring, std::wstring, std::less<>> texts{{L"edtFileName", L""}};
    std::map<std::wstring, bool, std::less<>> checks{
        {L"cbCercaSottoCartelle", false}, {L"cbModifica01", false}, {L"cbModifica02", false}};

    TWindowPlacement Placement() override { return placement; }
    void ApplyPlacement(const TWindowPlacement& p) override
    {
        applied = p;
        // Also becomes the current placement, so a save later in the same run writes what was
        // restored.
        placement = p;
    }
    void DisableDesignedPlacement() override { centreSwitchedOff = true; }
    void ResetMaximizedPosition() override { ++maximizedResets; }
    int PixelsPerInch() override { return ppi; }
    int DesktopWidth() override { return desktopWidth; }
    int DesktopHeight() override { return desktopHeight; }
    bool PointOnMonitor(int x, int y) override
    {
        for (const TRect& m : monitors) {
            // Left and top belong to the monitor, right and bottom do not: on a 1920 wide screen x
            // = 1919 is inside and x = 1920 is outside.
            if (x >= m.left && x < m.right && y >= m.top && y < m.bottom)
                return true;
        }
        return false;
    }
    void ShowError(std::wstring_view text) override { errors.emplace_back(text); }
    bool HasControl(std::wstring_view name) override
    {
        // The four control methods below use the result of find unchecked, so they may be called
        // only for names that this method confirms.
        return texts.find(name) != texts.end() || checks.find(name) != checks.end();
    }
    std::wstring ControlText(std::wstring_view name) override { return texts.find(name)->second; }
    void SetControlText(std::wstring_view name, std::wstring_view text) override { texts.find(name)->second = text; }
    bool ControlChecked(std::wstring_view name) override { return checks.find(name)->second; }
    void SetControlChecked(std::wstring_view name, bool checked) override { checks.find(name)->second = checked; }
};

// The order here is the order in which new keys are written. The kind gives the suffix of the key,
// as in edtFileName_Text and cbModifica01_Checked.
const std::vector<TStoredProperty> kProperties{{L"edtFileName", TPropertyKind::kText},
                                               {L"cbCercaSottoCartelle", TPropertyKind::kChecked},
                                               {L"cbModifica01", TPropertyKind::kChecked},
                                               {L"cbModifica02", TPropertyKind::kChecked}};

class FormStorageTest : public TempDirTest
{
protected:
    std::wstring IniPath() const { return PathOf(L"Rivanome.ini"); }

    // One program start: read, first show, then (when user is given) the user's changes and a close.
    void RunProgram(TFakeForm& form, const std::function<void(TFakeForm&)>& user = {})
    {
        // Created before the store that refers to it, and so destroyed after it. Both end with
        // this call, and what a later run restores can have come only from the file.
        TAppIniFileStorage storage(IniPath());
        TFormStorage store(storage, form, form, L"FormRivanome", kProperties);
        store.FormShow();
        if (user)
            user(form);
        // Saves the settings; FormDestroy then finds them saved and does not save again.
        store.FormCloseQuery();
        store.FormDestroy();
    }
};

TEST_F(FormStorageTest, NewFile_WrittenWithEveryKeyInOrder)
{
    TFakeForm form;
    RunProgram(form, [](TFakeForm& f) {
        f.placement = {0, -1, -1, -1, -1, 100, 50, 729, 447};
        f.texts[L"edtFileName"] = L"  /in/fatture*.xml ";
        f.checks[L"cbModifica01"] = true;
    });
    // Placement keys are written twice, first with the desktop size in the name and then plain;
    // the plain one serves when the desktop has another size at the next start. The blanks around
    // the file name are gone.
    EXPECT_EQ(ReadBytes(IniPath()), "[FormRivanome]\r\n"
                                    "FormVersion=0\r\n"
                                    "Flags=0\r\n"
                                    "PixelsPerInch=96\r\n"
                                    "MinMaxPos(1920x1080)=-1,-1,-1,-1\r\n"
                                    "MinMaxPos=-1,-1,-1,-1\r\n"
                                    "NormPos(1920x1080)=100,50,729,447\r\n"
                                    "NormPos=100,50,729,447\r\n"
                                    "edtFileName_Text=/in/fatture*.xml\r\n"
                                    "cbCercaSottoCartelle_Checked=FALSE\r\n"
                                    "cbModifica01_Checked=TRUE\r\n"
                                    "cbModifica02_Checked=FALSE\r\n"
                                    "\r\n");
    EXPECT_TRUE(form.errors.empty());
    EXPECT_FALSE(form.applied) << "nothing to restore from a missing file";
}

TEST_F(FormStorageTest, NewFile_InTheSystemsEncodingAndReadBackWhole)
{
    struct Case
    {
        std::wstring input;
        std::string ansiSystemBytes; // how it is stored where the system reads ANSI (Windows)
    };
    // The accented letter has a single byte, E0, in the ANSI code page, so that file stays ANSI.
    // The check mark has none there, and the file has to begin with the UTF-8 mark instead.
    const Case cases[] = {
        {L"C:\\Societ\u00E0", "edtFileName_Text=C:\\Societ\xE0\r\n"},
        {L"C:\\Societ\u00E0 \u2713", "\xEF\xBB\xBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(os::WideToUtf8(c.input));
        std::error_code ec;
        // Without this the second case would start from the file of the first and no longer test
        // how a new file is encoded.
        std::filesystem::remove(test::FsPath(IniPath()), ec);
        TFakeForm form;
        RunProgram(form, [&c](TFakeForm& f) { f.texts[L"edtFileName"] = c.input; });
        const std::string bytes = ReadBytes(IniPath());
        if (os::HasProfileFunctions()) {
            EXPECT_NE(bytes.find(c.ansiSystemBytes), std::string::npos);
        } else {
            EXPECT_EQ(bytes.substr(0, 3), "[Fo") << "UTF-8 without a mark";
            EXPECT_NE(bytes.find("edtFileName_Text=" + os::WideToUtf8(c.input) + "\r\n"), std::string::npos);
        }
        TFakeForm next;
        RunProgram(next);
        EXPECT_EQ(next.texts[L"edtFileName"], c.input);
    }
}

TEST_F(FormStorageTest, Utf8BomFile_KeepsBomOrderAndOtherSections)
{
    WriteFile(L"Rivanome.ini", "\xEF\xBB\xBF[Altro]\r\nChiave=è\r\n\r\n"
                               "[FormRivanome]\r\nFormVersion=0\r\nedtFileName_Text=/vecchio\r\n\r\n");
    TFakeForm form;
    RunProgram(form, [](TFakeForm& f) { f.texts[L"edtFileName"] = L"/fatture/è"; });
    // Keys that were there keep their place and take the new value; the missing ones follow at the
    // end of their section. The section before it comes through unchanged, as does the mark at the
    // start.
    EXPECT_EQ(ReadBytes(IniPath()), "\xEF\xBB\xBF[Altro]\r\nChiave=è\r\n\r\n"
                                    "[FormRivanome]\r\nFormVersion=0\r\nedtFileName_Text=/fatture/è\r\n"
                                    "Flags=0\r\nPixelsPerInch=96\r\n"
                                    "MinMaxPos(1920x1080)=-1,-1,-1,-1\r\nMinMaxPos=-1,-1,-1,-1\r\n"
                                    "NormPos(1920x1080)=0,0,629,397\r\nNormPos=0,0,629,397\r\n"
                                    "cbCercaSottoCartelle_Checked=FALSE\r\ncbModifica01_Checked=FALSE\r\n"
                                    "cbModifica02_Checked=FALSE\r\n\r\n");
}

// NOLINTNEXTLINE(readability-function-size): one table of cases with the screens they run on.
TEST_F(FormStorageTest, Restore_PlacementAcceptedOnlyWhenItFits)
{
    struct Case
    {
        const char* what;
        std::string ini;
        int ppi;
        int desktopWidth;
        std::vector<TRect> monitors;
        std::optional<TRect> expected; // the normal rectangle applied, or none (centred)
    };
    // A rectangle is applied when the stored resolution, if there is one, equals the screen's,
    // right and bottom exceed left and top, and the top-left and bottom-right corners each lie on
    // some monitor. So 1500,20,2100,420 fails on one screen, where x = 2100 is outside, but passes
    // on two. For missing words the current width and height serve as right and bottom: with
    // "10,,x" the right edge becomes 629, not 639.
    const std::vector<Case> cases{
        {"same desktop and resolution",
         "NormPos(1920x1080)=10,20,610,420\r\nNormPos=1,1,2,2",
         96,
         1920,
         {{0, 0, 1920, 1080}},
         TRect{10, 20, 610, 420}},
        {"new desktop size falls back to the plain key",
         "NormPos(1920x1080)=10,20,610,420\r\nNormPos=5,6,505,406",
         96,
         3840,
         {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}},
         TRect{5, 6, 505, 406}},
        {"other resolution",
         "PixelsPerInch=120\r\nNormPos=10,20,610,420",
         96,
         1920,
         {{0, 0, 1920, 1080}},
         std::nullopt},
        {"stored resolution equal to the screen's",
         "PixelsPerInch=120\r\nNormPos=10,20,610,420",
         120,
         1920,
         {{0, 0, 1920, 1080}},
         TRect{10, 20, 610, 420}},
        {"right not greater than left", "NormPos=600,20,600,420", 96, 1920, {{0, 0, 1920, 1080}}, std::nullopt},
        {"bottom-right corner on no monitor", "NormPos=1500,20,2100,420", 96, 1920, {{0, 0, 1920, 1080}}, std::nullopt},
        {"corners on two different monitors",
         "NormPos=1500,20,2100,420",
         96,
         3840,
         {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}},
         TRect{1500, 20, 2100, 420}},
        {"monitor removed", "NormPos=-1000,20,-400,420", 96, 1920, {{0, 0, 1920, 1080}}, std::nullopt},
        {"only MinMaxPos found keeps the current rectangle",
         "MinMaxPos=1,2,3,4",
         96,
         1920,
         {{0, 0, 1920, 1080}},
         TRect{0, 0, 629, 397}},
        {"missing words fall back on the current left, top, width, height",
         "NormPos=10,,x",
         96,
         1920,
         {{0, 0, 1920, 1080}},
         TRect{10, 0, 629, 397}},
        {"blank and comma both separate words",
         "NormPos= 10 20,610 ,420",
         96,
         1920,
         {{0, 0, 1920, 1080}},
         TRect{10, 20, 610, 420}},
        {"no placement keys", "edtFileName_Text=x", 96, 1920, {{0, 0, 1920, 1080}}, std::nullopt},
        {"words near the integer limits",
         "NormPos=10,20,2147483647,2147483647",
         96,
         1920,
         {{0, 0, 1920, 1080}},
         std::nullopt},
        {"bottom at the lowest integer", "NormPos=0,0,100,-2147483648", 96, 1920, {{0, 0, 1920, 1080}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(L"Rivanome.ini", "[FormRivanome]\r\n" + c.ini + "\r\n");
        TFakeForm form;
        form.ppi = c.ppi;
        form.desktopWidth = c.desktopWidth;
        form.monitors = c.monitors;
        {
            // The store is only shown and not closed, so the placement checked below comes from
            // the restore alone.
            TAppIniFileStorage storage(IniPath());
            TFormStorage store(storage, form, form, L"FormRivanome", kProperties);
            store.FormShow();
            // Holds for each case, also where the rectangle is refused: the settings were read,
            // and the window merely stays centred.
            EXPECT_TRUE(store.Restored());
        }
        EXPECT_EQ(form.maximizedResets, 1);
        EXPECT_EQ(form.applied.has_value(), c.expected.has_value());
        // The designed centring must be switched off exactly when a rectangle is applied;
        // otherwise it would move the restored window, or leave a refused one without a position.
        EXPECT_EQ(form.centreSwitchedOff, c.expected.has_value());
        if (form.applied && c.expected) {
            EXPECT_EQ(form.applied->left, c.expected->left);
            EXPECT_EQ(form.applied->top, c.expected->top);
            EXPECT_EQ(form.applied->right, c.expected->right);
            EXPECT_EQ(form.applied->bottom, c.expected->bottom);
        }
        EXPECT_TRUE(form.errors.empty());
    }
}

TEST_F(FormStorageTest, Restore_MinMaxPosWordsAndFlags)
{
    // The form starts with -1 in these four places, so the zeros expected below cannot be values
    // left over from it. Unlike in NormPos, a bad or missing word does not fall back on the
    // current placement.
    WriteFile(L"Rivanome.ini", "[FormRivanome]\r\nFlags=2\r\nMinMaxPos=-32000,x,7\r\nNormPos=10,20,610,420\r\n");
    TFakeForm form;
    RunProgram(form);
    ASSERT_TRUE(form.applied);
    EXPECT_EQ(form.applied->flags, 2);
    EXPECT_EQ(form.applied->minX, -32000);
    EXPECT_EQ(form.applied->minY, 0) << "an unreadable word counts as 0";
    EXPECT_EQ(form.applied->maxX, 7);
    EXPECT_EQ(form.applied->maxY, 0) << "a missing word counts as 0";
}

TEST_F(FormStorageTest, Restore_CheckStatesByTheBooleanRule)
{
    struct Case
    {
        const char* stored;
        bool initial;
        bool expected;
    };
    // Words count whatever their case, any other integer than 0 is true, and an empty value is
    // false. Text that is neither, like "forse" or "1x", leaves the box as it was. The recognised
    // values start from the opposite state, so a value that was ignored would fail the check.
    constexpr Case cases[]{
        {"TRUE", false, true},  {"yes", false, true},    {"Y", false, true},   {"1", false, true}, {"-5", false, true},
        {"false", true, false}, {"no", true, false},     {"N", true, false},   {"0", true, false}, {"", true, false},
        {"forse", true, true},  {"forse", false, false}, {"1x", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        WriteFile(L"Rivanome.ini", std::string("[FormRivanome]\r\ncbModifica02_Checked=") + c.stored + "\r\n");
        TFakeForm form;
        form.checks[L"cbModifica02"] = c.initial;
        TAppIniFileStorage storage(IniPath());
        TFormStorage store(storage, form, form, L"FormRivanome", kProperties);
        store.FormShow();
        EXPECT_EQ(form.checks[L"cbModifica02"], c.expected);
    }
}

TEST_F(FormStorageTest, Restore_PropertiesThroughTheControls)
{
    // Section and text key are in another case than the names the store asks for, and the value
    // has blanks on both sides.
    WriteFile(L"Rivanome.ini", "[formrivanome]\r\nEDTFILENAME_TEXT=  /fatture/a.xml  \r\n"
                               "cbCercaSottoCartelle_Checked=TRUE\r\n");
    TFakeForm form;
    form.checks[L"cbModifica01"] = true;
    RunProgram(form);
    EXPECT_EQ(form.texts[L"edtFileName"], L"/fatture/a.xml") << "names ignore case, values lose their blanks";
    EXPECT_TRUE(form.checks[L"cbCercaSottoCartelle"]);
    EXPECT_TRUE(form.checks[L"cbModifica01"]) << "a missing key leaves the control alone";
}

TEST_F(FormStorageTest, LongInputText_ComesBackWhole)
{
    // 9 + 5000 + 4 = 5013 characters, so a read through a small buffer of fixed size would cut the
    // text short.
    const std::wstring longText = L"/fatture/" + std::wstring(5000, L'x') + L".xml";
    TFakeForm first;
    RunProgram(first, [&longText](TFakeForm& f) { f.texts[L"edtFileName"] = longText; });
    TFakeForm second;
    RunProgram(second);
    EXPECT_EQ(second.texts[L"edtFileName"], longText);
}

TEST_F(FormStorageTest, NotAnInteger_ErrorBoxOnceThenACompleteSetIsKept)
{
    // Each of the three integer keys is spoilt in turn, with valid values after it that must not
    // be restored either.
    for (const char* key : {"FormVersion", "Flags", "PixelsPerInch"}) {
        SCOPED_TRACE(key);
        WriteFile(L"Rivanome.ini", std::string("[FormRivanome]\r\n") + key +
                                       "=abc\r\nNormPos=10,20,610,420\r\ncbModifica02_Checked=TRUE\r\n\r\n");
        TFakeForm first;
        RunProgram(first, [](TFakeForm& f) {
            // The size stays 629 by 397, moved to 30,40: 30 + 629 = 659 and 40 + 397 = 437.
            f.placement = {0, -1, -1, -1, -1, 30, 40, 659, 437};
            f.checks[L"cbModifica01"] = true;
        });
        // Comparing the whole list also proves that the box came up once and not again at the
        // close.
        EXPECT_EQ(first.errors, std::vector<std::wstring>{L"''abc'' is not a valid integer value"});
        EXPECT_FALSE(first.applied) << "nothing restored";
        EXPECT_FALSE(first.checks[L"cbModifica02"]);
        const std::string saved = ReadBytes(IniPath());
        // The save has to replace the bad value too, or the same box would return at every start.
        EXPECT_EQ(saved.find("abc"), std::string::npos) << saved;

        // The next start reads what the user left: no box.
        TFakeForm second;
        RunProgram(second);
        EXPECT_TRUE(second.errors.empty());
        ASSERT_TRUE(second.applied);
        EXPECT_EQ(second.applied->left, 30);
        EXPECT_EQ(second.applied->bottom, 437);
        EXPECT_TRUE(second.checks[L"cbModifica01"]);
        // The stored TRUE was not restored in the first run, so the unticked box was what that run
        // saved over it.
        EXPECT_FALSE(second.checks[L"cbModifica02"]);
    }
}

TEST_F(FormStorageTest, NegativeVersion_NothingRestoredEverythingSaved)
{
    WriteFile(L"Rivanome.ini", "[FormRivanome]\r\nFormVersion=-1\r\nNormPos=10,20,610,420\r\n"
                               "cbModifica02_Checked=TRUE\r\n");
    // The version is a valid integer, but a negative one makes the store skip the restore; the
    // save then writes version 0 and the form's own values over what was stored.
    TFakeForm form;
    RunProgram(form);
    EXPECT_FALSE(form.applied);
    EXPECT_FALSE(form.checks[L"cbModifica02"]);
    EXPECT_EQ(form.maximizedResets, 1) << "the restore still ends by resetting the maximized position";
    const std::string saved = ReadBytes(IniPath());
    EXPECT_NE(saved.find("FormVersion=0\r\n"), std::string::npos);
    EXPECT_NE(saved.find("NormPos=0,0,629,397\r\n"), std::string::npos);
    EXPECT_NE(saved.find("cbModifica02_Checked=FALSE\r\n"), std::string::npos);
}

TEST_F(FormStorageTest, ReadOnlyFile_RestoredButNeverWritten)
{
    const std::string original = "[FormRivanome]\r\nedtFileName_Text=/fatture\r\n";
    WriteFile(L"Rivanome.ini", original);
    SetReadOnly(IniPath(), true);
    TFakeForm form;
    std::wstring restored;
    RunProgram(form, [&restored](TFakeForm& f) {
        // Taken inside the run, between restore and close, because the next line replaces the text
        // with one that must not reach the file.
        restored = f.texts[L"edtFileName"];
        f.texts[L"edtFileName"] = L"/altro";
    });
    SetReadOnly(IniPath(), false);
    EXPECT_EQ(restored, L"/fatture");
    EXPECT_EQ(ReadBytes(IniPath()), original);
}

TEST_F(FormStorageTest, Save_EverySectionEndsWithAnEmptyLine)
{
    struct Case
    {
        const char* what;
        std::string before;
        std::string expectedEnd;
    };
    // The store has to add what is missing at the end: a line end after the last line, then the
    // empty line. In the last case new keys go into the middle of the file, and the untouched
    // section after them is completed as well.
    const std::vector<Case> cases{
        {"no line end after the last line", "[FormRivanome]\r\nFormVersion=0", "_Checked=FALSE\r\n\r\n"},
        {"one line and no line end at all", "[FormRivanome]", "_Checked=FALSE\r\n\r\n"},
        {"LF line ends become CR LF", "[FormRivanome]\nFormVersion=0", "_Checked=FALSE\r\n\r\n"},
        {"other section last, without a line end", "[FormRivanome]\r\nFormVersion=0\r\n\r\n[Altro]\r\nk=v",
         "[Altro]\r\nk=v\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(L"Rivanome.ini", c.before);
        TFakeForm form;
        RunProgram(form);
        const std::string saved = ReadBytes(IniPath());
        EXPECT_TRUE(saved.ends_with(c.expectedEnd)) << saved;
    }
}

TEST_F(FormStorageTest, Save_CrLfAndAnEmptyLineAfterEverySectionWhateverTheFileHad)
{
    // Mixes LF and CR LF, sections without an empty line between them, one with two, and a last
    // header without a line end. [Altro] gains one empty line, while [Terza] keeps its two.
    WriteFile(L"Rivanome.ini", "[Altro]\nk=v\n[FormRivanome]\nFormVersion=0\n[Terza]\r\nx=1\n\n\n[Quarta]");
    TFakeForm form;
    RunProgram(form);
    EXPECT_EQ(ReadBytes(IniPath()), "[Altro]\r\nk=v\r\n\r\n"
                                    "[FormRivanome]\r\nFormVersion=0\r\nFlags=0\r\nPixelsPerInch=96\r\n"
                                    "MinMaxPos(1920x1080)=-1,-1,-1,-1\r\nMinMaxPos=-1,-1,-1,-1\r\n"
                                    "NormPos(1920x1080)=0,0,629,397\r\nNormPos=0,0,629,397\r\n"
                                    "edtFileName_Text=\r\ncbCercaSottoCartelle_Checked=FALSE\r\n"
                                    "cbModifica01_Checked=FALSE\r\ncbModifica02_Checked=FALSE\r\n\r\n"
                                    "[Terza]\r\nx=1\r\n\r\n\r\n"
                                    "[Quarta]\r\n\r\n")
        << "more empty lines than one are the user's and stay";
}

TEST_F(FormStorageTest, InputText_QuotesAreTheUsersOnlyBlanksGo)
{
    struct Case
    {
        const char* what;
        const char* stored;
        const wchar_t* restored;
    };
    // The Windows profile functions drop a pair of quotes around a value, so these cases make sure
    // that the store returns them. A lone quote must not be taken for half of a pair.
    constexpr Case cases[]{
        {"double quotes stay", "  \"C:\\Fatture\\\"  ", L"\"C:\\Fatture\\\""},
        {"single quotes stay", "'/fatture'", L"'/fatture'"},
        {"one quote stays", "\"/fatture", L"\"/fatture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(L"Rivanome.ini", std::string("[FormRivanome]\r\nedtFileName_Text=") + c.stored + "\r\n");
        TFakeForm form;
        RunProgram(form);
        EXPECT_EQ(form.texts[L"edtFileName"], c.restored);
    }

    // The program's own round trip: a text with quotes at both ends comes back the same, stored as it is.
    std::error_code ec;
    // Removes the last case's file, so that the round trip starts from a new one written by the
    // program itself.
    std::filesystem::remove(test::FsPath(IniPath()), ec);
    const std::wstring quoted = L"\"/fatture/con spazio\"";
    TFakeForm first;
    RunProgram(first, [&quoted](TFakeForm& f) { f.texts[L"edtFileName"] = quoted; });
    // The line ends on both sides make this a match of the whole line: no second pair of quotes
    // has been added around the value.
    EXPECT_NE(ReadBytes(IniPath()).find("\r\nedtFileName_Text=\"/fatture/con spazio\"\r\n"), std::string::npos);
    TFakeForm second;
    RunProgram(second);
    EXPECT_EQ(second.texts[L"edtFileName"], quoted);
}

TEST_F(FormStorageTest, ControlTheWindowLacks_TracedAndNeverStored)
{
    test::TTraceCapture trace;
    TFakeForm form;
    {
        // The block ends the store and the storage before the file is read below.
        TAppIniFileStorage storage(IniPath());
        std::vector<TStoredProperty> properties = kProperties;
        properties.push_back({L"cbManca", TPropertyKind::kChecked});
        TFormStorage store(storage, form, form, L"FormRivanome", properties);
        store.FormShow();
        store.FormCloseQuery();
    }
    // One line in all, although both the restore and the save go through the list with the unknown
    // control in it.
    EXPECT_EQ(trace.Lines,
              std::vector<std::wstring>{L"FormStorage: la finestra non ha il controllo cbManca, non salvato"});
    EXPECT_EQ(ReadBytes(IniPath()).find("cbManca"), std::string::npos);
}

TEST_F(FormStorageTest, SecondSaveAtDestruction_OnlyWithoutAnEarlierSave)
{
    TFakeForm form;
    TAppIniFileStorage storage(IniPath());
    TFormStorage store(storage, form, form, L"FormRivanome", kProperties);
    store.FormShow();
    EXPECT_FALSE(store.Saved());
    form.texts[L"edtFileName"] = L"/uno";
    // Destroyed without a close query before it, so this call has to do the saving.
    store.FormDestroy();
    EXPECT_TRUE(store.Saved());
    // Read through the same storage, which already knows the value whether or not the file has
    // been written.
    EXPECT_EQ(storage.ReadString(L"FormRivanome\\edtFileName_Text", L""), L"/uno");
    form.texts[L"edtFileName"] = L"/due";
    store.FormDestroy();
    // The second call finds the settings saved and leaves them, so the later text /due is not
    // stored.
    EXPECT_EQ(storage.ReadString(L"FormRivanome\\edtFileName_Text", L""), L"/uno");
}

TEST_F(FormStorageTest, BadFiles_StartAndNeverReplaceWhatCouldNotBeRead)
{
    struct Case
    {
        const char* what;
        std::string bytes; // written as the file, unless folder
        bool folder;
        bool replaced; // read, so the settings are saved over it
    };
    // Strings with zero bytes inside are given their length, 9 and 7, as they would otherwise end
    // at the first zero. The rows with x or y as an integer expect no error box: keys outside the
    // section are not read, and of repeated keys the first one counts, here Flags=0. The large
    // file passes the limit by the 9 bytes of its first line.
    const std::vector<Case> cases{
        {"binary junk", std::string("\0\xff\x01[\x80]=\n\0", 9), false, true},
        {"no section", "FormVersion=x\r\nFlags=y\r\n", false, true},
        {"repeated section and keys", "[FormRivanome]\r\nFlags=0\r\nFlags=x\r\n[FormRivanome]\r\nFlags=y\r\n", false,
         true},
        {"line of 1 MB", "[FormRivanome]\r\nedtFileName_Text=" + std::string(1 << 20, 'x'), false, true},
        {"invalid UTF-8", "[FormRivanome]\r\nedtFileName_Text=\xC3\x28\xFF\r\n", false, true},
        {"odd byte count in UTF-16", std::string("\xFF\xFE[\0F\0]", 7), false, true},
        {"too large to read", "[Altro]\r\n" + std::string(kMaxTextFileBytes, ';'), false, false},
        {"a folder", "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        // Clears whatever the case before left, a file or a folder, so each starts from its own
        // content.
        std::filesystem::remove_all(test::FsPath(IniPath()), ec);
        if (c.folder) {
            MakeDir(L"Rivanome.ini");
        } else {
            WriteFile(L"Rivanome.ini", c.bytes);
        }
        const std::string before = c.folder ? std::string() : ReadBytes(IniPath());
        TFakeForm form;
        RunProgram(form);
        // Damage to the file as a whole stays silent; the box is for a value that was read but is
        // no integer.
        EXPECT_TRUE(form.errors.empty());
        if (c.folder) {
            EXPECT_TRUE(std::filesystem::is_directory(test::FsPath(IniPath())));
        } else if (c.replaced) {
            EXPECT_NE(ReadBytes(IniPath()), before) << "the settings were saved";
        } else {
            // Compared inside EXPECT_TRUE so that a failure does not print two copies of a very
            // large file.
            EXPECT_TRUE(ReadBytes(IniPath()) == before) << "what could not be read is never replaced";
        }
    }
}

TEST(FormStorageParse, Integers)
{
    struct Case
    {
        const wchar_t* text;
        bool ok;
        int value;
    };
    // Both $ and 0x mark a hexadecimal number, so $1F is 31, while a bare A is refused. The ends
    // of the 32-bit range are accepted and 2147483648, one past it, fails instead of wrapping
    // round.
    constexpr Case cases[]{{L"0", true, 0},
                           {L"-12", true, -12},
                           {L"+7", true, 7},
                           {L"$1F", true, 31},
                           {L"0x10", true, 16},
                           {L"2147483647", true, 2147483647},
                           {L"-2147483648", true, INT32_MIN},
                           {L"2147483648", false, 0},
                           {L"", false, 0},
                           {L"1 2", false, 0},
                           {L"A", false, 0},
                           {L"-", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(test::Utf8(c.text));
        int value = 0;
        EXPECT_EQ(ParseSettingsInteger(c.text, value), c.ok);
        // The output is checked only after a success; what a failed call leaves in it is not part
        // of the test.
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

} // namespace
} // namespace rivanome::vyx
