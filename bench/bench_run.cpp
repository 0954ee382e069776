// Whole rename runs through rivanome-cli against the floor of the system calls a rename needs, and the cost
// of the run's journal (undo) against the same run with its journal turned off.
//
//   bench_run [--cli PATH] [--baseline PATH] [--data DIR] [--repeat N] [--kinds N] [--journal-rounds N]
//             [SIZES...]        (default: 3 repeats, sizes 2000 20000, kinds over 2000 files, 21 journal rounds)
//   bench_run --companion-rounds N --baseline PATH [--cli PATH] [SIZES...]
//
// With --companion-rounds only the companions' table is made: the CLI against the baseline in N pairs of runs of
// alternating order, on each size's folder as it is and with a delivery receipt "<stem>_RC_001.xml" beside every
// generated invoice (the baseline leaves receipts where they are, the CLI moves them with their invoice).
//
// Each size gets a fresh folder of invoices (generated plain XML and signed envelopes, plus the real
// samples of tests/data), built four times: once renamed by rivanome-cli, three times by the floor loop (write
// probe, one open and read of 10240 bytes, existence test, move without replace): plain, with what the log
// and the regular-file checks add, and making the CLI's own moves (names and order from its preview). With
// --baseline, an earlier rivanome-cli renames another copy in the same rounds, and the table gives the ratio
// of the two. Then one folder per kind of file (plain XML, binary .p7m, base64 .p7m; 28 KB invoices, so the
// head is a part of each) gives the processor time per file and, against plain XML, the cost of opening one envelope.
// Last, for each size, the CLI with its journal against the CLI with the journal turned off (a state folder
// that cannot be made, and --no-undo), in pairs whose order alternates; a shared
// machine disturbs single runs by more than the journal costs, so the pairs are many and the table gives
// the ratio of the medians, of the fastest runs, and the median of the pairs' ratios. Build with the
// release preset.
//
//   bench_run --latency-us US[,US...] [--cli PATH] [--baseline PATH] [--repeat N] [SIZES...]
//             (default: 5 repeats, size 2000; e.g. --latency-us 200,1000,5000)
//
// A network share instead of the local disk: the latency shim (LatencyShim.cpp, preloaded) makes every
// file-system call on the folder wait US microseconds, and only the latency table is made. Per round: the time
// of one waited call (a stat on the folder, timed in a child under the shim), so the limit of one round trip
// per file is files x that time; the floor of a share in a child under the shim (open, lock, read, close, move
// without replace: five round trips per file); the CLI with read-ahead
// turned off (the benchmark-only switch RIVANOME_READ_AHEAD=0 in its environment: the sequential run); the
// CLI as users get it; and with --baseline an earlier CLI. Each column's waits per file are the shim's count of
// waited calls over the files.
#include "BenchInvoices.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{

using namespace rivanome::bench;

// The files' names in the folder and their new names, in the order of the CLI's preview.
using TNewNames = std::vector<std::pair<std::string, std::string>>;

// The syscalls of one rename, nothing else: the lower bound for any implementation. With reportLines, also
// what the program's contract adds per file: the regular-file checks of both opens and the flushed log and
// trace lines. Files move in the folder's order to their own name with "R " before it; with names, the same
// moves as the program's (its names, its order: in a large folder a rename's cost depends on both).
double FloorRun(const fs::path& folder, bool reportLines, const TNewNames* names = nullptr)
{
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::pair<fs::path, fs::path>> moves;
    for (const auto& entry : fs::directory_iterator(folder))
        moves.emplace_back(entry.path(), folder / ("R " + entry.path().filename().string()));
    if (names != nullptr) {
        moves.clear();
        for (const auto& [from, to] : *names)
            moves.emplace_back(folder / from, folder / to);
    }
    std::vector<char> buffer(10240);
    for (const auto& [file, target] : moves) {
        const int probe = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0)
            continue;
        struct stat kind = {};
        if (reportLines)
            ::fstat(probe, &kind);
        const bool locked = ::flock(probe, LOCK_EX | LOCK_NB) == 0;
        ::close(probe);
        if (!locked)
            continue;
        const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (reportLines)
            ::fstat(fd, &kind);
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), 0);
        ::close(fd);
        if (n <= 0)
            continue;
        struct stat st = {};
        if (::stat(target.c_str(), &st) == 0)
            continue;
        if (reportLines && ::write(devNull, file.c_str(), 40) < 0)
            continue;
        ::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
        if (reportLines && ::write(devNull, target.c_str(), 40) < 0)
            continue;
    }
    ::close(devNull);
    return Seconds(start);
}

