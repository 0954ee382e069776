#ifndef RIVANOME_BENCH_BENCHINVOICES_H
#define RIVANOME_BENCH_BENCHINVOICES_H

// Invoice folders, rivanome-cli runs and timing helpers shared by the benchmarks.
#include "SignedEnvelope.h"
#include "support/Invoices.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace rivanome::bench
{

namespace fs = std::filesystem;

// Invoice n as the benchmarks use it: real-sized (about 7.7 KB, more with a longer body), the number "n/A".
inline std::string Invoice(int n, std::size_t bodyBytes = 6000)
{
    test::TInvoice invoice;
    invoice.Data = "2024-03-15";
    invoice.Numero = std::to_string(n) + "/A";
    invoice.SupplierName = "ACME S.R.L.";
    invoice.HeaderPadding = 1500;
    invoice.BodyPadding = bodyBytes;
    return test::InvoiceXml(invoice);
}

// A signed envelope as signers write it: BER with indefinite lengths, the invoice in 1000-byte pieces,
// then certificate and signature stand-ins.
inline std::string Envelope(const std::string& xml)
{
    return test::SignedData(test::Octets(xml, 1000), true, test::kSignedDataOid, 4000);
}

// The same envelope as base64 text with CRLF line breaks every 76 characters.
inline std::string Base64Envelope(const std::string& xml)
{
    return test::Base64(Envelope(xml), 76);
}

inline void WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Fills folder with count invoices; every third one is an envelope, and the real samples come first.
inline void BuildFolder(const fs::path& folder, int count, const fs::path& samples)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    int made = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(samples, ec)) {
        const std::string ext = entry.path().extension().string();
        if (made < count && (ext == ".xml" || ext == ".p7m")) {
            fs::copy_file(entry.path(), folder / ("sample_" + entry.path().filename().string()), ec);
            ++made;
        }
    }
    for (int n = made; n < count; ++n) {
        const std::string xml = Invoice(n);
        char name[64];
        if (n % 3 == 0) {
            std::snprintf(name, sizeof name, "IT01234567890_%06d.xml.p7m", n);
            WriteBytes(folder / name, Envelope(xml));
        } else {
            std::snprintf(name, sizeof name, "IT01234567890_%06d.xml", n);
            WriteBytes(folder / name, xml);
        }
    }
    // Written back now, so the timed run does not share the disk with the write-back.
    ::sync();
}

// A delivery receipt of the exchange system about the invoice named invoiceName (about 1 KB, as one is).
inline std::string Receipt(const std::string& invoiceName)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<ns3:RicevutaConsegna xmlns:ns3=\"http://ivaservizi.agenziaentrate.gov.it/docs/xsd/messaggi/v1.0\" "
           "versione=\"1.0\">\n  <IdentificativoSdI>4561237</IdentificativoSdI>\n  <NomeFile>" +
           invoiceName + "</NomeFile>\n  <Hash>" + std::string(64, 'a') +
           "</Hash>\n  <DataOraRicezione>2024-03-15T10:15:22.000+01:00</DataOraRicezione>\n"
           "  <DataOraConsegna>2024-03-15T10:17:40.000+01:00</DataOraConsegna>\n  <MessageId>98765431</MessageId>\n" +
           std::string(600, ' ') + "\n</ns3:RicevutaConsegna>\n";
}

// Beside every generated invoice of a BuildFolder folder, its delivery receipt "<stem>_RC_001.xml".
inline void AddReceipts(const fs::path& folder)
{
    std::vector<std::string> invoices;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("IT01234567890_", 0) == 0)
            invoices.push_back(name);
    }
    for (const std::string& name : invoices)
        WriteBytes(folder / (name.substr(0, name.find('.')) + "_RC_001.xml"), Receipt(name));
    ::sync();
}

enum class TInvoiceKind
{
    Xml,
    SignedP7m,
    Base64P7m,
};

// Fills folder with count invoices of one kind, each with a body long enough that the head is only a part.
inline void BuildUniformFolder(const fs::path& folder, int count, TInvoiceKind kind)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (int n = 0; n < count; ++n) {
        const std::string xml = Invoice(n, 20000);
        char name[64];
        std::snprintf(name, sizeof name,
                      kind == TInvoiceKind::Xml ? "IT01234567890_%06d.xml" : "IT01234567890_%06d.xml.p7m", n);
        WriteBytes(folder / name, kind == TInvoiceKind::Xml         ? xml
                                  : kind == TInvoiceKind::SignedP7m ? Envelope(xml)
                                                                    : Base64Envelope(xml));
    }
    ::sync();
}

// rivanome-cli of the build folder the running benchmark belongs to.
inline std::string DefaultCli()
{
    return (fs::canonical("/proc/self/exe").parent_path().parent_path() / "src/cli/rivanome-cli").string();
}

