// Memory and time of the file table and the result list at a million entries: a *.* search of a
// synthetic tree, the post-processing and the list filling, each step timed, with the heap in use
// and the peak resident size after it. Also times the sort of 200,000 equal names. Run on demand:
//   corvane_table_measure [entries] [tree-dir]     (default 1000000, /tmp/corvane-million)
// The tree is built once and kept (empty files, 500 to a directory).

#include <malloc.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "platform/HostPlatform.h"
#include "platform/Prompt.h"
#include "search/FileTable.h"
#include "search/ResultList.h"
#include "search/SearchDrivers.h"
#include "search/Sorting.h"

namespace fs = std::filesystem;
using corvane::FileTable;

namespace {

constexpr int FilesPerDirectory = 500;

// Answers each message with its default button, so a run goes on without a user. The count is
// printed with the results, which shows whether messages interrupted a measured step.
class CountingPrompt : public corvane::Prompt {
public:
    int messages = 0;
    corvane::MessageAnswer Message(const corvane::MessageRequest& r) override {
        ++messages;
        std::cerr << "message: " << r.text << "\n";
        return r.defaultButton;
    }
    std::optional<std::string> Input(const corvane::InputRequest&) override { return std::nullopt; }
    void Beep() override {}
};

// Returns the number after "field:" in the process status, or -1 when no line starts with it. The
// colon in the key keeps a field from matching a longer name that begins the same way; atol skips
// the blanks before the number and stops at the unit after it.
long StatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    }
    return -1;
}

// In use: the small blocks and the large ones that malloc maps on their own.
double HeapMb() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// Directories like D:\PROGRAMS\VENDOR07\PRODUCT0123 and names of 8 to 12 characters, one in
// five shared with another directory, so the sort meets equal names as on a real disk.
void BuildTree(const std::string& root, int entries) {
    // The fixed seed repeats the same draws, so a rebuild with the same count and standard library
    // gives the same names.
    std::mt19937 gen(1995);
    std::uniform_int_distribution<int> shared(0, 4);
    // Rounded up, so a remainder gets a directory of its own: 1,200 entries make 3 directories,
    // the last with 200 files.
    const int directories = (entries + FilesPerDirectory - 1) / FilesPerDirectory;
    int made = 0;
    for (int d = 0; d < directories && made < entries; ++d) {
        char dir[96];
        std::snprintf(dir, sizeof dir, "%s/programs/vendor%02d/product%04d", root.c_str(), d % 40,
                      d);
        fs::create_directories(dir);
        // n restarts in each directory while made runs on through the whole tree. File 1234 lies
        // in directory 2 with n 234: it becomes common234.dll, a name other directories can hold
        // too, or f0001234.dat, which occurs once.
        for (int n = 0; n < FilesPerDirectory && made < entries; ++n, ++made) {
            char name[160];
            if (shared(gen) == 0) {
                std::snprintf(name, sizeof name, "%s/common%03d.dll", dir, n);
            } else {
                std::snprintf(name, sizeof name, "%s/f%07d.dat", dir, made);
            }
            std::FILE* f = std::fopen(name, "w");
            if (f == nullptr) throw std::runtime_error(std::string("cannot create ") + name);
            std::fclose(f);
        }
    }
    // Written last, so a build that was interrupted leaves no marker and the next run builds
    // again.
    std::ofstream(root + "/.complete") << entries << "\n";
}