// The calls a rename needs where each is a round trip: one open that reads and writes, its lock, one read of
// the head, the close and the move without replace, which is also the test that the name is free.
double ShareFloorRun(const fs::path& folder)
{
    const auto start = std::chrono::steady_clock::now();
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    std::vector<char> buffer(10240);
    for (const fs::path& file : files) {
        const int fd = ::open(file.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        const ssize_t n = locked ? ::pread(fd, buffer.data(), buffer.size(), 0) : 0;
        ::close(fd);
        if (n <= 0)
            continue;
        const fs::path target = folder / ("R " + file.filename().string());
        ::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    }
    return Seconds(start);
}

// Processor time per file (user + system, less disturbed by a busy machine than the clock) for each kind
// of folder, the kinds and the two CLIs alternating within every round; medians over the rounds.
void RunKinds(const std::string& cli, const std::string& baseline, const fs::path& root, int count, int repeat)
{
    const struct
    {
        const char* name;
        TInvoiceKind kind;
    } kinds[] = {{"xml", TInvoiceKind::Xml}, {"p7m", TInvoiceKind::SignedP7m}, {"p7m b64", TInvoiceKind::Base64P7m}};
    constexpr std::size_t kKinds = std::size(kinds);
    std::vector<double> cpu[kKinds];
    std::vector<double> baseCpu[kKinds];
    for (int r = 0; r < repeat; ++r) {
        for (std::size_t k = 0; k < kKinds; ++k) {
            long rss = 0;
            double seconds = 0;
            BuildUniformFolder(root / "kind", count, kinds[k].kind);
            CliRun(cli, root / "kind", rss, &seconds);
            cpu[k].push_back(seconds * 1e6 / count);
            if (!baseline.empty()) {
                BuildUniformFolder(root / "kind", count, kinds[k].kind);
                CliRun(baseline, root / "kind", rss, &seconds);
                baseCpu[k].push_back(seconds * 1e6 / count);
            }
        }
    }
    std::printf("\nprocessor time per file, us (%d files of each kind, median of %d rounds)\n", count, repeat);
    std::printf("%8s %9s %12s %9s %12s %8s\n", "kind", "cli", "cli - xml", "base", "base - xml", "vs base");
    for (std::size_t k = 0; k < kKinds; ++k) {
        const double mine = Median(cpu[k]);
        const double base = baseline.empty() ? 0 : Median(baseCpu[k]);
        const double baseXml = baseline.empty() ? 0 : Median(baseCpu[0]);
        std::printf("%8s %9.1f %12.1f %9.1f %12.1f %8.3f\n", kinds[k].name, mine, mine - Median(cpu[0]), base,
                    base - baseXml, base > 0 ? mine / base : 0.0);
    }
}

// Where the CLI's journal goes when it is turned off (with --no-undo): nowhere.
constexpr const char* kStateOff = "/dev/null/no-journal";

// The journal's cost: pairs of runs of the same folder with the journal off and on, the order alternating
// from pair to pair so that neither side always follows the other's writes.
void RunJournal(const std::string& cli, const fs::path& root, const fs::path& data, const std::vector<int>& sizes,
                int rounds)
{
    const std::string stateOn = (root / "state").string();
    std::printf("\njournal on against off (%d pairs per size)\n", rounds);
    std::printf("%8s %10s %10s %10s %10s %12s %12s %12s\n", "files", "off med s", "on med s", "off min s", "on min s",
                "ratio med", "ratio min", "pair ratio");
    for (const int size : sizes) {
        std::vector<double> off;
        std::vector<double> on;
        std::vector<double> pairs;
        long rss = 0;
        for (int r = 0; r < rounds; ++r) {
            double offSeconds = 0;
            double onSeconds = 0;
            for (int side = 0; side < 2; ++side) {
                const bool journal = (side == 0) == (r % 2 == 1);
                ::setenv("XDG_STATE_HOME", journal ? stateOn.c_str() : kStateOff, 1);
                BuildFolder(root / "cli", size, data);
                (journal ? onSeconds : offSeconds) = CliRun(cli, root / "cli", rss, nullptr, {}, "--no-undo");
            }
            off.push_back(offSeconds);
            on.push_back(onSeconds);
            pairs.push_back(onSeconds / offSeconds);
        }
        ::setenv("XDG_STATE_HOME", stateOn.c_str(), 1);
        const double offMin = *std::min_element(off.begin(), off.end());
        const double onMin = *std::min_element(on.begin(), on.end());
        std::printf("%8d %10.4f %10.4f %10.4f %10.4f %12.3f %12.3f %12.3f\n", size, Median(off), Median(on), offMin,
                    onMin, Median(on) / Median(off), onMin / offMin, Median(pairs));
        std::fflush(stdout);
    }
}

// Waits of one latency run: the shim's report file, read and removed.
long ReadWaits(const fs::path& report)
{
    long waits = 0;
    if (FILE* file = std::fopen(report.c_str(), "r")) {
        if (std::fscanf(file, "waits %ld", &waits) != 1)
            waits = 0;
        std::fclose(file);
    }
    std::error_code ec;
    fs::remove(report, ec);
    return waits;
}

// The environment of a child that sees folder as a share with the given latency.
TEnvironment ShareEnvironment(const fs::path& folder, long latencyUs, const fs::path& report)
{
    return {{"LD_PRELOAD", RIVANOME_LATENCY_SHIM},
            {"RIVANOME_LATENCY_DIR", folder.string()},
            {"RIVANOME_LATENCY_US", std::to_string(latencyUs)},
            {"RIVANOME_LATENCY_REPORT", report.string()}};
}

// Runs this benchmark again as a child under the shim, in one of its child modes; returns what it prints (a
// number of seconds).
double ChildRun(const std::string& mode, const fs::path& folder, const TEnvironment& environment)
{
    int out[2];
    if (::pipe(out) != 0)
        return 0;
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const auto& [name, value] : environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::execl("/proc/self/exe", "bench_run", mode.c_str(), folder.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    char text[64] = {};
    const ssize_t n = ::read(out[0], text, sizeof text - 1);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return n > 0 ? std::atof(text) : 0;
}

// The time of one waited call: stats of the folder, as the shim makes them wait.
double OneCallSeconds(const fs::path& folder)
{
    constexpr int kCalls = 100;
    const auto start = std::chrono::steady_clock::now();
    struct stat st = {};
    for (int i = 0; i < kCalls; ++i)
        ::stat(folder.c_str(), &st);
    return Seconds(start) / kCalls;
}

struct TLatencyColumn
{
    std::vector<double> Seconds;
    std::vector<double> Waits;
};

void RunLatency(const std::string& cli, const std::string& baseline, const fs::path& root, const fs::path& data,
                const std::vector<int>& sizes, const std::vector<long>& latencies, int repeat)
{
    const fs::path folder = root / "share";
    const fs::path report = root / "waits.txt";
    std::printf("latency: every call on the folder waits; medians of %d rounds; waits/file from the shim\n", repeat);
    std::printf("%6s %6s %8s %8s %8s %8s %8s %8s %9s %9s %8s %7s %7s %7s %7s\n", "us", "files", "call us", "limit s",
                "floor s", "seq s", "cli s", "base s", "cli/lim", "seq/cli", "base/cli", "w floor", "w seq", "w cli",
                "w base");
    for (const long latency : latencies) {
        const TEnvironment share = ShareEnvironment(folder, latency, report);
        TEnvironment sequential = share;
        sequential.emplace_back("RIVANOME_READ_AHEAD", "0");
        for (const int size : sizes) {
            std::vector<double> calls;
            TLatencyColumn floor;
            TLatencyColumn seq;
            TLatencyColumn run;
            TLatencyColumn base;
            long rss = 0;
            const auto note = [&](TLatencyColumn& column, double seconds) {
                column.Seconds.push_back(seconds);
                column.Waits.push_back(static_cast<double>(ReadWaits(report)) / size);
            };
            for (int r = 0; r < repeat; ++r) {
                fs::create_directories(folder);
                calls.push_back(ChildRun("--call-child", folder, share));
                ReadWaits(report);
                BuildFolder(folder, size, data);
                note(floor, ChildRun("--floor-child", folder, share));
                BuildFolder(folder, size, data);
                note(seq, CliRun(cli, folder, rss, nullptr, sequential));
                BuildFolder(folder, size, data);
                note(run, CliRun(cli, folder, rss, nullptr, share));
                if (!baseline.empty()) {
                    BuildFolder(folder, size, data);
                    note(base, CliRun(baseline, folder, rss, nullptr, share));
                }
            }
            const double limit = Median(calls) * size;
            const double cliSeconds = Median(run.Seconds);
            const double baseSeconds = baseline.empty() ? 0 : Median(base.Seconds);
            std::printf("%6ld %6d %8.1f %8.3f %8.3f %8.3f %8.3f %8.3f %9.2f %9.2f %8.2f %7.2f %7.2f %7.2f %7.2f\n",
                        latency, size, Median(calls) * 1e6, limit, Median(floor.Seconds), Median(seq.Seconds),
                        cliSeconds, baseSeconds, cliSeconds / limit, Median(seq.Seconds) / cliSeconds,
                        baseSeconds / cliSeconds, Median(floor.Waits), Median(seq.Waits), Median(run.Waits),
                        baseline.empty() ? 0.0 : Median(base.Waits));
            std::fflush(stdout);
        }
    }
}

// Splits "200,1000,5000".
std::vector<long> ParseLatencies(const char* text)
{
    std::vector<long> values;
    for (const char* p = text; *p != '\0';) {
        char* end = nullptr;
        const long value = std::strtol(p, &end, 10);
        if (end == p)
            break;
        if (value > 0)
            values.push_back(value);
        p = *end == ',' ? end + 1 : end;
    }
    return values;
}

// What the command line asks for; sizes empty means the mode's default.
struct BenchOptions
{
    std::string Cli = DefaultCli();
    std::string Baseline;
    int KindFiles = 2000;
    fs::path Data = fs::path(RIVANOME_SOURCE_DIR) / "tests/data";
    std::vector<int> Sizes;
    int Repeat = 3;
    int JournalRounds = 21;
    int CompanionRounds = 0;
    bool RepeatGiven = false;
    std::vector<long> Latencies;
};

// Anything that is not an option with its value is a size.
BenchOptions ParseOptions(int argc, char** argv)
{
    BenchOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cli") == 0 && i + 1 < argc) {
            options.Cli = argv[++i];
        } else if (std::strcmp(argv[i], "--baseline") == 0 && i + 1 < argc) {
            options.Baseline = argv[++i];
        } else if (std::strcmp(argv[i], "--kinds") == 0 && i + 1 < argc) {
            options.KindFiles = std::max(0, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--companion-rounds") == 0 && i + 1 < argc) {
            options.CompanionRounds = std::max(0, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--journal-rounds") == 0 && i + 1 < argc) {
            options.JournalRounds = std::max(0, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
            options.Data = argv[++i];
        } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            options.Repeat = std::max(1, std::atoi(argv[++i]));
            options.RepeatGiven = true;
        } else if (std::strcmp(argv[i], "--latency-us") == 0 && i + 1 < argc) {
            options.Latencies = ParseLatencies(argv[++i]);
        } else {
            options.Sizes.push_back(std::atoi(argv[i]));
        }
    }
    return options;
}

// The children of the latency table: they run under the shim and print their seconds. False when argv
// asks for no child.
bool RunChild(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--floor-child") == 0) {
        std::printf("%.6f\n", ShareFloorRun(argv[2]));
        return true;
    }
    if (argc == 3 && std::strcmp(argv[1], "--call-child") == 0) {
        std::printf("%.9f\n", OneCallSeconds(argv[2]));
        return true;
    }
    return false;
}

// The new names of the folder's files from the CLI's preview (its lines: N) "old"  ->  "new").
TNewNames PreviewNames(const std::string& cli, const fs::path& folder)
{
    TNewNames names;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return names;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeEnds[1], 1);
        ::close(pipeEnds[0]);
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, 2);
        ::execl(cli.c_str(), cli.c_str(), "--dry-run", folder.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    FILE* out = ::fdopen(pipeEnds[0], "r");
    char line[4096];
    constexpr std::string_view kArrow = "\"  ->  \"";
    while (out != nullptr && std::fgets(line, sizeof line, out) != nullptr) {
        const std::string_view text(line);
        const std::size_t open = text.find('"');
        const std::size_t arrow = text.find(kArrow);
        const std::size_t close = text.rfind('"');
        if (open == std::string_view::npos || arrow == std::string_view::npos || close <= arrow + kArrow.size())
            continue;
        names.emplace_back(text.substr(open + 1, arrow - open - 1),
                           text.substr(arrow + kArrow.size(), close - arrow - kArrow.size()));
    }
    if (out != nullptr) {
        std::fclose(out);
    } else {
        ::close(pipeEnds[0]);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return names;
}

// One row of the main table. Medians of alternating floor and CLI runs, so a busy machine slows both alike.
void RunSize(const BenchOptions& options, const fs::path& root, int size)
{
    std::vector<double> floors;
    std::vector<double> floorsIo;
    std::vector<double> floorsNamed;
    std::vector<double> runs;
    std::vector<double> baseRuns;
    std::vector<double> cpuRuns;
    std::vector<double> baseCpuRuns;
    long rss = 0;
    long baseRss = 0;
    BuildFolder(root / "floor", size, options.Data);
    const TNewNames names = PreviewNames(options.Cli, root / "floor");
    for (int r = 0; r < options.Repeat; ++r) {
        BuildFolder(root / "floor", size, options.Data);
        floors.push_back(FloorRun(root / "floor", false));
        BuildFolder(root / "floor", size, options.Data);
        floorsNamed.push_back(FloorRun(root / "floor", false, &names));
        BuildFolder(root / "floor", size, options.Data);
        floorsIo.push_back(FloorRun(root / "floor", true));
        BuildFolder(root / "cli", size, options.Data);
        double cpu = 0;
        runs.push_back(CliRun(options.Cli, root / "cli", rss, &cpu));
        cpuRuns.push_back(cpu);
        if (!options.Baseline.empty()) {
            BuildFolder(root / "cli", size, options.Data);
            baseRuns.push_back(CliRun(options.Baseline, root / "cli", baseRss, &cpu));
            baseCpuRuns.push_back(cpu);
        }
    }
    const double floor = Median(floors);
    const double floorIo = Median(floorsIo);
    const double floorNamed = Median(floorsNamed);
    const double run = Median(runs);
    const double base = options.Baseline.empty() ? 0 : Median(baseRuns);
    const double baseCpu = options.Baseline.empty() ? 0 : Median(baseCpuRuns);
    std::printf("%8d %9.3f %9.3f %9.3f %9.3f %7.2f %7.2f %7.2f %11.1f %13ld %9.3f %8.3f %12.3f %14ld\n", size, floor,
                floorIo, floorNamed, run, run / floor, run / floorIo, run / floorNamed, run * 1e6 / size, rss, base,
                base > 0 ? run / base : 0.0, baseCpu > 0 ? Median(cpuRuns) / baseCpu : 0.0, baseRss);
    std::fflush(stdout);
}

// The companions' cost: the CLI against the baseline on the same folder, without receipts and with one receipt
// beside every invoice, in pairs whose order alternates; medians and the median of the pairs' ratios.
void RunCompanions(const BenchOptions& options, const fs::path& root)
{
    std::printf("\nagainst the baseline, without and with a receipt per invoice (%d pairs)\n", options.CompanionRounds);
    std::printf("%8s %10s %10s %10s %12s %12s\n", "files", "receipts", "cli med s", "base med s", "ratio med",
                "pair ratio");
    for (const int size : options.Sizes) {
        for (const bool receipts : {false, true}) {
            std::vector<double> mine;
            std::vector<double> base;
            std::vector<double> pairs;
            long rss = 0;
            for (int r = 0; r < options.CompanionRounds; ++r) {
                double mineSeconds = 0;
                double baseSeconds = 0;
                for (int side = 0; side < 2; ++side) {
                    const bool baseline = (side == 0) == (r % 2 == 1);
                    BuildFolder(root / "cli", size, options.Data);
                    if (receipts)
                        AddReceipts(root / "cli");
                    (baseline ? baseSeconds : mineSeconds) =
                        CliRun(baseline ? options.Baseline : options.Cli, root / "cli", rss);
                }
                mine.push_back(mineSeconds);
                base.push_back(baseSeconds);
                pairs.push_back(mineSeconds / baseSeconds);
            }
            std::printf("%8d %10s %10.4f %10.4f %12.3f %12.3f\n", size, receipts ? "yes" : "no", Median(mine),
                        Median(base), Median(mine) / Median(base), Median(pairs));
            std::fflush(stdout);
        }
    }
}

// The local-disk tables: floor and CLI per size, then the kinds, then the journal.
void RunLocal(const BenchOptions& options, const fs::path& root)
{
    std::printf("%8s %9s %9s %9s %9s %7s %7s %7s %11s %13s %9s %8s %12s %14s\n", "files", "floor s", "floor+io",
                "floor nm", "cli s", "ratio", "ratio+io", "ratio nm", "cli us/file", "cli peak KiB", "base s",
                "vs base", "cpu vs base", "base peak KiB");
    if (options.CompanionRounds > 0 && !options.Baseline.empty()) {
        RunCompanions(options, root);
        return;
    }
    for (const int size : options.Sizes)
        RunSize(options, root, size);
    if (options.KindFiles > 0)
        RunKinds(options.Cli, options.Baseline, root, options.KindFiles, options.Repeat);
    if (options.JournalRounds > 0)
        RunJournal(options.Cli, root, options.Data, options.Sizes, options.JournalRounds);
}

} // namespace

int main(int argc, char** argv)
{
    if (RunChild(argc, argv))
        return 0;
    StartCliLauncher();
    BenchOptions options = ParseOptions(argc, argv);
    const fs::path root = fs::temp_directory_path() / ("rivanome_bench_run_" + std::to_string(::getpid()));
    // Runs keep their journals as users get them, in the benchmark's own folder.
    ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    if (!options.Latencies.empty()) {
        if (options.Sizes.empty())
            options.Sizes = {2000};
        RunLatency(options.Cli, options.Baseline, root, options.Data, options.Sizes, options.Latencies,
                   options.RepeatGiven ? options.Repeat : 5);
    } else {
        if (options.Sizes.empty())
            options.Sizes = {2000, 20000};
        RunLocal(options, root);
    }
    fs::remove_all(root);
    return 0;
}
