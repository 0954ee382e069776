#include "TempDirTest.h"
#include "TraceCapture.h"
#include "os/Os.h"
#include "renaming/RenameRun.h"

#include <functional>
#include <string>
#include <vector>

namespace rivanome
{
namespace
{

std::string Invoice(const std::string& numero)
{
    return "<CedentePrestatore><IdCodice>01234567890</IdCodice><Denominazione>ACME</Denominazione>"
           "</CedentePrestatore><CessionarioCommittente><IdCodice>09876543210</IdCodice>"
           "<Denominazione>BETA</Denominazione></CessionarioCommittente><DatiGeneraliDocumento>"
           "<TipoDocumento>TD01</TipoDocumento><Data>2019-08-22</Data><Numero>" +
           numero + "</Numero></DatiGeneraliDocumento>";
}

std::wstring Renamed(const std::wstring& numero, const std::wstring& party = L"01234567890 ACME")
{
    return L"TD01 2019-08-22  " + numero + L"  " + party + L".xml";
}

class TFakeUi final : public TRenameUi
{
public:
    std::wstring InputText() override { return Input; }
    bool SubFolders() override { return Sub; }
    bool Supplier() override { return SupplierOption; }
    void Log(std::wstring_view line) override { Lines.emplace_back(line); }
    void ClearLog() override
    {
        Lines.clear();
        Events.emplace_back(L"clear");
    }
    void SetCloseEnabled(bool enabled) override { Events.emplace_back(enabled ? L"close on" : L"close off"); }
    void FocusInput() override { Events.emplace_back(L"focus"); }
    void Yield() override
    {
        ++Yields;
        if (OnYield)
            OnYield(Yields);
    }
    bool StopRequested() override { return Stop; }

    std::wstring Input;
    bool Sub = false;
    bool SupplierOption = true;
    bool Stop = false;
    int Yields = 0;
    std::function<void(int)> OnYield;
    std::vector<std::wstring> Lines;
    std::vector<std::wstring> Events;
};

class RenameRunTest : public test::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // The finder lists names in ascending order ignoring case, depth first after the folder's own files.
        WriteFile(L"a.xml", Invoice("1"));
        WriteFile(L"b.txt", "nessuna fattura");
        WriteFile(L"sub/c.xml", Invoice("3"));
        MakeDir(L"vuota");
    }

private:
    test::TTraceCapture fTrace; // keeps the run's trace lines off the debug channel
};

TEST_F(RenameRunTest, InputsAndTheirLogs)
{
    const std::wstring d(1, os::PathDelimiter());
    const std::wstring nonXml = L"2) \"b.txt\" Dati non trovati, forse non \u00E8 un XML.";
    struct Case
    {
        const char* what;
        std::wstring input;
        bool sub;
        std::vector<std::wstring> log;
    };
    // "@" stands for the test folder with its delimiter; each case runs on a fresh copy of the same tree.
    const std::vector<Case> cases = {
        {"empty input", L" \t ", false, {L"Indicare un nome file o un gruppo di files o una cartella."}},
        {"missing file", L"  @manca.xml  ", false, {L"Il file \"@manca.xml\" non esiste."}},
        {"mask matching nothing",
         L"@vuota" + d + L"*.xml",
         false,
         {L"Nessun file trovato con \"@vuota" + d + L"*.xml\""}},
        {"single file ignores the subfolder box",
         L"@a.xml",
         true,
         {L"1) \"a.xml\"  ->  \"" + Renamed(L"1") + L"\"", L"Modificati 1 files."}},
        {"folder becomes folder + *.*",
         L"@",
         false,
         {L"1) \"a.xml\"  ->  \"" + Renamed(L"1") + L"\"", nonXml, L"Modificati 1 files."}},
        {"folder without trailing delimiter, with subfolders",
         L"@.",
         true,
         {L"1) \"a.xml\"  ->  \"" + Renamed(L"1") + L"\"", nonXml, L"3) \"c.xml\"  ->  \"" + Renamed(L"3") + L"\"",
          L"Modificati 2 files."}},
        {"mask", L"@*.TXT", false, {L"1) \"b.txt\" Dati non trovati, forse non \u00E8 un XML."}},
    };
    const auto here = [this](std::wstring text) {
        for (std::size_t at = text.find(L'@'); at != std::wstring::npos; at = text.find(L'@', at))
            text.replace(at, 1, Dir());
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFakeUi ui;
        ui.Input = here(c.input);
        ui.Sub = c.sub;
        (void)RenameRun(ui);
        std::vector<std::wstring> expected;
        for (const auto& line : c.log)
            expected.push_back(here(line));
        EXPECT_EQ(ui.Lines, expected);
        EXPECT_EQ(ui.Events.front(), L"clear");
        EXPECT_EQ(ui.Events[1], L"close off");
        EXPECT_EQ(ui.Events.back(), L"close on");
        TearDown();
        SetUp();
    }
}