// The middle value of a non-empty list (the upper middle one of an even count).
inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Processor time (user + system) in seconds.
inline double CpuSeconds(const struct rusage& usage)
{
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Variables set for a child process only (name, value).
using TEnvironment = std::vector<std::pair<std::string, std::string>>;

namespace detail
{

struct TCliResult
{
    int Status = 0;
    long MaxRssKiB = 0;
    double CpuSeconds = 0;
    double Seconds = 0;
};

// Forks and runs the CLI, output discarded, and waits for it.
inline TCliResult RunCliChild(const std::string& cli, const std::string& folder, const TEnvironment& environment,
                              const std::string& option)
{
    TCliResult result;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const auto& [name, value] : environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        if (!option.empty()) {
            ::execl(cli.c_str(), cli.c_str(), option.c_str(), folder.c_str(), static_cast<char*>(nullptr));
        } else {
            ::execl(cli.c_str(), cli.c_str(), folder.c_str(), static_cast<char*>(nullptr));
        }
        ::_exit(127);
    }
    struct rusage usage
    {
    };
    ::wait4(pid, &result.Status, 0, &usage);
    result.Seconds = Seconds(start);
    result.MaxRssKiB = usage.ru_maxrss;
    result.CpuSeconds = CpuSeconds(usage);
    return result;
}

// Moves size bytes with call (a read or a write of the pipe) in as many calls as it takes.
template <typename TPointer, typename TCall>
inline bool Whole(TPointer at, std::size_t size, TCall call)
{
    while (size > 0) {
        const ssize_t n = call(at, size);
        if (n <= 0)
            return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

inline bool WriteAll(int fd, const void* data, std::size_t size)
{
    return Whole(static_cast<const char*>(data), size,
                 [fd](const char* at, std::size_t n) { return ::write(fd, at, n); });
}

inline bool ReadAll(int fd, void* data, std::size_t size)
{
    return Whole(static_cast<char*>(data), size, [fd](char* at, std::size_t n) { return ::read(fd, at, n); });
}

inline bool WriteText(int fd, const std::string& text)
{
    const std::size_t size = text.size();
    return WriteAll(fd, &size, sizeof size) && WriteAll(fd, text.data(), size);
}

inline bool ReadText(int fd, std::string& text)
{
    std::size_t size = 0;
    if (!ReadAll(fd, &size, sizeof size))
        return false;
    text.resize(size);
    return ReadAll(fd, text.data(), size);
}

// A small process that runs the CLIs. Linux carries a process's peak resident size across exec, so a CLI forked
// from the benchmark, grown by its folders and tables, would report the benchmark's peak as its own.
struct TLauncher
{
    int Requests = -1;
    int Results = -1;
};

inline TLauncher& Launcher()
{
    static TLauncher launcher;
    return launcher;
}

} // namespace detail

// Forks the process that runs the CLIs, while the benchmark is still small: call first thing in main. Without it
// the CLIs are forked from the benchmark itself, and their peak memory counts the benchmark's.
inline void StartCliLauncher()
{
    int requests[2];
    int results[2];
    if (::pipe(requests) != 0 || ::pipe(results) != 0)
        return;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(requests[1]);
        ::close(results[0]);
        for (;;) {
            std::string cli;
            std::string folder;
            std::string option;
            std::size_t count = 0;
            if (!detail::ReadText(requests[0], cli) || !detail::ReadText(requests[0], folder) ||
                !detail::ReadText(requests[0], option) || !detail::ReadAll(requests[0], &count, sizeof count))
                ::_exit(0);
            TEnvironment environment(count);
            for (auto& [name, value] : environment) {
                if (!detail::ReadText(requests[0], name) || !detail::ReadText(requests[0], value))
                    ::_exit(0);
            }
            const detail::TCliResult result = detail::RunCliChild(cli, folder, environment, option);
            if (!detail::WriteAll(results[1], &result, sizeof result))
                ::_exit(0);
        }
    }
    ::close(requests[0]);
    ::close(results[1]);
    if (pid < 0) {
        ::close(requests[1]);
        ::close(results[0]);
        return;
    }
    detail::Launcher() = {requests[1], results[0]};
}

// Runs the CLI on the folder, output discarded; returns seconds and the child's peak memory in KiB
// (and, when asked, its processor time). environment is set in the child alone; option, when given, goes
// before the folder.
inline double CliRun(const std::string& cli, const fs::path& folder, long& maxRssKiB, double* cpuSeconds = nullptr,
                     const TEnvironment& environment = {}, const char* option = nullptr)
{
    const std::string optionText = option != nullptr ? option : "";
    detail::TCliResult result;
    detail::TLauncher& launcher = detail::Launcher();
    bool launched = false;
    if (launcher.Requests >= 0) {
        // The launcher was forked at the start: the benchmark's environment as it is now goes along.
        TEnvironment all;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            const std::size_t equals = text.find('=');
            if (equals != std::string::npos)
                all.emplace_back(text.substr(0, equals), text.substr(equals + 1));
        }
        all.insert(all.end(), environment.begin(), environment.end());
        const std::size_t count = all.size();
        launched = detail::WriteText(launcher.Requests, cli) && detail::WriteText(launcher.Requests, folder.string()) &&
                   detail::WriteText(launcher.Requests, optionText) &&
                   detail::WriteAll(launcher.Requests, &count, sizeof count);
        for (const auto& [name, value] : all) {
            launched =
                launched && detail::WriteText(launcher.Requests, name) && detail::WriteText(launcher.Requests, value);
        }
        launched = launched && detail::ReadAll(launcher.Results, &result, sizeof result);
    }
    if (!launched)
        result = detail::RunCliChild(cli, folder.string(), environment, optionText);
    maxRssKiB = result.MaxRssKiB;
    if (cpuSeconds != nullptr)
        *cpuSeconds = result.CpuSeconds;
    if (!WIFEXITED(result.Status) || WEXITSTATUS(result.Status) > 1)
        std::fprintf(stderr, "rivanome-cli failed (status %d)\n", result.Status);
    return result.Seconds;
}

} // namespace rivanome::bench

#endif
