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

// A tag as both code unit types: the head is searched as bytes when its encoding keeps ASCII at its byte
// offsets (UTF-8, Windows-1252), else as wide text.
struct TTag
{
    std::string_view Narrow;
    std::wstring_view Wide;

    template <typename TChar>
    std::basic_string_view<TChar> As() const
    {
        if constexpr (sizeof(TChar) == 1) {
            return Narrow;
        } else {
            return Wide;
        }
    }
};

constexpr TTag kDatiGeneraliDocumento{"<DatiGeneraliDocumento>", L"<DatiGeneraliDocumento>"};
constexpr TTag kTipoDocumento{"<TipoDocumento>", L"<TipoDocumento>"};
constexpr TTag kData{"<Data>", L"<Data>"};
constexpr TTag kNumero{"<Numero>", L"<Numero>"};
constexpr TTag kCedentePrestatore{"<CedentePrestatore>", L"<CedentePrestatore>"};
constexpr TTag kCedentePrestatoreEnd{"</CedentePrestatore>", L"</CedentePrestatore>"};
constexpr TTag kCessionarioCommittente{"<CessionarioCommittente>", L"<CessionarioCommittente>"};
constexpr TTag kCessionarioCommittenteEnd{"</CessionarioCommittente>", L"</CessionarioCommittente>"};
constexpr TTag kRappresentanteFiscale{"<RappresentanteFiscale>", L"<RappresentanteFiscale>"};
constexpr TTag kIdCodice{"<IdCodice>", L"<IdCodice>"};
constexpr TTag kCodiceFiscale{"<CodiceFiscale>", L"<CodiceFiscale>"};
constexpr TTag kDenominazione{"<Denominazione>", L"<Denominazione>"};
constexpr TTag kNome{"<Nome>", L"<Nome>"};
constexpr TTag kCognome{"<Cognome>", L"<Cognome>"};

constexpr TTag kCdataStart{"<![CDATA[", L"<![CDATA["};
constexpr TTag kCdataEnd{"]]>", L"]]>"};

// The text between the tag and the next "<" that opens no CDATA section, CDATA sections kept as written; empty
// when the tag, that "<" or the end of a CDATA section is missing (a value the head cuts off).
template <typename TChar>
std::basic_string_view<TChar> FieldAfter(std::basic_string_view<TChar> text, std::basic_string_view<TChar> open)
{
    constexpr auto npos = std::basic_string_view<TChar>::npos;
    const std::size_t tagAt = text.find(open);
    if (tagAt == npos)
        return {};
    const std::size_t valueAt = tagAt + open.size();
    std::size_t endAt = text.find(TChar('<'), valueAt);
    while (endAt != npos && text.substr(endAt).starts_with(kCdataStart.As<TChar>())) {
        const std::size_t cdataEnd = text.find(kCdataEnd.As<TChar>(), endAt + kCdataStart.Narrow.size());
        if (cdataEnd == npos)
            return {};
        endAt = text.find(TChar('<'), cdataEnd + kCdataEnd.Narrow.size());
    }
    if (endAt == npos)
        return {};
    return text.substr(valueAt, endAt - valueAt);
}

// The party's own element: from its opening tag to its closing tag (or the end of the head), cut before a
// nested fiscal representative, which is another party and comes last in it. Empty without the opening tag.
template <typename TChar>
std::basic_string_view<TChar> PartyBlock(std::basic_string_view<TChar> head, const TTag& open, const TTag& close)
{
    const std::size_t at = head.find(open.As<TChar>());
    if (at == std::basic_string_view<TChar>::npos)
        return {};
    std::basic_string_view<TChar> block = head.substr(at + open.As<TChar>().size());
    block = block.substr(0, block.find(close.As<TChar>()));
    return block.substr(0, block.find(kRappresentanteFiscale.As<TChar>()));
}

