// A rename run through the real window against the same run through rivanome-cli, and the log pane
// filling up to many lines.
//
//   bench_gui [--cli PATH] [--data DIR] [--files N] [--rounds N] [--lines N] [--work-us N]
//                               (defaults: 20000 files, 3 rounds, 100000 lines, 40 us of work per line)
//
// Each round builds two identical fresh folders: one is typed into the window (offscreen unless
// QT_QPA_PLATFORM says otherwise) and run by actEsegui, the other is run by rivanome-cli with its output
// discarded; the order alternates between rounds. Trace lines of the window's run are discarded too.
// Then a run that only logs and yields fills MemoLog, timed in chunks. Build with the release preset.
#include "BenchInvoices.h"
#include "gui/FileNameEdit.h"
#include "gui/UnitRivanome.h"
#include "os/Text.h"
#include "renaming/RenameRun.h"

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace
{

using namespace rivanome::bench;

// Lets the window settle: pending events, paints, the idle pass.
void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Types the folder and triggers "Esegui"; returns seconds. The window's trace lines go where the CLI's
// go, to /dev/null.
double WindowRun(rivanome::TFormRivanome& form, const fs::path& folder, int& renamed, double& cpuSeconds)
{
    form.edtFileName->setText(QString::fromStdString(folder.string()));
    Settle();
    std::fflush(stderr);
    const int savedStderr = ::dup(2);
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, 2);
    struct rusage before
    {
    };
    ::getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    form.actEsegui->trigger();
    const double seconds = Seconds(start);
    struct rusage after
    {
    };
    ::getrusage(RUSAGE_SELF, &after);
    cpuSeconds = CpuSeconds(after) - CpuSeconds(before);
    ::dup2(savedStderr, 2);
    ::close(devNull);
    ::close(savedStderr);
    const QString last = form.MemoLog->document()->lastBlock().text();
    renamed = last.startsWith(QStringLiteral("Modificati ")) ? last.section(QLatin1Char(' '), 1, 1).toInt() : 0;
    Settle();
    return seconds;
}

// This thread's processor time, which other processes on a busy machine do not inflate.
double ThreadCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct TOptions
{
    std::string Cli = DefaultCli();
    fs::path Data = fs::path(RIVANOME_SOURCE_DIR) / "tests/data";
    int Files = 20000;
    int Rounds = 3;
    int Lines = 100000;
    int WorkUs = 40;
};

TOptions ParseOptions(int argc, char** argv)
{
    TOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cli") == 0 && i + 1 < argc) {
            options.Cli = argv[++i];
        } else if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
            options.Data = argv[++i];
        } else if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc) {
            options.Files = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            options.Rounds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--lines") == 0 && i + 1 < argc) {
            options.Lines = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--work-us") == 0 && i + 1 < argc) {
            options.WorkUs = std::atoi(argv[++i]);
        }
    }
    return options;
}

// The window's run against the CLI's over identical fresh folders, round by round.
void CompareWithCli(rivanome::TFormRivanome& form, const fs::path& root, const TOptions& options)
{
    std::printf("%d files per run, %s\n", options.Files, QApplication::platformName().toUtf8().constData());
    std::printf("%6s %10s %10s %8s %10s %10s %8s %10s %10s\n", "round", "window s", "cli s", "ratio", "window cpu",
                "cli cpu", "ratio", "renamed", "cli KiB");
    std::vector<double> ratios;
    std::vector<double> cpuRatios;
    double bestWindow = 1e300;
    double bestCli = 1e300;
    for (int round = 1; round <= options.Rounds; ++round) {
        double window = 0;
        double windowCpu = 0;
        double cliSeconds = 0;
        double cliCpu = 0;
        int renamed = 0;
        long rss = 0;
        // The order alternates, so neither side always meets the disk after the other's writes.
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == (round % 2 == 1)) {
                BuildFolder(root / "window", options.Files, options.Data);
                ::sync();
                window = WindowRun(form, root / "window", renamed, windowCpu);
            } else {
                BuildFolder(root / "cli", options.Files, options.Data);
                ::sync();
                cliSeconds = CliRun(options.Cli, root / "cli", rss, &cliCpu);
            }
        }
        ratios.push_back(window / cliSeconds);
        cpuRatios.push_back(windowCpu / cliCpu);
        bestWindow = std::min(bestWindow, window);
        bestCli = std::min(bestCli, cliSeconds);
        std::printf("%6d %10.3f %10.3f %8.2f %10.3f %10.3f %8.2f %10d %10ld\n", round, window, cliSeconds,
                    window / cliSeconds, windowCpu, cliCpu, windowCpu / cliCpu, renamed, rss);
        std::fflush(stdout);
    }
    std::printf("window/cli (goal <= 1.20): median %.2f, best against best %.2f, processor time median %.2f\n\n",
                Median(ratios), bestWindow / bestCli, Median(cpuRatios));
    fs::remove_all(root / "window");
    fs::remove_all(root / "cli");
}

