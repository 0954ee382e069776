// Times TFindFile::SearchForFiles against find(1) on the same trees, in the same run.
// Usage: bench_find [work-folder]   (default: a fresh folder under $TMPDIR or /tmp, removed at the end)
#include "VyxFunct/FindFile.h"
#include "os/Text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using rivanome::vyx::TFindFile;

// Odd, so the middle of the sorted times, times[2], is a true median; an even count would give the
// upper of the two middle values.
constexpr int kRuns = 5;

// Built step by step: GCC 12 at -O3 gives a false -Wrestrict on "a" + std::to_string(i) + "b".
std::string Name(const char* head, int i, const char* tail = "")
{
    std::string name = head;
    name += std::to_string(i);
    name += tail;
    return name;
}

void Touch(const fs::path& path)
{
    // Opening truncates, so a second run in the same work folder rewrites the files and leaves the
    // same tree.
    std::ofstream(path, std::ios::binary).put('x');
}

// One folder of 100,000 files, four in five of them "*.xml".
void MakeFlat(const fs::path& root)
{
    fs::create_directories(root);
    for (int i = 0; i < 100000; ++i)
        Touch(root / Name("f", i, i % 5 == 4 ? ".txt" : ".xml"));
}

// 100 folders of 100 folders (10,100 in all), the 10,000 inner ones with 10 files each.
void MakeTree(const fs::path& root)
{
    for (int a = 0; a < 100; ++a) {
        for (int b = 0; b < 100; ++b) {
            const fs::path dir = root / Name("d", a) / Name("e", b);
            fs::create_directories(dir);
            // Only i = 4 and i = 9 become ".txt", so each inner folder has 8 ".xml" files: 80,000
            // in the tree, as many as in the flat folder.
            for (int i = 0; i < 10; ++i)
                Touch(dir / Name("g", i, i % 5 == 4 ? ".txt" : ".xml"));
        }
    }
}

// Calls work kRuns + 1 times and leaves the first call out of the median, so work must be
// repeatable.
double MedianSeconds(const std::function<void()>& work)
{
    work(); // warm the caches
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

long MaxRssKb()
{
    struct rusage usage = {};
    ::getrusage(RUSAGE_SELF, &usage);
    // A peak for the whole process so far: it never falls from one row to the next, and find's
    // memory is not in it, as RUSAGE_SELF leaves out children.
    return usage.ru_maxrss;
}

void Compare(const char* what, const fs::path& folder, bool subFolders)
{
    std::size_t listed = 0;
    const double ours = MedianSeconds([&] {
        // A new finder per run, so its setup is timed too and no results carry over.
        TFindFile finder;
        finder.SetInSubFolders(subFolders);
        finder.SetFileAttr(160);
        finder.SetPathFileMask(rivanome::os::Utf8ToWide((folder / "*.xml").string()));
        listed = finder.SearchForFiles().size();
    });
    // -mindepth 1 leaves out the starting folder itself; -maxdepth 1 keeps find from descending.
    const std::string command = "find '" + folder.string() + "' -mindepth 1" + (subFolders ? "" : " -maxdepth 1") +
                                " -type f -iname '*.xml' -not -name '.*' > /dev/null";
    // This time includes starting the shell and find, which weighs most on short searches.
    const double theirs = MedianSeconds([&] {
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "find failed\n");
    });
    // A ratio above 1 means TFindFile was slower: 30 ms against 20 ms prints 1.50.
    std::printf("%-32s %8zu entries  TFindFile %8.1f ms  find %8.1f ms  ratio %.2f  max RSS %ld kB\n", what, listed,
                ours * 1000, theirs * 1000, ours / theirs, MaxRssKb());
}

} // namespace

int main(int argc, char** argv)
{
    rivanome::os::InitLocale();
    const char* tmp = std::getenv("TMPDIR");
    const fs::path work =
        argc > 1 ? fs::path(argv[1])
                 : fs::path(tmp != nullptr ? tmp : "/tmp") / Name("rivanome_bench_find_", static_cast<int>(::getpid()));
    fs::create_directories(work);
    std::printf("building trees in %s ...\n", work.string().c_str());
    MakeFlat(work / "flat");
    MakeTree(work / "tree");
    std::printf("median of %d runs each\n", kRuns);
    Compare("flat folder, *.xml", work / "flat", false);
    Compare("flat folder, *.xml, subfolders", work / "flat", true);
    // The files lie two levels down, so find matches nothing here and the row times passing over
    // 100 folders.
    Compare("tree, *.xml, top folder only", work / "tree", false);
    Compare("tree, *.xml, subfolders", work / "tree", true);
    // A folder named on the command line is kept, trees included.
    if (argc <= 1) {
        std::error_code ec;
        // With the error code, a failed removal does not throw after the results are printed.
        fs::remove_all(work, ec);
    }
    return 0;
}