// Runs from its construction, so each one is declared directly before the step it times.
struct Clock {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

// heapBefore is the level before the step, and the signed column is the growth since then. The
// peak is that of the whole process so far: a later step can repeat a peak that an earlier one
// reached.
void Report(const char* step, double seconds, double heapBefore) {
    std::printf("%-34s %8.3f s   heap %8.1f MB (%+8.1f)   peak RSS %8.1f MB\n", step, seconds,
                HeapMb(), HeapMb() - heapBefore, StatusKb("VmHWM") / 1024.0);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int entries = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
    const std::string tree = argc > 2 ? argv[2] : "/tmp/corvane-million";
    fs::create_directories(tree);
    // The marker's existence decides, not the count in it: entries has an effect when the tree is
    // built, and another size needs another tree directory.
    if (!fs::exists(tree + "/.complete")) {
        std::cerr << "building " << entries << " files in " << tree << " ...\n";
        BuildTree(tree, entries);
    }
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/corvane-measure-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const std::string work = pattern;
    fs::create_directories(work + "/prefix/dosdevices");
    fs::create_directories(work + "/drive_c");
    fs::create_directory_symlink(work + "/drive_c", work + "/prefix/dosdevices/c:");
    // The canonical path is absolute. A relative tree argument stored in the link would be
    // resolved from dosdevices instead of the current directory. This link is what makes the tree
    // drive D: for the search below.
    fs::create_directory_symlink(fs::canonical(tree), work + "/prefix/dosdevices/d:");
    std::ofstream(work + "/drive_c/corvane") << "";
    corvane::HostPlatformOptions options;
    options.winePrefix = work + "/prefix";
    options.prefixFromEnvironment = false;
    options.programHostPath = work + "/drive_c/corvane";
    options.lockDirectory = work;

    {
        // The block ends the lives of the platform, table and list before the second measurement
        // and before the work directory is removed.
        corvane::HostPlatform platform(options);
        CountingPrompt prompt;
        FileTable table;
        bool failed = false;
        corvane::SearchOptions o;
        o.other = true;
        o.templateText = "*.*";
        o.recurse = true;
        // Seeded alike for each run. The function given to the context keeps the upper 53 of 64
        // bits, as many as a double holds exactly, and scales them by 2^-53, so results run from 0
        // to just below 1.
        std::mt19937_64 gen(7);
        corvane::SearchContext ctx{platform,
                                   prompt,
                                   table,
                                   failed,
                                   o,
                                   {},
                                   [&gen] { return static_cast<double>(gen() >> 11) * 0x1.0p-53; },
                                   {}};
        // Read after the platform and context are set up, so their memory is not charged to the
        // search.
        const double heap0 = HeapMb();
        const long rss0 = StatusKb("VmRSS");
        std::printf("start: heap %.1f MB, RSS %.1f MB\n", heap0, rss0 / 1024.0);

        Clock search;
        corvane::SearchDirTree(ctx, "D:");
        const double tSearch = search.Seconds();
        const int n = table.FoundFileCount();
        Report("search *.* (table filled)", tSearch, heap0);
        const double heapTable = HeapMb();

        Clock process;
        corvane::ProcessFoundFiles(ctx);
        Report("sort + details", process.Seconds(), heapTable);
        const double heapDetails = HeapMb();

        corvane::RowListModel rows;
        corvane::ExtensionStats stats;
        Clock fill;
        table.FillFileList(rows, stats, prompt);
        Report("list filled (one reset)", fill.Seconds(), heapDetails);
        const double heapList = HeapMb();

        Clock text;
        std::size_t lineChars = 0;
        for (int r = 0; r < rows.RowCount(); ++r) lineChars += rows.RowText(r).size();
        // The heap baseline is read after the loop, so the growth column stays near zero; the time
        // is the result of this step.
        Report("every row's text made once", text.Seconds(), HeapMb());

        std::printf("\nentries %d, messages %d, failed %d, rows %d\n", n, prompt.messages,
                    failed ? 1 : 0, rows.RowCount());
        // Megabytes back to bytes, then shared out: 100 MB over 1,000,000 entries is about 104.9
        // bytes each. The division is in floating point, so an empty table prints inf or nan
        // instead of stopping the run.
        std::printf(
            "heap grown by the search (the table and the platform's caches): %.1f bytes "
            "per entry\n",
            (heapTable - heap0) * 1024 * 1024 / n);
        std::printf("heap grown by sort and details: %.1f bytes per entry\n",
                    (heapDetails - heapTable) * 1024 * 1024 / n);
        std::printf("list model:          %.1f bytes per row\n",
                    (heapList - heapDetails) * 1024 * 1024 / n);
        std::printf("peak RSS over start: %.1f bytes per entry\n",
                    (StatusKb("VmHWM") - rss0) * 1024.0 / n);
        std::printf("display lines: %.1f characters on average\n",
                    static_cast<double>(lineChars) / n);
        // The table alone: what a copy of it takes (its entries' storage exactly as large as
        // needed, so a little less than the table grown entry by entry holds).
        const double before = HeapMb();
        // Must stay alive until the heap is read again in the next statement; the original table
        // is in both readings and cancels out.
        const FileTable copy = table;
        std::printf("the table itself (a copy, details filled): %.1f bytes per entry\n",
                    (HeapMb() - before) * 1024 * 1024 / n);
    }

    {
        FileTable equal;
        // Equal keys throughout are the input on which a partitioning sort can turn quadratic,
        // here some 20 billion comparisons. The clock starts after the filling.
        for (int k = 0; k < 200'000; ++k) equal.AddFoundFile("C:\\DIR", "SAME.DLL");
        std::mt19937_64 gen(3);
        Clock sort;
        corvane::SortFileTable(equal,
                               [&gen] { return static_cast<double>(gen() >> 11) * 0x1.0p-53; });
        std::printf("\nsort of 200,000 equal names: %.3f s\n", sort.Seconds());
    }
    std::error_code ec;
    // Removes the links themselves without following them, so the tree behind d: stays for the
    // next run. With the error code, a failed cleanup does not throw.
    fs::remove_all(work, ec);
    return 0;
}
