// Whole rename runs through rivanome-cli against the floor of the system calls a rename needs.
//
//   bench_run [--cli PATH] [--data DIR] [SIZES...]      (default sizes: 2000 20000)
//
// Each size gets a fresh folder of invoices (generated plain XML and p7m-like envelopes, plus the real
// samples of tests/data), built twice: once renamed by rivanome-cli, once by the floor loop (write probe,
// one open and read of 10240 bytes, existence test, move without replace). Build with the release preset.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

std::string Invoice(int n, bool supplierFirst)
{
    const std::string party = supplierFirst ? "<CedentePrestatore><DatiAnagrafici><IdFiscaleIVA><IdPaese>IT</IdPaese>"
                                              "<IdCodice>01234567890</IdCodice></IdFiscaleIVA><Anagrafica>"
                                              "<Denominazione>ACME S.R.L.</Denominazione></Anagrafica>"
                                              "</DatiAnagrafici></CedentePrestatore>"
                                            : "";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><p:FatturaElettronica versione=\"FPR12\">"
           "<FatturaElettronicaHeader>" +
           party + std::string(1500, ' ') +
           "</FatturaElettronicaHeader><FatturaElettronicaBody><DatiGenerali><DatiGeneraliDocumento>"
           "<TipoDocumento>TD01</TipoDocumento><Divisa>EUR</Divisa><Data>2024-03-15</Data><Numero>" +
           std::to_string(n) + "/A</Numero></DatiGeneraliDocumento></DatiGenerali>" + std::string(6000, 'x') +
           "</FatturaElettronicaBody></p:FatturaElettronica>";
}

std::string Envelope(const std::string& xml)
{
    std::string head = "\x30\x80\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02\xA0\x80\x30\x80\x02\x01\x01";
    head.append(300, '\0');
    return head + xml + std::string(2000, '\0');
}

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Fills folder with count invoices; every third one is an envelope, and the real samples come first.
void BuildFolder(const fs::path& folder, int count, const fs::path& samples)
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
        const std::string xml = Invoice(n, true);
        char name[64];
        if (n % 3 == 0) {
            std::snprintf(name, sizeof name, "IT01234567890_%06d.xml.p7m", n);
            WriteBytes(folder / name, Envelope(xml));
        } else {
            std::snprintf(name, sizeof name, "IT01234567890_%06d.xml", n);
            WriteBytes(folder / name, xml);
        }
    }
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The syscalls of one rename, nothing else: the lower bound for any implementation.
double FloorRun(const fs::path& folder)
{
    const auto start = std::chrono::steady_clock::now();
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    std::vector<char> buffer(10240);
    for (const fs::path& file : files) {
        const int probe = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0)
            continue;
        const bool locked = ::flock(probe, LOCK_EX | LOCK_NB) == 0;
        ::close(probe);
        if (!locked)
            continue;
        const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), 0);
        ::close(fd);
        if (n <= 0)
            continue;
        const fs::path target = folder / ("R " + file.filename().string());
        struct stat st{};
        if (::stat(target.c_str(), &st) == 0)
            continue;
        ::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    }
    return Seconds(start);
}

// Runs the CLI on the folder, output discarded; returns seconds and the child's peak memory in KiB.
double CliRun(const std::string& cli, const fs::path& folder, long& maxRssKiB)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        ::execl(cli.c_str(), cli.c_str(), folder.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    maxRssKiB = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
        std::fprintf(stderr, "rivanome-cli failed (status %d)\n", status);
    return Seconds(start);
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path self = fs::canonical("/proc/self/exe");
    std::string cli = (self.parent_path().parent_path() / "src/cli/rivanome-cli").string();
    fs::path data = fs::path(RIVANOME_SOURCE_DIR) / "tests/data";
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cli") == 0 && i + 1 < argc)
            cli = argv[++i];
        else if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc)
            data = argv[++i];
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty())
        sizes = {2000, 20000};

    const fs::path root = fs::temp_directory_path() / ("rivanome_bench_run_" + std::to_string(::getpid()));
    std::printf("%10s %12s %12s %8s %12s %14s\n", "files", "floor s", "cli s", "ratio", "cli us/file",
                "cli peak KiB");
    for (const int size : sizes) {
        BuildFolder(root / "floor", size, data);
        const double floor = FloorRun(root / "floor");
        BuildFolder(root / "cli", size, data);
        long rss = 0;
        const double run = CliRun(cli, root / "cli", rss);
        std::printf("%10d %12.3f %12.3f %8.2f %12.1f %14ld\n", size, floor, run, run / floor, run * 1e6 / size,
                    rss);
        std::fflush(stdout);
    }
    fs::remove_all(root);
    return 0;
}
