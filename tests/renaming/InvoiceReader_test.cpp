/*
 * Follows invoices from raw bytes to field values. ReadInvoiceHead turns a limited first part of a
 * stream into wide text, opening a signed envelope on the way; FindInvoiceField searches that text
 * literally, while FindInvoiceFields keeps to one party's block and replaces XML references.
 * ReadInvoiceFields joins the steps and goes back to the stream for a longer head when a value is
 * missing. The tests run these on TMemoryStream, whose counters show how often and how far the
 * code has read.
 */
#include "SignedEnvelope.h"
#include "TempDirTest.h"
#include "renaming/Envelope.h"
#include "renaming/InvoiceReader.h"
#include "renaming/MemoryStream.h"
#include "support/Invoices.h"

#include <gtest/gtest.h>
#include <string>

namespace rivanome
{
namespace
{

using test::TMemoryStream;

// The same tags appear in several sections with different values, so a search that starts in the
// wrong place shows up at once: IdCodice is 99999999999 for the sender, 01234567890 for the
// supplier and 55555555555 for the third party. The customer has neither IdCodice nor
// Denominazione, and DatiContratto repeats Data and has an empty Numero.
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
    // Widening byte by byte is correct only because kInvoice is plain ASCII.
    const std::wstring head(kInvoice.begin(), kInvoice.end());
    struct Case
    {
        const wchar_t* section;
        const wchar_t* field;
        const wchar_t* expected;
    };
    // The section only sets where the search starts, not where it ends. Numero from
    // DatiGeneraliDocumento gives 123/A, while from DatiContratto the search starts later and
    // meets the empty element. An empty result therefore stands both for an empty element and for
    // a tag that is not found.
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
    // Blanks and line breaks around a value are part of it: nothing is trimmed here.
    EXPECT_EQ(FindInvoiceField(L"<Numero>\r\n 12 \r\n</Numero>", L"", L"Numero"), L"\r\n 12 \r\n");
}

std::string Utf16(std::wstring_view text, bool bigEndian)
{
    // The byte order mark comes first, because it is what tells the reader the byte order. The
    // text itself need not declare an encoding.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // Writes one 16-bit unit. The euro sign, 0x20AC, becomes 20 AC in big-endian order and AC 20
    // in little-endian order.
    auto put = [&](unsigned int unit) {
        bytes += static_cast<char>(bigEndian ? unit >> 8 : unit & 0xFF);
        bytes += static_cast<char>(bigEndian ? unit & 0xFF : unit >> 8);
    };
    for (const wchar_t c : text) {
        // NOLINTNEXTLINE(bugprone-signed-char-misuse): c is a wchar_t, which the check takes for a char
        const auto cp = static_cast<unsigned int>(c);
        if (cp > 0xFFFF) { // a 32-bit wchar_t: write the surrogate pair
            // For U+1F600 the offset is 0xF600: its upper part 0x3D gives D83D, and its lower ten
            // bits 0x200 give DE00.
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            // With a 16-bit wchar_t the text already holds surrogate pairs, and each half is
            // written here unchanged.
            put(cp);
        }
    }
    return bytes;
}

TEST(ReadInvoiceHead, DecodesTheTextAsTheXmlDeclares)
{
    // Mixes valid UTF-8 with stray bytes so that one value tells the decoders apart. C3 A0 and F0
    // 9F 98 80 are complete sequences; E0 before a blank, 80 alone and C3 before "<" are not. Read
    // as UTF-8 with fallback, the first pair is one letter; read as windows-1252, it is two
    // characters.
    const std::string value =
        "<CedentePrestatore><Denominazione>Citt\xC3\xA0 \xE0 \x80 \xF0\x9F\x98\x80\xC3</Denominazione>";
    struct Case
    {
        const char* what;
        std::string bytes;
        const wchar_t* expected;
    };
    // Rows that declare ISO-8859-1 or latin1 expect byte 80 as the euro sign, so they are decoded
    // as windows-1252. An unknown encoding name is treated like no declaration. In the big-endian
    // row only the byte order mark gives the encoding. The last row passes its length, 53, because
    // the literal would otherwise end at the zero byte inside the name, which has to come out as a
    // blank.
    const Case cases[] = {
        // Bytes that are no UTF-8 sequence are read one by one as Windows-1252; a cut sequence too.
        {"no declaration", value, L"Citt\u00E0 \u00E0 \u20AC \U0001F600\u00C3"},
        {"no encoding", "<?xml version=\"1.0\"?>" + value, L"Citt\u00E0 \u00E0 \u20AC \U0001F600\u00C3"},
        {"UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + value, L"Citt\u00E0 \u00E0 \u20AC \U0001F600\u00C3"},
        {"UTF-8 BOM", "\xEF\xBB\xBF<?xml version=\"1.0\"?>" + value, L"Citt\u00E0 \u00E0 \u20AC \U0001F600\u00C3"},
        {"unknown name", "<?xml version=\"1.0\" encoding=\"x-unknown\"?>" + value,
         L"Citt\u00E0 \u00E0 \u20AC \U0001F600\u00C3"},
        {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + value,
         L"Citt\u00C3\u00A0 \u00E0 \u20AC \u00F0\u0178\u02DC\u20AC\u00C3"},
        {"ISO-8859-1, single quotes", "<?xml version='1.0' encoding = 'ISO-8859-1'?>" + value,
         L"Citt\u00C3\u00A0 \u00E0 \u20AC \u00F0\u0178\u02DC\u20AC\u00C3"},
        {"latin1", "<?xml version=\"1.0\" encoding=\"latin1\"?>" + value,
         L"Citt\u00C3\u00A0 \u00E0 \u20AC \u00F0\u0178\u02DC\u20AC\u00C3"},
        {"UTF-16LE",
         Utf16(L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><CedentePrestatore><Denominazione>Citt\u00E0 \u20AC"
               L"</Denominazione>",
               false),
         L"Citt\u00E0 \u20AC"},
        {"UTF-16BE", Utf16(L"<CedentePrestatore><Denominazione>Citt\u00E0 \u20AC\U0001F600</Denominazione>", true),
         L"Citt\u00E0 \u20AC\U0001F600"},
        {"zero bytes", std::string("<CedentePrestatore><Denominazione>A\0B</Denominazione>", 53), L"A B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One stream serves both calls, so the second must find the start of the file again after
        // the first has read from it.
        TMemoryStream stream(c.bytes);
        EXPECT_EQ(FindInvoiceField(ReadInvoiceHead(stream), L"", L"Denominazione"), c.expected);
        // The fields of a file are searched in its bytes where the encoding allows: the same text.
        EXPECT_EQ(ReadInvoiceFields(stream, true).Denominazione, c.expected);
    }
    // The mark must not survive decoding, or the text would begin with an extra character before
    // "<?xml".
    TMemoryStream bom("\xEF\xBB\xBF<?xml?>");
    EXPECT_EQ(ReadInvoiceHead(bom), L"<?xml?>");
}

TEST(ReadInvoiceHead, LooksOnlyAtTheFirst10240Bytes)
{
    const std::string tag = "<Numero>7</Numero>";
    // Leaves room for exactly the 18 bytes of the tag, whose last byte is then the last one of the
    // head. The Data element begins on the first byte outside.
    std::string bytes(kInvoiceHeadBytes - tag.size(), ' ');
    TMemoryStream fits(bytes + tag + "<Data>2020-01-01</Data>");
    const std::wstring head = ReadInvoiceHead(fits);
    // One character per byte, since the whole head is ASCII.
    EXPECT_EQ(head.size(), kInvoiceHeadBytes);
    EXPECT_EQ(FindInvoiceField(head, L"", L"Numero"), L"7");
    EXPECT_EQ(FindInvoiceField(head, L"", L"Data"), L"");
    // Ten more blanks leave 8 of the tag's 18 bytes inside the head, so its value is out of reach
    // and the result has to be empty.
    TMemoryStream cut(bytes + std::string(10, ' ') + tag); // the head ends right after "<Numero>"
    EXPECT_EQ(FindInvoiceField(ReadInvoiceHead(cut), L"", L"Numero"), L"");
}

TEST(ReadInvoiceField, RereadsTheHeadAndPassesReadErrorsOn)
{
    // The same stream is asked three times, and the second field stands before the first one in
    // the file. This works only if a call does not depend on where the last one stopped.
    TMemoryStream stream(kInvoice);
    EXPECT_EQ(ReadInvoiceField(L"DatiGeneraliDocumento", L"Numero", stream), L"123/A");
    EXPECT_EQ(ReadInvoiceField(L"DatiGeneraliDocumento", L"TipoDocumento", stream), L"TD01");
    EXPECT_EQ(ReadInvoiceField(L"DatiGeneraliDocumento", L"Numero", stream), L"123/A");
    const int reads = stream.Reads;
    EXPECT_EQ(ReadInvoiceField(L"DatiGeneraliDocumento", L"", stream), L"");
    EXPECT_EQ(stream.Reads, reads); // an empty field touches nothing

    // A failed read must reach the caller as an exception; an empty string would look like a field
    // the invoice does not have.
    stream.Fail = true;
    EXPECT_THROW((void)ReadInvoiceField(L"DatiGeneraliDocumento", L"Numero", stream), TStreamReadError);
}

TEST(ReadInvoiceHead, SignedEnvelopeGivesItsContent)
{
    // A piece header inside the company name must not reach the name.
    const std::string xml = "\xEF\xBB\xBF" + kInvoice;
    // Four characters past the start of "A &amp; B" is the middle of the reference: the first
    // piece ends with "A &a" and the second begins with "mp; B".
    const std::size_t nameAt = xml.find("A &amp; B") + 4;
    std::string pieces = test::Tlv(0x04, xml.substr(0, nameAt)) + test::Tlv(0x04, xml.substr(nameAt));
    TMemoryStream chunked(test::SignedData(test::Indefinite(0x24, pieces), true));
    const std::wstring head = ReadInvoiceHead(chunked);
    EXPECT_TRUE(head.starts_with(L"<?xml version=\"1.0\"?><p:FatturaElettronica>"));
    // The name comes out right only if the pieces are joined without a gap, since a leftover
    // header byte would break "&amp;" and it would not be replaced.
    EXPECT_EQ(FindInvoiceFields(head, true).Denominazione, L"A & B S.R.L.");

    // A damaged piece header leaves the file to be read as it is, envelope bytes and all.
    std::string damaged = test::SignedData(test::Indefinite(0x24, pieces), true);
    // The two bytes before the second piece's content are the end of its length, which needs two
    // octets as the piece is longer than 255 bytes. With 7F as the higher one, the piece claims at
    // least 0x7F00, or 32512, bytes, many times what it holds. Numero is still found in the raw
    // bytes because it lies wholly within that piece.
    damaged[damaged.find(xml.substr(nameAt, 5)) - 2] = '\x7F';
    TMemoryStream raw(damaged);
    EXPECT_EQ(FindInvoiceField(ReadInvoiceHead(raw), L"DatiGeneraliDocumento", L"Numero"), L"123/A");
}

TEST(ReadInvoiceHead, ReadsOnlyWhatTheHeadNeeds)
{
    std::string big = "<?xml version=\"1.0\"?><FatturaElettronica>";
    // Each row holds the size reached so far, so text taken from a wrong place cannot equal the
    // expected head.
    while (big.size() < 200000)
        big += "<Riga>" + std::to_string(big.size()) + "</Riga>";
    const std::string envelope = test::SignedData(test::Octets(big, 1000), true);
    struct Case
    {
        const char* what;
        std::string bytes;
        std::uint64_t readAtMost;
    };
    // Twice the head is ample for one envelope: base64 turns 10240 bytes into about 13650
    // characters, and CRLF after every 76 adds some 360. Two nested base64 layers grow the data by
    // 4/3 twice, about 1.8 times before line breaks and headers, so that row takes its bound from
    // EnvelopeReadBytes.
    const Case cases[] = {
        {"plain XML: one read of the head", big, kInvoiceHeadBytes},
        {"binary envelope", envelope, 2 * kInvoiceHeadBytes},
        {"base64 envelope with line breaks", test::Base64(envelope, 76), 2 * kInvoiceHeadBytes},
        {"nested base64", test::Base64(test::SignedData(test::Octets(test::Base64(envelope, 64))), 76),
         EnvelopeReadBytes(kInvoiceHeadBytes)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMemoryStream stream(c.bytes);
        const std::wstring head = ReadInvoiceHead(stream);
        EXPECT_EQ(head, std::wstring(big.begin(), big.begin() + kInvoiceHeadBytes));
        EXPECT_LE(stream.Reached, c.readAtMost);
        // The furthest position alone would not show a reader that goes in many tiny steps, so the
        // number of reads is limited as well.
        EXPECT_LE(stream.Reads, 3);
    }
    // Content that ends within the first read needs no second one, however long the signatures.
    TMemoryStream small(test::SignedData(test::Octets(kInvoice, 1000), true, test::kSignedDataOid, 20000));
    EXPECT_EQ(FindInvoiceFields(ReadInvoiceHead(small), true).Numero, L"123/A");
    EXPECT_EQ(small.Reads, 1);
}

TEST(ReadInvoiceFields, ReadsOnPastALongHeaderOnlyWhenAValueIsMissing)
{
    // The body padding keeps the file going long after the values, so a reader that does not stop
    // by itself goes past the bounds checked below.
    const auto invoice = [](std::size_t headerPadding) {
        test::TInvoice values;
        values.Numero = "7";
        values.HeaderPadding = headerPadding;
        values.BodyPadding = 80000;
        return test::InvoiceXml(values);
    };
    const auto envelope = [](const std::string& xml) { return test::SignedData(test::Octets(xml, 1000), true); };
    const std::string shortHeader = invoice(0);
    const std::string longHeader = invoice(20000); // the document's values start past the first head
    // Padding as long as the longest head pushes the document's values behind it, whatever else
    // the header holds.
    const std::string tooLong = invoice(kLongInvoiceHeadBytes);
    struct Case
    {
        const char* what;
        std::string bytes;
        const wchar_t* numero;
        std::uint64_t readAtMost;
    };
    // The last row also sets a bound: when the longer head does not have the value either, the
    // reader gives up with an empty field and does not read further.
    const Case cases[] = {
        {"long header", longHeader, L"7", kLongInvoiceHeadBytes},
        {"long header, binary envelope", envelope(longHeader), L"7", EnvelopeReadBytes(kLongInvoiceHeadBytes)},
        {"long header, base64 envelope", test::Base64(envelope(longHeader), 76), L"7",
         EnvelopeReadBytes(kLongInvoiceHeadBytes)},
        {"values past the longest head", tooLong, L"", kLongInvoiceHeadBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMemoryStream stream(c.bytes);
        const InvoiceFields got = ReadInvoiceFields(stream, true);
        EXPECT_EQ(got.Numero, c.numero);
        // The date and name are not set by the lambda and come from the shared test invoice. They
        // are compared only where the number is expected to be found.
        if (*c.numero != L'\0') {
            EXPECT_EQ(got.Data, L"2019-08-22");
            EXPECT_EQ(got.Denominazione, L"ACME");
        }
        EXPECT_LE(stream.Reached, c.readAtMost);
    }

    // Values in the first head: the same reads as the head alone, however long the file.
    for (const std::string& bytes : {shortHeader, envelope(shortHeader), test::Base64(envelope(shortHeader), 76)}) {
        // Reading the head alone sets the measure. Both counters must match exactly, so even one
        // extra read for a file whose values are all in the first head fails the test.
        TMemoryStream headOnly(bytes);
        (void)ReadInvoiceHead(headOnly);
        TMemoryStream stream(bytes);
        EXPECT_EQ(ReadInvoiceFields(stream, false).Denominazione, L"BETA");
        EXPECT_EQ(stream.Reads, headOnly.Reads);
        EXPECT_EQ(stream.Reached, headOnly.Reached);
    }
    // A value missing from a file that ends within the first head: nothing more to read.
    TMemoryStream small("<DatiGeneraliDocumento><TipoDocumento>TD01</TipoDocumento></DatiGeneraliDocumento>");
    EXPECT_EQ(ReadInvoiceFields(small, true).TipoDocumento, L"TD01");
    EXPECT_EQ(small.Reads, 1);
}

// A CDATA section's content is its element's text, "<" and "&" and all, in every field, encoding and envelope.
TEST(ReadInvoiceFields, CdataSectionsAreTheElementsText)
{
    const auto cdata = [](const std::string& text) { return "<![CDATA[" + text + "]]>"; };
    test::TInvoice values;
    values.TipoDocumento = cdata("TD01");
    values.Data = cdata("2024-03-22");
    values.Numero = cdata("12/<A>");
    values.SupplierId = cdata("01234567890");
    values.SupplierName = cdata("ARANCIO <&> SRL");
    // Plain text, a section and an empty section in one element have to be joined in order:
    // "0987", "6543210" and nothing give 09876543210.
    values.CustomerId = "0987" + cdata("6543210") + cdata("");
    // The same reference stands outside and inside a section. Outside, "&amp;" becomes "&";
    // inside, it is literal text and stays, which gives "A & &amp; <B> C".
    values.CustomerName = "A &amp; " + cdata("&amp; <B>") + " C";
    const std::string xml = test::InvoiceXml(values);
    std::string cp1252 = xml;
    // Only the declared name changes; the text is ASCII and has the same bytes in both encodings.
    // The invoice must contain "UTF-8", because replace throws when find returns npos.
    cp1252.replace(cp1252.find("UTF-8"), 5, "windows-1252");
    // Splits right after the "<" of "<&>", so a piece header falls between two characters of the
    // section's text.
    const std::size_t splitAt = xml.find("<&>") + 1;
    const std::string pieces = test::Tlv(0x04, xml.substr(0, splitAt)) + test::Tlv(0x04, xml.substr(splitAt));
    const std::string envelope = test::SignedData(test::Octets(xml, 100), true);
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"plain UTF-8", xml},
        {"declared windows-1252", cp1252},
        {"UTF-16", Utf16(std::wstring(xml.begin(), xml.end()), false)},
        {"binary envelope", envelope},
        {"envelope pieces split inside a section", test::SignedData(test::Indefinite(0x24, pieces), true)},
        {"base64 envelope", test::Base64(envelope, 76)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMemoryStream stream(c.bytes);
        const InvoiceFields supplier = ReadInvoiceFields(stream, true);
        EXPECT_EQ(supplier.TipoDocumento, L"TD01");
        EXPECT_EQ(supplier.Data, L"2024-03-22");
        EXPECT_EQ(supplier.Numero, L"12/<A>");
        EXPECT_EQ(supplier.IdCodice, L"01234567890");
        EXPECT_EQ(supplier.Denominazione, L"ARANCIO <&> SRL");
        const InvoiceFields customer = ReadInvoiceFields(stream, false);
        EXPECT_EQ(customer.IdCodice, L"09876543210");
        EXPECT_EQ(customer.Denominazione, L"A & &amp; <B> C") << "references replaced outside the section only";
    }

    // A section the first head cuts off is no value there: the longer head gives the whole of it, never the
    // part before a "<" inside the section.
    std::string cut = "<DatiGeneraliDocumento><TipoDocumento>TD01</TipoDocumento><Data>2024-03-22</Data><Numero>12"
                      "</Numero></DatiGeneraliDocumento><CedentePrestatore><IdCodice>01234567890</IdCodice>";
    // The 35 bytes are what must still fit before the cut: 15 for "<Denominazione>", 9 for
    // "<![CDATA[", 8 for "ARANCIO " and 3 for "<&>". If the name or the tags change, this number
    // has to change with them, and the assertion below catches a mismatch.
    cut.append(kInvoiceHeadBytes - 35 - cut.size(), ' ');
    cut += "<Denominazione>" + cdata("ARANCIO <&> SRL") + "</Denominazione></CedentePrestatore>";
    cut.append(1000, ' ');
    ASSERT_EQ(cut.find("<&>") + 3, kInvoiceHeadBytes) << "the head ends right after the section's \"<&>\"";
    TMemoryStream stream(cut);
    EXPECT_EQ(ReadInvoiceFields(stream, true).Denominazione, L"ARANCIO <&> SRL");
    // The single-field search works on the first head only and has no second try, so a section
    // without its end gives an empty value.
    EXPECT_EQ(FindInvoiceField(ReadInvoiceHead(stream), L"", L"Denominazione"), L"");
    // An empty section is an empty value: the person's name follows.
    EXPECT_EQ(FindInvoiceFields(L"<CedentePrestatore><Denominazione><![CDATA[]]></Denominazione><Nome>Mario</Nome>"
                                L"<Cognome><![CDATA[Rossi]]></Cognome></CedentePrestatore>",
                                true)
                  .Denominazione,
              L"Mario Rossi");
}

TEST(ReplaceXmlReferences, EntitiesAndCharacterReferences)
{
    struct Case
    {
        const wchar_t* text;
        const wchar_t* expected;
    };
    // References are replaced in one pass: "&amp;lt;" becomes "&lt;" and is not looked at again.
    // Numbers that name no character stay as text: zero, the surrogate D800, 110000, which is one
    // past the last code point 10FFFF, and a decimal too large for 32 bits. An upper-case X does
    // not mark a hexadecimal number, and "&amp" without its semicolon is no reference.
    const Case cases[] = {
        {L"SOCIETA&apos; ALPHA", L"SOCIETA' ALPHA"},
        {L"A &amp; B", L"A & B"},
        {L"&lt;&gt;&quot;&amp;", L"<>\"&"},
        {L"Citt&#224; Citt&#xE0; &#x1F600;", L"Citt\u00E0 Citt\u00E0 \U0001F600"},
        {L"&amp;lt;", L"&lt;"}, // replaced once, not again
        // No character named: stays as written.
        {L"&nbsp; &#; &#x; &#xZZ; &#X41; &#0; &#xD800; &#x110000; &#99999999999; & B &amp",
         L"&nbsp; &#; &#x; &#xZZ; &#X41; &#0; &#xD800; &#x110000; &#99999999999; & B &amp"},
        {L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.text)));
        EXPECT_EQ(ReplaceXmlReferences(c.text), c.expected);
    }
}

TEST(FindInvoiceFields, IdAndNameComeFromThePartysOwnElement)
{
    // Stands before each row's head so that the document's values are checked along with the
    // party's. The number holds a reference, &#47; for "/", and has to come out as 1/A.
    const std::wstring document = L"<DatiGeneraliDocumento><TipoDocumento>TD01</TipoDocumento><Data>2020-10-25"
                                  L"</Data><Numero>1&#47;A</Numero></DatiGeneraliDocumento>";
    struct Case
    {
        const char* what;
        std::wstring head;
        // True selects the CedentePrestatore block, false the CessionarioCommittente block.
        bool supplier;
        const wchar_t* id;
        const wchar_t* name;
    };
    // Unlike the literal search, this one stays inside the party's own block and leaves out a
    // RappresentanteFiscale nested in it. IdCodice is preferred to CodiceFiscale and Denominazione
    // to the person's name, whichever comes first in the text, and an empty element counts as
    // missing. Nome and Cognome are joined by one blank; if only one is present, it stands alone
    // without a blank.
    const Case cases[] = {
        {"a person supplier does not take the customer's company name",
         L"<CedentePrestatore><IdCodice>01484710387</IdCodice><Nome>Mario</Nome><Cognome>Bianchi</Cognome>"
         L"</CedentePrestatore><CessionarioCommittente><IdCodice>04006460275</IdCodice><Denominazione>BIZZ SRL"
         L"</Denominazione></CessionarioCommittente>",
         true, L"01484710387", L"Mario Bianchi"},
        {"a private customer has a fiscal code and a person's name",
         L"<CessionarioCommittente><CodiceFiscale>RSSMRA30A01H501I</CodiceFiscale><Anagrafica><Nome>Maria</Nome>"
         L"<Cognome>Rossi</Cognome></Anagrafica></CessionarioCommittente><TerzoIntermediarioOSoggettoEmittente>"
         L"<IdCodice>55555555555</IdCodice><Denominazione>Terzo</Denominazione>"
         L"</TerzoIntermediarioOSoggettoEmittente>",
         false, L"RSSMRA30A01H501I", L"Maria Rossi"},
        {"a later block's id is not taken",
         L"<CessionarioCommittente><Denominazione>BETA</Denominazione></CessionarioCommittente>"
         L"<TerzoIntermediarioOSoggettoEmittente><IdCodice>55555555555</IdCodice>"
         L"</TerzoIntermediarioOSoggettoEmittente>",
         false, L"", L"BETA"},
        {"a fiscal representative nested in the customer is another party",
         L"<CessionarioCommittente><CodiceFiscale>09876543210</CodiceFiscale><Nome>Anna</Nome>"
         L"<RappresentanteFiscale><IdCodice>01234567891</IdCodice><Denominazione>Rappresentante</Denominazione>"
         L"</RappresentanteFiscale></CessionarioCommittente>",
         false, L"09876543210", L"Anna"},
        {"the id before the fiscal code, the company name before the person's",
         L"<CedentePrestatore><CodiceFiscale>CF</CodiceFiscale><IdCodice>IVA</IdCodice><Nome>N</Nome>"
         L"<Denominazione>SOCIETA&apos; ALPHA &#38; C.</Denominazione></CedentePrestatore>",
         true, L"IVA", L"SOCIETA' ALPHA & C."},
        {"an empty company name gives the person's",
         L"<CedentePrestatore><IdCodice></IdCodice><CodiceFiscale>CF</CodiceFiscale><Denominazione>"
         L"</Denominazione><Cognome>Verdi</Cognome></CedentePrestatore>",
         true, L"CF", L"Verdi"},
        {"the closing tag past the head: the block runs to its end",
         L"<CedentePrestatore><IdCodice>01234567890</IdCodice><Denominazione>ACME</Denominazione><Sede>", true,
         L"01234567890", L"ACME"},
        {"no block of the party: no id, no name",
         L"<DatiTrasmissione><IdCodice>99999999999</IdCodice></DatiTrasmissione><CedentePrestatore>"
         L"<Denominazione>ACME</Denominazione></CedentePrestatore>",
         false, L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const InvoiceFields got = FindInvoiceFields(document + c.head, c.supplier);
        EXPECT_EQ(got.TipoDocumento, L"TD01");
        EXPECT_EQ(got.Data, L"2020-10-25");
        EXPECT_EQ(got.Numero, L"1/A");
        EXPECT_EQ(got.IdCodice, c.id);
        EXPECT_EQ(got.Denominazione, c.name);
    }
}

// Real invoices from public sources (tests/data/NOTICE.md).
// NOLINTNEXTLINE(readability-function-size): one table of cases, a row per sample.
TEST(FindInvoiceFields, RealSamples)
{
    struct Case
    {
        const wchar_t* file;
        // The rows fill this by position: document type, date, number, id, name. They depend on
        // the order in which InvoiceFields declares its members.
        InvoiceFields supplier;
        InvoiceFields customer;
    };
    const Case cases[] = {
        {L"ESEMPIO NDC SEMPL.xml",
         {L"TD08", L"2019-03-30", L"987354321", L"00444448888", L"AAAAA AZIENDA PROVA SPA"},
         {L"TD08", L"2019-03-30", L"987354321", L"03333333333", L"PROVA TEST TEST SRL"}},
        {L"ESEMPIO TD24.xml",
         {L"TD24", L"2021-02-24", L"90", L"03012345678", L"ACME SRL"},
         {L"TD24", L"2021-02-24", L"90", L"01401234567", L"AZIENDA PROVA & C. SNS DI PROVA TEST"}},
        // BER, 1024-byte pieces; a piece header falls inside </CedentePrestatore>.
        {L"IT00484960588_ERKHK.xml.p7m",
         {L"TD01", L"2018-11-30", L"30122583", L"00905811006", L"Eni SpADivisione Refining & Marketing"},
         {L"TD01", L"2018-11-30", L"30122583", L"03579410246", L"WEBLE S.R.L."}},
        {L"IT01234567890_11001_slash.xml",
         {L"TD01", L"2014-12-18", L"20/20/21G", L"01234567890", L"SOCIETA' ALPHA SRL"},
         {L"TD01", L"2014-12-18", L"20/20/21G", L"09876543210", L"AMMINISTRAZIONE BETA"}},
        // The customer's fiscal representative has a VAT id of its own.
        {L"IT01234567890_FPR02.xml",
         {L"TD01", L"2014-12-18", L"123", L"01234567890", L"SOCIETA' ALPHA SRL"},
         {L"TD01", L"2014-12-18", L"123", L"09876543210", L"BETA GAMMA"}},
        {L"IT01234567890_FSM10.xml",
         {L"TD07", L"2019-01-01", L"123", L"01234567890", L"SOCIETA' ALPHA SRL"},
         {L"TD07", L"2019-01-01", L"123", L"09876543210", L"BETA GAMMA"}},
        // BER, 1000-byte pieces, UTF-8 BOM; the same as base64 on one line and with CRLF lines.
        {L"IT02182030391_31.xml.p7m",
         {L"TD01", L"2018-06-08", L"2", L"02182030391", L"Azienda di esempio"},
         {L"TD01", L"2018-06-08", L"2", L"01180680397", L"CIR 2000 snc"}},
        {L"IT02182030391_31.Base64.xml.p7m",
         {L"TD01", L"2018-06-08", L"2", L"02182030391", L"Azienda di esempio"},
         {L"TD01", L"2018-06-08", L"2", L"01180680397", L"CIR 2000 snc"}},
        {L"IT02182030391_31.Base64.CRLF.xml.p7m",
         {L"TD01", L"2018-06-08", L"2", L"02182030391", L"Azienda di esempio"},
         {L"TD01", L"2018-06-08", L"2", L"01180680397", L"CIR 2000 snc"}},
        {L"IT02182030391_32.windows-1252.xml",
         {L"TD06", L"2017-01-27", L"3", L"12345678901", L"Azienda di esempio"},
         {L"TD06", L"2017-01-27", L"3", L"01180680397", L"CIR 2000 snc"}},
        {L"unicode.xml",
         {L"TD01", L"2019-02-14", L"1", L"01234567890", L"Ast\u00E9rix le Gaulois"},
         {L"TD01", L"2019-02-14", L"1", L"76543210987",
          L"\u062C\u0639\u0641\u0631 \u0645\u062D\u0645\u062F \u0628\u0646 \u0645\u0648\u0633\u06CC "
          L"\u062E\u0648\u0627\u0631\u0632\u0645\u06CC"}},
    };
    for (const Case& c : cases) {
        const std::string bytes = test::ReadBytes(std::wstring(RIVANOME_TEST_DATA_DIR L"/") + c.file);
        // Stops at a sample that could not be loaded, before its empty content shows up as a
        // series of wrong fields. The samples after it are then not tried.
        ASSERT_FALSE(bytes.empty());
        for (const bool supplier : {true, false}) {
            SCOPED_TRACE(::testing::PrintToString(std::wstring(c.file)) + (supplier ? " supplier" : " customer"));
            const InvoiceFields& expected = supplier ? c.supplier : c.customer;
            TMemoryStream stream(bytes);
            // Uses the first head alone, without the longer second try of ReadInvoiceFields, so a
            // new sample fits this table only if its values lie within that head.
            const InvoiceFields got = FindInvoiceFields(ReadInvoiceHead(stream), supplier);
            EXPECT_EQ(got.TipoDocumento, expected.TipoDocumento);
            EXPECT_EQ(got.Data, expected.Data);
            EXPECT_EQ(got.Numero, expected.Numero);
            EXPECT_EQ(got.IdCodice, expected.IdCodice);
            EXPECT_EQ(got.Denominazione, expected.Denominazione);
        }
    }
}

} // namespace
} // namespace rivanome
