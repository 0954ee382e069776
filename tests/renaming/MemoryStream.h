#ifndef RIVANOME_TESTS_RENAMING_MEMORYSTREAM_H
#define RIVANOME_TESTS_RENAMING_MEMORYSTREAM_H

// An in-memory stream to read invoices through.
#include "renaming/InvoiceReader.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace rivanome::test
{

// A byte stream over memory that counts reads, remembers how far they reached and can fail.
class TMemoryStream final : public TByteStream
{
public:
    explicit TMemoryStream(std::string bytes) : fBytes(std::move(bytes)) {}

    std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override
    {
        ++Reads;
        if (Fail)
            throw TStreamReadError("errore di lettura");
        if (offset >= fBytes.size())
            return 0;
        const std::size_t n = std::min<std::size_t>(size, fBytes.size() - offset);
        std::memcpy(buffer, fBytes.data() + offset, n);
        Reached = std::max<std::uint64_t>(Reached, offset + n);
        return n;
    }

    int Reads = 0;
    std::uint64_t Reached = 0;
    bool Fail = false;

private:
    std::string fBytes;
};

} // namespace rivanome::test

#endif
