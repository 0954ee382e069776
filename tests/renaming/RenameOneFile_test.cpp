#include "TempDirTest.h"
#include "TraceCapture.h"
#include "os/Os.h"
#include "renaming/RenameOneFile.h"

#include <string>
#include <vector>

namespace rivanome
{
namespace
{

std::string Invoice(const std::string& numero, const std::string& supplier = "ACME S.R.L.")
{
    return "<?xml version=\"1.0\"?><FatturaElettronica><CedentePrestatore><IdCodice>01234567890</IdCodice>"
           "<Denominazione>" +
           supplier +
           "</Denominazione></CedentePrestatore><CessionarioCommittente>"
           "<IdCodice>09876543210</IdCodice><Denominazione>BETA</Denominazione></CessionarioCommittente>"
           "<DatiGeneraliDocumento><TipoDocumento>TD01</TipoDocumento><Data>2019-08-22</Data><Numero>" +
           numero + "</Numero></DatiGeneraliDocumento></FatturaElettronica>";
}

class RenameOneFileTest : public test::TempDirTest
{
protected:
    bool Rename(int n, const std::wstring& path, bool supplier = true)
    {
        return RenameOneFile(
            n, path, supplier, [this](std::wstring_view line) { Log.emplace_back(line); }, [this] { ++Yields; });
    }

    std::vector<std::wstring> Log;
    int Yields = 0;
    test::TTraceCapture Trace;
};

TEST_F(RenameOneFileTest, RenamesAfterSupplierOrCustomerAndTraces)
{
    const std::wstring a = WriteFile(L"a.xml", Invoice("12"));
    EXPECT_TRUE(Rename(1, a));
    const std::wstring target = L"TD01 2019-08-22  12  01234567890 ACME SRL.xml";
    EXPECT_EQ(Log, std::vector<std::wstring>{L"1) \"a.xml\"  ->  \"" + target + L"\""});
    EXPECT_EQ(Trace.Lines, std::vector<std::wstring>{L"1 " + a + L"   ->   " + PathOf(target)});
    EXPECT_EQ(Yields, 1);
    EXPECT_EQ(test::ReadBytes(PathOf(target)), Invoice("12"));

    const std::wstring b = WriteFile(L"b.xml.p7m", Invoice("13"));
    EXPECT_TRUE(Rename(2, b, false));
    EXPECT_EQ(Log.back(), L"2) \"b.xml.p7m\"  ->  \"TD01 2019-08-22  13  09876543210 BETA.p7m\"");
}

TEST_F(RenameOneFileTest, EachFailureIsOneLineAndTouchesNothing)
{
    const std::wstring readOnly = WriteFile(L"ro.xml", Invoice("1"));
    SetReadOnly(readOnly, true);
    const std::wstring text = WriteFile(L"note.txt", "solo testo, nessun tag");
    const std::wstring done = WriteFile(L"TD01 2019-08-22  5  01234567890 ACME SRL.xml", Invoice("5"));
    const std::wstring before = ListNames();

    EXPECT_FALSE(Rename(1, readOnly));
    EXPECT_FALSE(Rename(2, text));
    EXPECT_FALSE(Rename(3, done));
    EXPECT_FALSE(Rename(4, PathOf(L"missing.xml")));
    EXPECT_FALSE(Rename(5, L""));
    EXPECT_EQ(Log, (std::vector<std::wstring>{
                       L"1) \"ro.xml\" Non modificabile.",
                       L"2) \"note.txt\" Dati non trovati, forse non \u00E8 un XML.",
                       L"3) \"TD01 2019-08-22  5  01234567890 ACME SRL.xml\" File con nome gi\u00E0 cambiato.",
                       L"4) \"missing.xml\" Non modificabile.",
                       L"5) \"\" Non modificabile.",
                   }));
    EXPECT_TRUE(Trace.Lines.empty());
    EXPECT_EQ(Yields, 2); // only the files whose stream was opened
    EXPECT_EQ(ListNames(), before);
}

TEST_F(RenameOneFileTest, TakenNamesGetTheNextFreeSuffixAcrossRuns)
{
    const std::wstring first = WriteFile(L"a.xml", Invoice("7"));
    const std::wstring second = WriteFile(L"b.xml", Invoice("7"));
    const std::wstring plain = L"TD01 2019-08-22  7  01234567890 ACME SRL";
    EXPECT_TRUE(Rename(1, first));
    EXPECT_TRUE(Rename(2, second));
    EXPECT_EQ(Log.back(), L"2) \"b.xml\"  ->  \"" + plain + L"_001.xml\"");

    // A later run: the copy's own target is taken, so it moves on to _002, and back to _001 after.
    EXPECT_TRUE(Rename(1, PathOf(plain + L"_001.xml")));
    EXPECT_EQ(Log.back(), L"1) \"" + plain + L"_001.xml\"  ->  \"" + plain + L"_002.xml\"");
    EXPECT_TRUE(Rename(1, PathOf(plain + L"_002.xml")));
    EXPECT_EQ(Log.back(), L"1) \"" + plain + L"_002.xml\"  ->  \"" + plain + L"_001.xml\"");
    EXPECT_EQ(ListNames(), plain + L".xml|" + plain + L"_001.xml");
}

TEST_F(RenameOneFileTest, FailedMoveIsReportedAndKeepsTheFile)
{
    // A folder with the target's name is no file, so it is not counted as taken; the move must still fail.
    const std::wstring a = WriteFile(L"a.xml", Invoice("8"));
    MakeDir(L"TD01 2019-08-22  8  01234567890 ACME SRL.xml");
    EXPECT_FALSE(Rename(1, a));
    EXPECT_EQ(Log, std::vector<std::wstring>{L"1) \"a.xml\" Cambio nome non riuscito."});
    EXPECT_EQ(Trace.Lines.size(), 1u);
    EXPECT_EQ(test::ReadBytes(a), Invoice("8"));
}

TEST_F(RenameOneFileTest, FolderWithUnwelcomeCharactersStaysTheFolder)
{
    const std::wstring a =
        WriteFile(L"d$ & co" + std::wstring(1, os::PathDelimiter()) + L"a.xml", Invoice("9", "A &amp; B"));
    EXPECT_TRUE(Rename(1, a));
    EXPECT_EQ(ListNames(L"d$ & co"), L"TD01 2019-08-22  9  01234567890 A  B.xml");
}

} // namespace
} // namespace rivanome
