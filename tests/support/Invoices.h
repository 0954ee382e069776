#ifndef RIVANOME_TESTS_SUPPORT_INVOICES_H
#define RIVANOME_TESTS_SUPPORT_INVOICES_H

// Invoice files made up for tests and benchmarks (header only, no test framework, so bench/ uses it too).
// tests/support/invoice.sh makes the same invoices for the shell scripts.
#include <cstddef>
#include <string>

namespace rivanome::test
{

// The values of one made-up invoice. The defaults name it "TD01 2019-08-22  12  01234567890 ACME.xml"
// after the supplier and "... 09876543210 BETA.xml" after the customer.
struct TInvoice
{
    std::string TipoDocumento = "TD01";
    std::string Data = "2019-08-22";
    std::string Numero = "12";
    std::string SupplierId = "01234567890";
    std::string SupplierName = "ACME";
    std::string CustomerId = "09876543210";
    std::string CustomerName = "BETA";
    // Blanks after the parties and bytes after the document data, for invoices of a realistic size.
    std::size_t HeaderPadding = 0;
    std::size_t BodyPadding = 0;
};

// The invoice as FatturaPA XML, UTF-8 (values are written as given, so entities such as "&amp;" stay).
inline std::string InvoiceXml(const TInvoice& invoice)
{
    const auto party = [](const char* block, const std::string& id, const std::string& name) {
        return std::string("<") + block + "><DatiAnagrafici><IdFiscaleIVA><IdPaese>IT</IdPaese><IdCodice>" + id +
               "</IdCodice></IdFiscaleIVA><Anagrafica><Denominazione>" + name +
               "</Denominazione></Anagrafica></DatiAnagrafici></" + block + ">";
    };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<p:FatturaElettronica versione=\"FPR12\" "
           "xmlns:p=\"http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2\">"
           "<FatturaElettronicaHeader>" +
           party("CedentePrestatore", invoice.SupplierId, invoice.SupplierName) +
           party("CessionarioCommittente", invoice.CustomerId, invoice.CustomerName) +
           std::string(invoice.HeaderPadding, ' ') +
           "</FatturaElettronicaHeader><FatturaElettronicaBody><DatiGenerali><DatiGeneraliDocumento>"
           "<TipoDocumento>" +
           invoice.TipoDocumento + "</TipoDocumento><Divisa>EUR</Divisa><Data>" + invoice.Data + "</Data><Numero>" +
           invoice.Numero + "</Numero></DatiGeneraliDocumento></DatiGenerali>" + std::string(invoice.BodyPadding, 'x') +
           "</FatturaElettronicaBody></p:FatturaElettronica>\n";
}

// The default invoice with another number, and the name it takes after its supplier (or after the party given
// as "IdCodice Denominazione").
inline std::string NumberedInvoiceXml(const std::string& numero)
{
    TInvoice invoice;
    invoice.Numero = numero;
    return InvoiceXml(invoice);
}
inline std::wstring NumberedInvoiceName(const std::wstring& numero, const std::wstring& party = L"01234567890 ACME")
{
    return L"TD01 2019-08-22  " + numero + L"  " + party + L".xml";
}

// The XML inside the start of a CMS SignedData envelope (indefinite-length DER), as a signed ".p7m" holds it.
inline std::string SignedEnvelope(const std::string& xml)
{
    std::string head("\x30\x80\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02\xA0\x80\x30\x80\x02\x01\x01", 20);
    head.append(300, '\0');
    return head + xml + std::string(2000, '\0');
}

} // namespace rivanome::test

#endif
