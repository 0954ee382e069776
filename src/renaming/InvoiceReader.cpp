#include "renaming/InvoiceReader.h"

#include <array>

#include "VyxFunct/Codepage.h"

namespace rivanome
{

std::wstring ReadInvoiceHead(TByteStream& stream)
{
    std::array<char, kInvoiceHeadBytes> buffer{};
    std::size_t count = 0;
    // A stream may hand out less than asked before its end; keep reading until it gives nothing.
    while (count < buffer.size()) {
        const std::size_t n = stream.ReadAt(count, buffer.data() + count, buffer.size() - count);
        if (n == 0)
            break;
        count += n;
    }
    std::wstring head;
    head.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto byte = static_cast<unsigned char>(buffer[i]);
        head.push_back(byte == 0 ? L' ' : vyx::Cp1252Char(byte));
    }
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
