#ifndef RIVANOME_RENAMING_INVOICEREADER_H
#define RIVANOME_RENAMING_INVOICEREADER_H

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rivanome
{

// The five values read from one invoice, in the order the name joins them.
struct InvoiceFields
{
    std::wstring TipoDocumento;
    std::wstring Data;
    std::wstring Numero;
    std::wstring IdCodice;
    std::wstring Denominazione;
};

// Raised when an invoice stream cannot be read; it ends the whole run.
class TStreamReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A readable byte source, opened and closed by its owner.
class TByteStream
{
public:
    virtual ~TByteStream() = default;
    // Reads up to size bytes from offset and returns the count read: fewer only at the end of the data.
    // Throws TStreamReadError when the read fails.
    virtual std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) = 0;
};

// The head examined in every invoice: the first 10240 bytes of its XML.
inline constexpr std::size_t kInvoiceHeadBytes = 10240;
// The longest head, read only when the first one lacks a value (a header with many blocks).
inline constexpr std::size_t kLongInvoiceHeadBytes = 65536;

// Reads the head: the first headBytes of the file, or of the signed content when the file is a signed
// envelope (binary or base64, see OpenEnvelope), reading no more than EnvelopeReadBytes(headBytes) of it;
// bytes that do not decode as an envelope are taken as they are. The head is decoded as the XML declaration
// says: UTF-8 by default, bytes that are not UTF-8 as Windows-1252; Windows-1252 when declared as such or as
// ISO-8859-1/latin1; UTF-16 after its byte-order mark. A UTF-8 byte-order mark is dropped, zero characters
// become blanks. Throws TStreamReadError.
std::wstring ReadInvoiceHead(TByteStream& stream, std::size_t headBytes = kInvoiceHeadBytes);

// The text between "<field>" and the next "<" that opens no CDATA section, searched from "<section>" when the
// head holds that tag, else from the start. Empty when field is empty or not found, or when the head ends inside
// the value. Nothing is trimmed or unescaped: CDATA sections stay as written.
std::wstring FindInvoiceField(std::wstring_view head, std::wstring_view section, std::wstring_view field);

// FindInvoiceField over a fresh read of the stream's head; an empty field reads nothing.
// Throws TStreamReadError.
std::wstring ReadInvoiceField(std::wstring_view section, std::wstring_view field, TByteStream& stream);

// Replaces the five predefined XML entities and numeric character references by their characters;
// a reference that names no character stays as written.
std::wstring ReplaceXmlReferences(std::wstring_view text);

// The five values from one head, each its element's text (XML references replaced, the content of CDATA
// sections taken as it stands; a value the head cuts off is empty): the document's type, date and number, then
// the id and name of the supplier (CedentePrestatore) or of the customer (CessionarioCommittente), taken
// only from that party's own element: IdCodice, else CodiceFiscale; Denominazione, else Nome and Cognome.
// A fiscal representative nested in the party is another party. Id and name are empty when the head
// lacks the party's opening tag.
InvoiceFields FindInvoiceFields(std::wstring_view head, bool useSupplier);

// FindInvoiceFields over the stream's head, read once. When that head lacks any of the five values and the
// XML goes on past it, they all come from a head of kLongInvoiceHeadBytes instead, read on from the first.
// Throws TStreamReadError.
InvoiceFields ReadInvoiceFields(TByteStream& stream, bool useSupplier);

} // namespace rivanome

#endif
