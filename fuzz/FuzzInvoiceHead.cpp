// The invoice head reader, reading on included, and the field search over any bytes.
#include "renaming/InvoiceReader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace
{

class TMemoryStream final : public rivanome::TByteStream
{
public:
    explicit TMemoryStream(std::string_view bytes) : fBytes(bytes) {}

    std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override
    {
        if (offset >= fBytes.size())
            return 0;
        const std::size_t count = std::min(size, fBytes.size() - static_cast<std::size_t>(offset));
        std::memcpy(buffer, fBytes.data() + offset, count);
        return count;
    }

private:
    std::string_view fBytes;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TMemoryStream stream(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::wstring head = rivanome::ReadInvoiceHead(stream, rivanome::kLongInvoiceHeadBytes);
    for (const bool supplier : {true, false}) {
        const rivanome::InvoiceFields fields = rivanome::ReadInvoiceFields(stream, supplier);
        // A value is text of the longest head: never longer than it.
        if (fields.Numero.size() > head.size() || fields.Denominazione.size() > head.size())
            __builtin_trap();
    }
    return 0;
}