// The element's text from its raw value: XML references replaced, CDATA sections' content taken as it stands.
// A value with neither (most values) is returned as it is, with no copy made.
inline std::wstring ElementText(std::wstring value)
{
    if (value.find(L'&') == std::wstring::npos && value.find(L'<') == std::wstring::npos)
        return value;
    std::wstring text;
    std::size_t from = 0;
    // FieldAfter leaves "<" only at the start of complete CDATA sections.
    for (std::size_t at = value.find(kCdataStart.Wide); at != std::wstring::npos;
         at = value.find(kCdataStart.Wide, from)) {
        text += ReplaceXmlReferences(std::wstring_view(value).substr(from, at - from));
        const std::size_t contentAt = at + kCdataStart.Wide.size();
        const std::size_t end = value.find(kCdataEnd.Wide, contentAt);
        if (end == std::wstring::npos)
            return text + value.substr(contentAt);
        text.append(value, contentAt, end - contentAt);
        from = end + kCdataEnd.Wide.size();
    }
    text += ReplaceXmlReferences(std::wstring_view(value).substr(from));
    return text;
}

// The five values of a head, each turned into text by decode (which takes a piece of the head) before its
// XML references are replaced.
template <typename TChar, typename TDecode>
InvoiceFields FindFields(std::basic_string_view<TChar> head, bool useSupplier, TDecode decode)
{
    InvoiceFields fields;
    // The section looked for once (it lies after the header): the same values as a lookup per field.
    std::basic_string_view<TChar> general = head;
    if (const std::size_t at = head.find(kDatiGeneraliDocumento.As<TChar>()); at != std::basic_string_view<TChar>::npos)
        general.remove_prefix(at);
    const auto text = [&decode](std::basic_string_view<TChar> from, const TTag& tag) {
        return ElementText(decode(FieldAfter(from, tag.As<TChar>())));
    };
    fields.TipoDocumento = text(general, kTipoDocumento);
    fields.Data = text(general, kData);
    fields.Numero = text(general, kNumero);

    const std::basic_string_view<TChar> party =
        useSupplier ? PartyBlock(head, kCedentePrestatore, kCedentePrestatoreEnd)
                    : PartyBlock(head, kCessionarioCommittente, kCessionarioCommittenteEnd);
    fields.IdCodice = text(party, kIdCodice);
    if (fields.IdCodice.empty())
        fields.IdCodice = text(party, kCodiceFiscale);
    fields.Denominazione = text(party, kDenominazione);
    if (fields.Denominazione.empty()) {
        std::wstring name = text(party, kNome);
        const std::wstring surname = text(party, kCognome);
        if (!name.empty() && !surname.empty())
            name += L' ';
        fields.Denominazione = name + surname;
    }
    return fields;
}

// The five values of a head as read from the file: searched in the bytes where the encoding allows, so only
// the values are decoded; the same values as FindInvoiceFields over DecodeHeadText.
InvoiceFields FindFieldsInBytes(std::string_view bytes, bool useSupplier)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return FindFields(bytes.substr(3), useSupplier, DecodeUtf8OrCp1252);
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        return FindInvoiceFields(DecodeHeadText(bytes), useSupplier);
    if (IsCp1252Name(DeclaredEncoding(bytes))) {
        return FindFields(bytes, useSupplier, [](std::string_view value) {
            std::wstring text = vyx::Cp1252ToWide(value);
            std::replace(text.begin(), text.end(), L'\0', L' ');
            return text;
        });
    }
    return FindFields(bytes, useSupplier, DecodeUtf8OrCp1252);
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
        FindFieldsInBytes(ReadHeadBytes(stream, kInvoiceHeadBytes, bytes, content, more), useSupplier);
    if (!more || HasAllFields(fields))
        return fields;
    // A header with many blocks can push the document's fields past the first head: read on, once, from the
    // bytes already read.
    return FindFieldsInBytes(ReadHeadBytes(stream, kLongInvoiceHeadBytes, bytes, content, more), useSupplier);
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
    return std::wstring(FieldAfter(text, std::wstring_view(fieldTag)));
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
    return FindFields(head, useSupplier, [](std::wstring_view value) { return std::wstring(value); });
}

} // namespace rivanome
