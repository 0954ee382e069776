// Whole rename runs through rivanome-cli against the floor of the system calls a rename needs.
//
//   bench_run [--cli PATH] [--data DIR] [SIZES...]      (default sizes: 2000 20000)
//
// Each size gets a fresh folder of invoices (generated plain XML and p7m-like envelopes, plus the real
// samples of tests/data), built twice: once renamed by rivanome-cli, once by the floor loop (write probe,
// one open and read of 10240 bytes, existence test, move without replace). Build with the release preset.
#include "BenchInvoices.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

using namespace rivanome::bench;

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