TEST_F(RenameRunTest, EmptyInputMovesFocusToTheInput)
{
    TFakeUi ui;
    const TRunSummary summary = RenameRun(ui);
    EXPECT_TRUE(summary.InputError);
    EXPECT_EQ(ui.Events, (std::vector<std::wstring>{L"clear", L"close off", L"focus", L"close on"}));
    EXPECT_EQ(ui.Yields, 1);
}

TEST_F(RenameRunTest, SupplierOptionIsReadAnewForEveryFile)
{
    WriteFile(L"sub/d.xml", Invoice("4"));
    TFakeUi ui;
    ui.Input = Dir() + L"sub";
    // The user switches to the customer while the run yields after the first file.
    ui.OnYield = [&ui](int yields) {
        if (yields == 2)
            ui.SupplierOption = false;
    };
    const TRunSummary summary = RenameRun(ui);
    EXPECT_EQ(ui.Lines, (std::vector<std::wstring>{
                            L"1) \"c.xml\"  ->  \"" + Renamed(L"3") + L"\"",
                            L"2) \"d.xml\"  ->  \"" + Renamed(L"4", L"09876543210 BETA") + L"\"",
                            L"Modificati 2 files.",
                        }));
    EXPECT_EQ(summary.Renamed, 2);
}

TEST_F(RenameRunTest, StopEndsTheRunBetweenFilesWithoutSummary)
{
    TFakeUi ui;
    ui.Input = Dir() + L"*.*";
    ui.OnYield = [&ui](int yields) { ui.Stop = yields == 2; };
    const TRunSummary summary = RenameRun(ui);
    EXPECT_EQ(ui.Lines, std::vector<std::wstring>{L"1) \"a.xml\"  ->  \"" + Renamed(L"1") + L"\""});
    EXPECT_TRUE(summary.Stopped);
    EXPECT_EQ(ListNames(), Renamed(L"1") + L"|b.txt|sub|vuota");
}

TEST_F(RenameRunTest, NoSummaryWhenNothingWasRenamed)
{
    WriteFile(Renamed(L"9"), Invoice("9"));
    TFakeUi ui;
    ui.Input = Dir() + L"TD01*";
    const TRunSummary summary = RenameRun(ui);
    EXPECT_EQ(ui.Lines, std::vector<std::wstring>{L"1) \"" + Renamed(L"9") + L"\" File con nome gi\u00E0 cambiato."});
    EXPECT_EQ(summary.AlreadyRenamed, 1);
    EXPECT_EQ(summary.Failed, 0);
}

TEST_F(RenameRunTest, MacrosAreExpandedBeforeUse)
{
    TFakeUi ui;
    ui.Input = L"%RIVANOME_TEST_DIR%a.xml";
    test::SetEnvVar(L"RIVANOME_TEST_DIR", Dir());
    (void)RenameRun(ui);
    test::UnsetEnvVar(L"RIVANOME_TEST_DIR");
    EXPECT_EQ(ui.Lines.back(), L"Modificati 1 files.");
}

} // namespace
} // namespace rivanome
