// The invoice head reader, reading on included, and the field search over any bytes; the same heads as
// messages of the exchange system, and the bytes as a file name that may point at an invoice.
#include "os/Text.h"
#include "renaming/Companions.h"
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
    // A message's NomeFile is text of its head; a name that points at an invoice is that invoice's part, then
    // the part that follows the invoice's new name.
    for (const std::wstring* text : {&head, &shortHead}) {
        const rivanome::TExchangeMessage message = rivanome::FindExchangeMessage(*text);
        if (message.NomeFile.size() > text->size() || (message.Code.empty() && !message.NomeFile.empty()))
            __builtin_trap();
    }
    const std::wstring name = rivanome::os::Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
    const rivanome::TCompanionName parsed = rivanome::ParseCompanionName(name);
    if (parsed.Kind != rivanome::TCompanionNameKind::None &&
        (parsed.Target.empty() || parsed.Tail.empty() || parsed.Tail[0] != L'_' || parsed.Target + parsed.Tail != name))
        __builtin_trap();
    return 0;
}
