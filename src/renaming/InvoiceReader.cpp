#include "renaming/InvoiceReader.h"

#include "VyxFunct/Codepage.h"

#include <algorithm>
#include <array>

namespace rivanome
{
namespace
{

// Byte -> head character, zero bytes already blanked: one table lookup per byte of every head.
const std::array<wchar_t, 256>& HeadCharTable()
{
    static const std::array<wchar_t, 256> table = [] {
        std::array<wchar_t, 256> t{};
        for (std::size_t b = 0; b < t.size(); ++b)
            t[b] = b == 0 ? L' ' : vyx::Cp1252Char(static_cast<unsigned char>(b));
        return t;
    }();
    return table;
}

} // namespace

std::wstring ReadInvoiceHead(TByteStream& stream)
{
    std::array<char, kInvoiceHeadBytes> buffer;
    const std::size_t count = std::min(stream.ReadAt(0, buffer.data(), buffer.size()), buffer.size());
    const auto& table = HeadCharTable();
    std::wstring head(count, L' ');
    for (std::size_t i = 0; i < count; ++i)
        head[i] = table[static_cast<unsigned char>(buffer[i])];
    return head;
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

InvoiceFields FindInvoiceFields(std::wstring_view head, bool useSupplier)
{
    const std::wstring_view party = useSupplier ? L"CedentePrestatore" : L"CessionarioCommittente";
    InvoiceFields fields;
    fields.TipoDocumento = FindInvoiceField(head, L"DatiGeneraliDocumento", L"TipoDocumento");
    fields.Data = FindInvoiceField(head, L"DatiGeneraliDocumento", L"Data");
    fields.Numero = FindInvoiceField(head, L"DatiGeneraliDocumento", L"Numero");
    fields.IdCodice = FindInvoiceField(head, party, L"IdCodice");
    fields.Denominazione = FindInvoiceField(head, party, L"Denominazione");
    return fields;
}

} // namespace rivanome