// One chunk of the log pane's filling: its wall time, the time in the window's calls, the repaints.
struct TChunk
{
    double Total = 0;
    double Window = 0;
    double WindowCpu = 0;
    int Repaints = 0;
};

// A run that logs one line per "file" and yields, as a real run does, with workUs of busy work standing in for
// each file; each chunk of lines reports its time in the window's calls (Log and Yield, which holds the pane's
// layout and the repaints), so a pane that slows as it fills shows there.
std::vector<TChunk> FillLogPane(rivanome::TFormRivanome& form, const fs::path& root, int lines, int workUs, int chunk)
{
    std::vector<TChunk> chunks;
    form.SetRunFunction([&](rivanome::TRunEvents& ui) {
        ui.RunStarted();
        TChunk current;
        auto chunkStart = std::chrono::steady_clock::now();
        for (int n = 1; n <= lines; ++n) {
            const auto workEnd = std::chrono::steady_clock::now() + std::chrono::microseconds(workUs);
            while (std::chrono::steady_clock::now() < workEnd) {
            }
            const std::wstring number = std::to_wstring(n);
            const std::wstring line = number + L") \"IT01234567890_" + number + L".xml\"  ->  \"TD01 2024-03-15  " +
                                      number + L"-A  01234567890 ACME S.R.L..xml\"";
            const double cpuStart = ThreadCpuSeconds();
            const auto callStart = std::chrono::steady_clock::now();
            ui.Log(line);
            ui.Yield();
            const double call = Seconds(callStart);
            current.Window += call;
            current.WindowCpu += ThreadCpuSeconds() - cpuStart;
            // A yield that did more than look at the clock.
            if (call > 100e-6)
                ++current.Repaints;
            if (n % chunk == 0) {
                current.Total = Seconds(chunkStart);
                chunks.push_back(current);
                current = TChunk();
                chunkStart = std::chrono::steady_clock::now();
            }
        }
        ui.RunFinished(rivanome::TRunSummary());
    });
    form.edtFileName->setText(QString::fromStdString(root.string()));
    Settle();
    form.actEsegui->trigger();
    form.SetRunFunction({});
    return chunks;
}

void PrintChunks(const std::vector<TChunk>& chunks, int chunk, int linesHeld)
{
    std::printf("%17s %9s %11s %11s %13s %9s\n", "lines", "chunk s", "window s", "us/line", "cpu us/line", "repaints");
    const auto chunkLines = static_cast<std::size_t>(chunk);
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        std::printf("  %7zu-%7zu %9.3f %11.4f %11.2f %13.2f %9d\n", i * chunkLines + 1, (i + 1) * chunkLines,
                    chunks[i].Total, chunks[i].Window, chunks[i].Window * 1e6 / chunk,
                    chunks[i].WindowCpu * 1e6 / chunk, chunks[i].Repaints);
    }
    if (!chunks.empty()) {
        std::printf("window time, last/first chunk: %.2f (processor time %.2f); lines held: %d\n",
                    chunks.back().Window / chunks.front().Window, chunks.back().WindowCpu / chunks.front().WindowCpu,
                    linesHeld);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const TOptions options = ParseOptions(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    rivanome::os::InitLocale();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    const fs::path root = fs::temp_directory_path() / ("rivanome_bench_gui_" + std::to_string(::getpid()));
    fs::create_directories(root);
    // The runs' journals (window and CLI) stay beside the benchmark's folders, out of the user's undo history.
    ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    auto owner = std::make_unique<rivanome::TFormRivanome>((root / "Rivanome.ini").wstring());
    rivanome::TFormRivanome& form = *owner;
    form.show();
    Settle();

    CompareWithCli(form, root, options);
    const int chunk = std::max(1, options.Lines / 10);
    const std::vector<TChunk> chunks = FillLogPane(form, root, options.Lines, options.WorkUs, chunk);
    std::printf("log pane: %d lines, %d us of work per line, chunks of %d lines\n", options.Lines, options.WorkUs,
                chunk);
    PrintChunks(chunks, chunk, form.MemoLog->blockCount());

    form.close();
    owner.reset();
    fs::remove_all(root);
    return 0;
}
