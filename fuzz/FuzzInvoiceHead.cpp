// The invoice head reader, reading on included, and the field search over any bytes.
#include "renaming/InvoiceReader.h"
#include "renaming/MemoryStream.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    rivanome::test::TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
    const std::wstring head = rivanome::ReadInvoiceHead(stream, rivanome::kLongInvoiceHeadBytes);
    for (const bool supplier : {true, false}) {
        const rivanome::InvoiceFields fields = rivanome::ReadInvoiceFields(stream, supplier);
        // A value is text of the longest head: never longer than it.
        if (fields.Numero.size() > head.size() || fields.Denominazione.size() > head.size())
            __builtin_trap();
    }
    return 0;
}
