#include "renaming/InvoiceReader.h"

#include "VyxFunct/Codepage.h"
#include "VyxFunct/VyxFunzioniBase.h"
#include "os/Files.h"
#include "os/System.h"
#include "os/Text.h"
#include "renaming/Envelope.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace rivanome
{
namespace
{

bool IsHighSurrogate(wchar_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

// UTF-8 with every byte that is not part of a valid sequence read as Windows-1252, zero bytes as blanks. ASCII bytes
// are copied; each run of other bytes (never part of a sequence with an ASCII byte) goes through Utf8ToWide, which
// marks a byte it cannot decode as a lone surrogate U+DC80..U+DCFF; on 16-bit platforms a pair's low half follows its
// high half and stays.
std::wstring DecodeUtf8OrCp1252(std::string_view bytes)
{
    std::wstring text(bytes.size(), L'\0'); // never more units than bytes
    wchar_t* out = text.data();
    const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = begin + bytes.size();
    const auto* in = begin;
    while (in < end) {
        // The ASCII stretch, in two loops the compiler keeps tight: every head is mostly ASCII.
        const auto* const ascii = std::find_if(in, end, [](unsigned char b) { return b >= 0x80; });
        for (; in < ascii; ++in)
            *out++ = *in == 0 ? L' ' : static_cast<wchar_t>(*in);
        if (in == end)
            break;
        const auto* const runEnd = std::find_if(in, end, [](unsigned char b) { return b < 0x80; });
        const std::wstring run =
            os::Utf8ToWide(bytes.substr(static_cast<std::size_t>(in - begin), static_cast<std::size_t>(runEnd - in)));
        for (std::size_t k = 0; k < run.size(); ++k) {
            const wchar_t c = run[k];
            const bool escaped = c >= 0xDC80 && c <= 0xDCFF && !(k > 0 && IsHighSurrogate(run[k - 1]));
            *out++ = escaped ? vyx::Cp1252Char(static_cast<unsigned char>(c - 0xDC00)) : c;
        }
        in = runEnd;
    }
    text.resize(static_cast<std::size_t>(out - text.data()));
    return text;
}

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The encoding attribute of an XML declaration at the start of bytes, lower-cased; empty when none.
std::string DeclaredEncoding(std::string_view bytes)
{
    if (!bytes.starts_with("<?xml"))
        return {};
    const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
    std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return {};
    at = declaration.find_first_not_of(" \t\r\n", at + 8);
    if (at == std::string_view::npos || declaration[at] != '=')
        return {};
    at = declaration.find_first_not_of(" \t\r\n", at + 1);
    if (at == std::string_view::npos || (declaration[at] != '"' && declaration[at] != '\''))
        return {};
    const std::size_t end = declaration.find(declaration[at], at + 1);
    if (end == std::string_view::npos)
        return {};
    std::string name(declaration.substr(at + 1, end - at - 1));
    std::transform(name.begin(), name.end(), name.begin(), AsciiLower);
    return name;
}

bool IsCp1252Name(std::string_view name)
{
    constexpr std::string_view kNames[] = {"windows-1252", "cp1252", "x-cp1252", "iso-8859-1", "iso8859-1",
                                           "iso_8859-1",   "latin1", "latin-1",  "l1"};
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// The head's text, zero characters as blanks.
std::wstring DecodeHeadText(std::string_view bytes)
{
    std::wstring text;
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return DecodeUtf8OrCp1252(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE")) {
        text = os::Utf16ToWide(bytes.substr(2), false);
    } else if (bytes.starts_with("\xFE\xFF")) {
        text = os::Utf16ToWide(bytes.substr(2), true);
    } else if (IsCp1252Name(DeclaredEncoding(bytes))) {
        text = vyx::Cp1252ToWide(bytes);
    } else {
        return DecodeUtf8OrCp1252(bytes);
    }
    std::replace(text.begin(), text.end(), L'\0', L' ');
    return text;
}

// The predefined entity or character reference at text[at] ("&"): its character and length.
bool ParseReference(std::wstring_view text, std::size_t at, char32_t& cp, std::size_t& length)
{
    const std::size_t semicolon = text.find(L';', at + 1);
    if (semicolon == std::wstring_view::npos || semicolon - at > 10)
        return false;
    const std::wstring_view name = text.substr(at + 1, semicolon - at - 1);
    length = semicolon - at + 1;
    constexpr std::pair<std::wstring_view, char32_t> kEntities[] = {
        {L"amp", U'&'}, {L"lt", U'<'}, {L"gt", U'>'}, {L"apos", U'\''}, {L"quot", U'"'}};
    for (const auto& [entity, character] : kEntities) {
        if (name == entity) {
            cp = character;
            return true;
        }
    }
    if (name.size() < 2 || name[0] != L'#')
        return false;
    const bool hex = name[1] == L'x';
    const std::wstring_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty())
        return false;
    char32_t value = 0;
    for (const wchar_t c : digits) {
        const int digit = vyx::HexDigitValue(c);
        if (digit < 0 || digit >= (hex ? 16 : 10))
            return false;
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
        if (value > 0x10FFFF)
            return false;
    }
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF))
        return false;
    cp = value;
    return true;
}

// The party's own element: from its opening tag to its closing tag (or the end of the head), cut before a
// nested fiscal representative, which is another party and comes last in it. Empty without the opening tag.
std::wstring_view PartyBlock(std::wstring_view head, std::wstring_view party)
{
    const std::wstring open = L"<" + std::wstring(party) + L">";
    const std::size_t at = head.find(open);
    if (at == std::wstring_view::npos)
        return {};
    std::wstring_view block = head.substr(at + open.size());
    block = block.substr(0, block.find(L"</" + std::wstring(party) + L">"));
    return block.substr(0, block.find(L"<RappresentanteFiscale>"));
}

// Reads bytes on from the end of what they hold until they hold wanted bytes or the stream ends.
void ReadOn(TByteStream& stream, std::string& bytes, std::size_t wanted)
{
    const std::size_t have = bytes.size();
    if (have >= wanted)
        return;
    bytes.resize(wanted);
    bytes.resize(have + std::min(stream.ReadAt(have, bytes.data() + have, wanted - have), wanted - have));
}

// The first headBytes of the file's XML: of the file itself, or of the signed content of an envelope, read
// in growing steps up to the envelope's limit for that head. bytes holds what was read of the file so far and
// is read on as needed; the result lies in bytes or in content. more is true when the XML may go on past it.
std::string_view ReadHeadBytes(TByteStream& stream, std::size_t headBytes, std::string& bytes, std::string& content,
                               bool& more)
{
    const std::size_t readLimit = EnvelopeReadBytes(headBytes);
    ReadOn(stream, bytes, headBytes);
    for (std::size_t wanted = headBytes;;) {
        const TEnvelope envelope = OpenEnvelope(bytes, headBytes, content);
        if (envelope == TEnvelope::None) {
            more = bytes.size() >= headBytes;
            return std::string_view(bytes).substr(0, headBytes);
        }
        const bool fileEnded = bytes.size() < wanted;
        if (envelope == TEnvelope::Whole || fileEnded || wanted >= readLimit) {
            more = envelope == TEnvelope::Whole ? content.size() >= headBytes : !fileEnded;
            return content;
        }
        wanted = std::min(2 * wanted, readLimit);
        ReadOn(stream, bytes, wanted);
    }
}

bool HasAllFields(const InvoiceFields& fields)
{
    return !fields.TipoDocumento.empty() && !fields.Data.empty() && !fields.Numero.empty() &&
           !fields.IdCodice.empty() && !fields.Denominazione.empty();
}

} // namespace

