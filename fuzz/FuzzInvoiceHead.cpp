// The invoice head reader, reading on included, and the field search over any bytes.
#include "renaming/InvoiceReader.h"
#include "renaming/MemoryStream.h"

#include <cstdint>
#include <string>

namespace
{

bool SameFields(const rivanome::InvoiceFields& a, const rivanome::InvoiceFields& b)
{
    return a.TipoDocumento == b.TipoDocumento && a.Data == b.Data && a.Numero == b.Numero && a.IdCodice == b.IdCodice &&
           a.Denominazione == b.Denominazione;
}

bool HasAll(const rivanome::InvoiceFields& f)
{
    return !f.TipoDocumento.empty() && !f.Data.empty() && !f.Numero.empty() && !f.IdCodice.empty() &&
           !f.Denominazione.empty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    rivanome::test::TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
    const std::wstring head = rivanome::ReadInvoiceHead(stream, rivanome::kLongInvoiceHeadBytes);
    const std::wstring shortHead = rivanome::ReadInvoiceHead(stream);
    for (const bool supplier : {true, false}) {
        const rivanome::InvoiceFields fields = rivanome::ReadInvoiceFields(stream, supplier);
        // A value is text of the longest head: never longer than it.
        if (fields.Numero.size() > head.size() || fields.Denominazione.size() > head.size())
            __builtin_trap();
        // The fields are searched in the bytes where the encoding allows: the same values as in the decoded
        // text, of the first head when it holds them all, else of the first or the longest head.
        const rivanome::InvoiceFields inShort = rivanome::FindInvoiceFields(shortHead, supplier);
        const bool same = HasAll(inShort) ? SameFields(fields, inShort)
                                          : SameFields(fields, inShort) ||
                                                SameFields(fields, rivanome::FindInvoiceFields(head, supplier));
        if (!same)
            __builtin_trap();
    }
    return 0;
}
