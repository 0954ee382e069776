// The invoice reader's cost per file: reading the values with ReadInvoiceFields (which reads on past a long
// header when a value is missing) against the single head read and search it replaced, on invoices whose
// values lie in the first head, and the cost of the read-on path for invoices with a long header.
//
//   bench_head [--rounds N] [--files N] [--only WORD]   (default: 7 rounds of 2000 invoices of each kind;
//                                                      --only: the kinds whose label holds WORD, for profilers)
//
// Each round times both ways over the same in-memory invoices, in alternating order; the table gives the
// medians per file, their ratio and the median of the rounds' ratios. Build with the release preset.
#include "BenchInvoices.h"
#include "renaming/InvoiceReader.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace
{

using namespace rivanome;

class TMemoryStream final : public TByteStream
{
public:
    explicit TMemoryStream(const std::string& bytes) : fBytes(bytes) {}

    std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override
    {
        if (offset >= fBytes.size())
            return 0;
        const std::size_t n = std::min<std::size_t>(size, fBytes.size() - offset);
        std::memcpy(buffer, fBytes.data() + offset, n);
        return n;
    }

private:
    const std::string& fBytes;
};

// Seconds for one pass over the files; sink keeps the compiler from dropping the work.
template <typename TRead>
double Pass(const std::vector<std::string>& files, TRead read, std::size_t& sink)
{
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& bytes : files) {
        TMemoryStream stream(bytes);
        sink += read(stream).Numero.size();
    }
    return bench::Seconds(start);
}

void Compare(const char* kind, const std::vector<std::string>& files, int rounds)
{
    const auto before = [](TMemoryStream& stream) { return FindInvoiceFields(ReadInvoiceHead(stream), true); };
    const auto now = [](TMemoryStream& stream) { return ReadInvoiceFields(stream, true); };
    std::vector<double> baseline;
    std::vector<double> reading;
    std::vector<double> ratios;
    std::size_t sink = 0;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            baseline.push_back(Pass(files, before, sink));
            reading.push_back(Pass(files, now, sink));
        } else {
            reading.push_back(Pass(files, now, sink));
            baseline.push_back(Pass(files, before, sink));
        }
        ratios.push_back(reading.back() / baseline.back());
    }
    const double perFileBefore = bench::Median(baseline) / static_cast<double>(files.size()) * 1e6;
    const double perFileNow = bench::Median(reading) / static_cast<double>(files.size()) * 1e6;
    std::printf("%-34s %10.2f us %10.2f us %8.3f %8.3f   (%zu)\n", kind, perFileBefore, perFileNow,
                perFileNow / perFileBefore, bench::Median(ratios), sink);
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 7;
    int count = 2000;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--files") == 0) {
            count = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--only") == 0) {
            only = argv[i + 1];
        }
    }
    std::vector<std::string> plain, binary, base64, longHeader;
    for (int n = 0; n < count; ++n) {
        const std::string xml = bench::Invoice(n);
        plain.push_back(xml);
        binary.push_back(bench::Envelope(xml));
        base64.push_back(bench::Base64Envelope(xml));
        test::TInvoice values;
        values.Numero = std::to_string(n);
        values.HeaderPadding = 20000;
        longHeader.push_back(test::InvoiceXml(values));
    }
    std::printf("%-34s %13s %13s %8s %8s\n", "invoices", "head + search", "ReadFields", "ratio", "pairs");
    const std::pair<const char*, const std::vector<std::string>*> kinds[] = {
        {"plain XML, values in the head", &plain},
        {"binary .p7m, values in the head", &binary},
        {"base64 .p7m, values in the head", &base64},
        {"plain XML, header past the head", &longHeader},
    };
    for (const auto& [label, files] : kinds) {
        if (std::string_view(label).find(only) != std::string_view::npos)
            Compare(label, *files, rounds);
    }
    return 0;
}