std::wstring ReadInvoiceHead(TByteStream& stream, std::size_t headBytes)
{
    std::string bytes;
    std::string content;
    bool more = false;
    return DecodeHeadText(ReadHeadBytes(stream, headBytes, bytes, content, more));
}

InvoiceFields ReadInvoiceFields(TByteStream& stream, bool useSupplier)
{
    std::string bytes;
    std::string content;
    bool more = false;
    InvoiceFields fields =
        FindInvoiceFields(DecodeHeadText(ReadHeadBytes(stream, kInvoiceHeadBytes, bytes, content, more)), useSupplier);
    if (!more || HasAllFields(fields))
        return fields;
    // A header with many blocks can push the document's fields past the first head: read on, once, from the
    // bytes already read.
    return FindInvoiceFields(DecodeHeadText(ReadHeadBytes(stream, kLongInvoiceHeadBytes, bytes, content, more)),
                             useSupplier);
}

std::wstring FindInvoiceField(std::wstring_view head, std::wstring_view section, std::wstring_view field)
{
    if (field.empty())
        return {};
    std::wstring_view text = head;
    if (!section.empty()) {
        const std::wstring sectionTag = L"<" + std::wstring(section) + L">";
        const std::size_t at = text.find(sectionTag);
        if (at != std::wstring_view::npos)
            text.remove_prefix(at);
    }
    const std::wstring fieldTag = L"<" + std::wstring(field) + L">";
    const std::size_t tagAt = text.find(fieldTag);
    if (tagAt == std::wstring_view::npos)
        return {};
    const std::size_t valueAt = tagAt + fieldTag.size();
    const std::size_t endAt = text.find(L'<', valueAt);
    if (endAt == std::wstring_view::npos)
        return {};
    return std::wstring(text.substr(valueAt, endAt - valueAt));
}

