// Runs over names that only POSIX file systems allow: wildcards and control characters in names.
#include "Invoices.h"
#include "TempDirTest.h"
#include "TraceCapture.h"
#include "renaming/RenameRun.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace rivanome
{
namespace
{

class TLogEvents final : public TRunEvents
{
public:
    explicit TLogEvents(std::wstring input) : fInput(std::move(input)) {}

    std::wstring InputText() override { return fInput; }
    bool SubFolders() override { return false; }
    bool Supplier() override { return true; }
    bool StopRequested() override { return false; }
    void RunStarted() override {}
    void Log(std::wstring_view line) override { Lines.emplace_back(line); }
    void InputRejected() override {}
    void FileDone(int, std::wstring_view, TRenameOutcome) override {}
    void Yield() override {}
    void RunFinished(const TRunSummary&) override {}

    std::vector<std::wstring> Lines;

private:
    std::wstring fInput;
};

class RenameRunPosixTest : public test::TempDirTest
{
private:
    test::TTraceCapture fTrace;
};

TEST_F(RenameRunPosixTest, AnExistingNameIsThatEntryNotAMask)
{
    WriteFile(L"fatture*/x.xml", test::NumberedInvoiceXml("1"));
    WriteFile(L"fatture_altre.xml", test::NumberedInvoiceXml("2"));
    WriteFile(L"fattura?.xml", test::NumberedInvoiceXml("3"));
    WriteFile(L"fattura1.xml", test::NumberedInvoiceXml("4"));
    struct Case
    {
        const char* what;
        std::wstring input;
        std::wstring renamed;
        std::wstring numero;
    };
    const Case cases[] = {
        {"a folder named like a mask", L"fatture*", L"x.xml", L"1"},
        {"a file named like a mask", L"fattura?.xml", L"fattura?.xml", L"3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TLogEvents events(PathOf(c.input));
        (void)RenameRun(events);
        EXPECT_EQ(events.Lines, (std::vector<std::wstring>{L"1) \"" + c.renamed + L"\"  ->  \"" +
                                                               test::NumberedInvoiceName(c.numero) + L"\"",
                                                           L"Modificati 1 files."}));
    }
    EXPECT_EQ(ListNames(), test::NumberedInvoiceName(L"3") + L"|fattura1.xml|fatture*|fatture_altre.xml");
}

TEST_F(RenameRunPosixTest, ControlCharactersOfNamesDoNotReachTheLog)
{
    const std::wstring name = L"a\nb\x1B[31m.xml";
    WriteFile(L"in/" + name, test::NumberedInvoiceXml("1"));
    WriteFile(L"in/c\r.txt", "nessuna fattura");
    TLogEvents events(PathOf(L"in"));
    (void)RenameRun(events);
    EXPECT_EQ(events.Lines, (std::vector<std::wstring>{
                                L"1) \"a?b?[31m.xml\"  ->  \"" + test::NumberedInvoiceName(L"1") + L"\"",
                                L"2) \"c?.txt\" Dati non trovati, forse non \u00E8 un XML.",
                                L"Modificati 1 files.",
                            }));
}

} // namespace
} // namespace rivanome
