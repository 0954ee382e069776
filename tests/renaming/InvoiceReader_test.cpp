#include "TempDirTest.h"
#include "renaming/InvoiceReader.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace rivanome
{
namespace
{

// An in-memory stream that counts reads and can fail.
class TMemoryStream final : public TByteStream
{
public:
    explicit TMemoryStream(std::string bytes) : fBytes(std::move(bytes)) {}

    std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override
    {
        ++Reads;
        if (Fail)
            throw TStreamReadError("errore di lettura");
        if (offset >= fBytes.size())
            return 0;
        const std::size_t n = std::min<std::size_t>(size, fBytes.size() - offset);
        std::memcpy(buffer, fBytes.data() + offset, n);
        return n;
    }

    int Reads = 0;
    bool Fail = false;

private:
    std::string fBytes;
};

const std::string kInvoice =
    "<?xml version=\"1.0\"?><p:FatturaElettronica><FatturaElettronicaHeader>"
    "<DatiTrasmissione><IdTrasmittente><IdCodice>99999999999</IdCodice></IdTrasmittente></DatiTrasmissione>"
    "<CedentePrestatore><DatiAnagrafici><IdFiscaleIVA><IdPaese>IT</IdPaese><IdCodice>01234567890</IdCodice>"
    "</IdFiscaleIVA><Anagrafica><Denominazione>A &amp; B S.R.L.</Denominazione></Anagrafica></DatiAnagrafici>"
    "</CedentePrestatore><CessionarioCommittente><DatiAnagrafici><CodiceFiscale>RSSMRA</CodiceFiscale>"
    "<Anagrafica><Nome>Mario</Nome><Cognome>Rossi</Cognome></Anagrafica></DatiAnagrafici>"
    "</CessionarioCommittente><TerzoIntermediarioOSoggettoEmittente><DatiAnagrafici><IdFiscaleIVA>"
    "<IdCodice>55555555555</IdCodice></IdFiscaleIVA><Anagrafica><Denominazione>Terzo</Denominazione>"
    "</Anagrafica></DatiAnagrafici></TerzoIntermediarioOSoggettoEmittente></FatturaElettronicaHeader>"
    "<FatturaElettronicaBody><DatiGenerali><DatiGeneraliDocumento><TipoDocumento>TD01</TipoDocumento>"
    "<Divisa>EUR</Divisa><Data>2019-08-22</Data><Numero>123/A</Numero></DatiGeneraliDocumento>"
    "<DatiContratto><Data>2000-01-01</Data><Numero></Numero></DatiContratto>"
    "</DatiGenerali></FatturaElettronicaBody></p:FatturaElettronica>";

TEST(FindInvoiceField, LiteralTagsFromTheSection)
{
    const std::wstring head(kInvoice.begin(), kInvoice.end());
    struct Case
    {
        const wchar_t* section;
        const wchar_t* field;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"DatiGeneraliDocumento", L"TipoDocumento", L"TD01"},
        {L"DatiGeneraliDocumento", L"Data", L"2019-08-22"},
        {L"DatiGeneraliDocumento", L"Numero", L"123/A"},
        {L"CedentePrestatore", L"IdCodice", L"01234567890"},
        {L"CedentePrestatore", L"Denominazione", L"A &amp; B S.R.L."}, // entities stay as written
        // A customer without company name gets the next party's values, as the literal search finds them.
        {L"CessionarioCommittente", L"IdCodice", L"55555555555"},
        {L"CessionarioCommittente", L"Denominazione", L"Terzo"},
        // A section missing from the head leaves the whole head to search.
        {L"Assente", L"IdCodice", L"99999999999"},
        {L"", L"Numero", L"123/A"},
        {L"DatiContratto", L"Numero", L""}, // empty element
        {L"DatiGeneraliDocumento", L"", L""},
        {L"DatiGeneraliDocumento", L"Causale", L""},
        {L"DatiGeneraliDocumento", L"FatturaElettronica", L""}, // prefixed tags do not match
        {L"datigeneralidocumento", L"numero", L""},             // case-sensitive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.section) + L"/" + c.field));
        EXPECT_EQ(FindInvoiceField(head, c.section, c.field), c.expected);
    }
    EXPECT_EQ(FindInvoiceField(L"<Numero>12", L"", L"Numero"), L""); // no closing "<"
    EXPECT_EQ(FindInvoiceField(L"<Numero>\r\n 12 \r\n</Numero>", L"", L"Numero"), L"\r\n 12 \r\n");
}

TEST(ReadInvoiceHead, BytesBecomeWindows1252CharactersAndZerosBlanks)
{
    TMemoryStream stream(std::string("\x30\x80\x00\x04<Denominazione>Citt\xC3\xA0 \xE0</Denominazione>", 42));
    const std::wstring head = ReadInvoiceHead(stream);
    EXPECT_EQ(head.substr(0, 4), L"0\u20AC \u0004");
    EXPECT_EQ(FindInvoiceField(head, L"", L"Denominazione"), L"Citt\u00C3\u00A0 \u00E0");
}

TEST(ReadInvoiceHead, LooksOnlyAtTheFirst10240Bytes)
{
    const std::string tag = "<Numero>7</Numero>";
    std::string bytes(kInvoiceHeadBytes - tag.size(), ' ');
    TMemoryStream fits(bytes + tag + "<Data>2020-01-01</Data>");
    const std::wstring head = ReadInvoiceHead(fits);
    EXPECT_EQ(head.size(), kInvoiceHeadBytes);
    EXPECT_EQ(FindInvoiceField(head, L"", L"Numero"), L"7");
    EXPECT_EQ(FindInvoiceField(head, L"", L"Data"), L"");
    TMemoryStream cut(bytes + std::string(10, ' ') + tag); // the head ends right after "<Numero>"
    EXPECT_EQ(FindInvoiceField(ReadInvoiceHead(cut), L"", L"Numero"), L"");
}

TEST(ReadInvoiceField, RereadsTheHeadAndPassesReadErrorsOn)
{
    TMemoryStream stream(kInvoice);
    EXPECT_EQ(ReadInvoiceField(L"DatiGeneraliDocumento", L"Numero", stream), L"123/A");
    EXPECT_EQ(ReadInvoiceField(L"DatiGeneraliDocumento", L"TipoDocumento", stream), L"TD01");
    EXPECT_EQ(ReadInvoiceField(L"DatiGeneraliDocumento", L"Numero", stream), L"123/A");
    const int reads = stream.Reads;
    EXPECT_EQ(ReadInvoiceField(L"DatiGeneraliDocumento", L"", stream), L"");
    EXPECT_EQ(stream.Reads, reads); // an empty field touches nothing

    stream.Fail = true;
    EXPECT_THROW((void)ReadInvoiceField(L"DatiGeneraliDocumento", L"Numero", stream), TStreamReadError);
}

// Real invoices from public sources (tests/data/NOTICE.md).
TEST(FindInvoiceFields, RealSamples)
{
    struct Case
    {
        const wchar_t* file;
        bool supplier;
        InvoiceFields expected;
    };
    const Case cases[] = {
        {L"IT01234567890_FPR02.xml", true, {L"TD01", L"2014-12-18", L"123", L"01234567890", L"SOCIETA' ALPHA SRL"}},
        // The customer has no VAT code: the literal search takes its fiscal representative's.
        {L"IT01234567890_FPR02.xml", false, {L"TD01", L"2014-12-18", L"123", L"01234567891", L"BETA GAMMA"}},
        {L"IT02182030391_31.xml.p7m", true, {L"TD01", L"2018-06-08", L"2", L"02182030391", L"Azienda di esempio"}},
        {L"IT02182030391_31.xml.p7m", false, {L"TD01", L"2018-06-08", L"2", L"01180680397", L"CIR 2000 snc"}},
        {L"IT02182030391_31.Base64.xml.p7m", true, {}},
        {L"IT01234567890_11001_slash.xml",
         true,
         {L"TD01", L"2014-12-18", L"20/20/21G", L"01234567890", L"SOCIETA' ALPHA SRL"}},
        {L"ESEMPIO TD24.xml",
         false,
         {L"TD24", L"2021-02-24", L"90", L"01401234567", L"AZIENDA PROVA &amp; C. SNS DI PROVA TEST"}},
        // UTF-8 bytes are read one character each.
        {L"unicode.xml", true, {L"TD01", L"2019-02-14", L"1", L"01234567890", L"Ast\u00C3\u00A9rix le Gaulois"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.file)) + (c.supplier ? " supplier" : " customer"));
        const std::string bytes = test::ReadBytes(std::wstring(RIVANOME_TEST_DATA_DIR L"/") + c.file);
        ASSERT_FALSE(bytes.empty());
        TMemoryStream stream(bytes);
        const InvoiceFields got = FindInvoiceFields(ReadInvoiceHead(stream), c.supplier);
        EXPECT_EQ(got.TipoDocumento, c.expected.TipoDocumento);
        EXPECT_EQ(got.Data, c.expected.Data);
        EXPECT_EQ(got.Numero, c.expected.Numero);
        EXPECT_EQ(got.IdCodice, c.expected.IdCodice);
        EXPECT_EQ(got.Denominazione, c.expected.Denominazione);
    }
}

} // namespace
} // namespace rivanome