std::wstring ReadInvoiceField(std::wstring_view section, std::wstring_view field, TByteStream& stream)
{
    if (field.empty())
        return {};
    return FindInvoiceField(ReadInvoiceHead(stream), section, field);
}

std::wstring ReplaceXmlReferences(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(L'&'); at != std::wstring_view::npos; at = text.find(L'&', at + 1)) {
        char32_t cp = 0;
        std::size_t length = 0;
        if (!ParseReference(text, at, cp, length))
            continue;
        out.append(text.substr(from, at - from));
        os::AppendCodePoint(out, cp);
        from = at + length;
        at = from - 1;
    }
    out.append(text.substr(from));
    return out;
}

InvoiceFields FindInvoiceFields(std::wstring_view head, bool useSupplier)
{
    InvoiceFields fields;
    // The section looked for once (it lies after the header): the same values as a lookup per field.
    std::wstring_view general = head;
    if (const std::size_t at = head.find(L"<DatiGeneraliDocumento>"); at != std::wstring_view::npos)
        general.remove_prefix(at);
    fields.TipoDocumento = ReplaceXmlReferences(FindInvoiceField(general, L"", L"TipoDocumento"));
    fields.Data = ReplaceXmlReferences(FindInvoiceField(general, L"", L"Data"));
    fields.Numero = ReplaceXmlReferences(FindInvoiceField(general, L"", L"Numero"));

    const std::wstring_view party = PartyBlock(head, useSupplier ? L"CedentePrestatore" : L"CessionarioCommittente");
    std::wstring id = FindInvoiceField(party, L"", L"IdCodice");
    if (id.empty())
        id = FindInvoiceField(party, L"", L"CodiceFiscale");
    std::wstring name = FindInvoiceField(party, L"", L"Denominazione");
    if (name.empty()) {
        name = FindInvoiceField(party, L"", L"Nome");
        const std::wstring surname = FindInvoiceField(party, L"", L"Cognome");
        if (!name.empty() && !surname.empty())
            name += L' ';
        name += surname;
    }
    fields.IdCodice = ReplaceXmlReferences(id);
    fields.Denominazione = ReplaceXmlReferences(name);
    return fields;
}

} // namespace rivanome
