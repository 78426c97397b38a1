// The search engine against GNU find on one reproducible tree, and the sort and post-processing
// of a full file table. Prints each search's time relative to find's on the same tree.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/HostPlatform.h"
#include "platform/Prompt.h"
#include "search/FileTable.h"
#include "search/SearchDrivers.h"
#include "search/Sorting.h"
#include "tests/support/BenchTree.h"

// posix_spawnp takes the environment as an argument; this hands find the one of the benchmark.
extern char** environ;

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Entries of the table the sort benchmark sorts (the 16-bit count of old, for comparison).
constexpr int SortEntries = 32'767;

// Counts messages instead of showing them; a benchmark run must show none.
class SilentPrompt : public Prompt {
public:
    int messages = 0;
    bool echo = true;
    // Answers with the default button, so a search does not wait for input. The count lets a
    // benchmark reject a run in which a message came up.
    MessageAnswer Message(const MessageRequest& r) override {
        ++messages;
        if (echo) std::cerr << "message: " << r.text << "\n";
        return r.defaultButton;
    }
    std::optional<std::string> Input(const InputRequest&) override { return std::nullopt; }
    void Beep() override {}
};

// Lays out a small Wine prefix in a temporary directory: drives are symbolic links in dosdevices,
// so D: and E: can point at trees kept elsewhere.
struct Fixture {
    std::string work;      // temporary directory: prefix, program, and the tree unless given
    std::string tree;      // host path of drive D:
    std::string wineTree;  // host path of drive E:
    bool ownTree = false;
    HostPlatformOptions options;

    Fixture() {
        // A writable array, because mkdtemp puts the chosen name into it.
        char pattern[] = "/tmp/corvane-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
        work = fs::canonical(pattern).string();
        // An empty variable counts as unset. A tree given this way is filled if need be and
        // survives the run; otherwise the tree lies in the temporary directory and goes with it.
        if (const char* given = std::getenv("CORVANE_BENCH_TREE"); given && *given) {
            fs::create_directories(given);
            tree = fs::canonical(given).string();
        } else {
            tree = work + "/tree";
            ownTree = true;
        }
        bench::EnsureTree(tree, bench::SyntheticTree());
        fs::create_directories(work + "/prefix/dosdevices");
        fs::create_directories(work + "/drive_c");
        fs::create_directory_symlink(work + "/drive_c", work + "/prefix/dosdevices/c:");
        fs::create_directory_symlink(tree, work + "/prefix/dosdevices/d:");
        // E: is the tree with real DLLs, built when a benchmark first needs it (kept where the
        // window benchmark keeps its trees).
        const char* dir = std::getenv("CORVANE_BENCH_DIR");
        wineTree = std::string(dir != nullptr && *dir ? dir : "/tmp/corvane-bench-trees") + "/" +
                   bench::WineTree().Key();
        // The target need not exist yet, since a symbolic link may point at nothing.
        // BM_PostProcess makes the tree behind it.
        fs::create_directory_symlink(wineTree, work + "/prefix/dosdevices/e:");
        std::ofstream(work + "/drive_c/corvane") << "";
        options.winePrefix = work + "/prefix";
        options.prefixFromEnvironment = false;
        options.programHostPath = work + "/drive_c/corvane";
        options.lockDirectory = work;
    }
    ~Fixture() {
        // Errors are taken in here and dropped, because a destructor must not throw.
        std::error_code ec;
        if (ownTree) {
            fs::remove_all(work, ec);
        } else {
            // The links are removed, not what they point at, so trees outside the temporary
            // directory remain.
            fs::remove(work + "/prefix/dosdevices/d:", ec);
            fs::remove(work + "/prefix/dosdevices/e:", ec);
            fs::remove_all(work, ec);
        }
    }
};

// Built at the first call and destroyed at exit, also after std::exit, so the temporary directory
// is removed when the comparison with find fails.
Fixture& TheFixture() {
    static Fixture f;
    return f;
}

// Runs find with its output discarded; returns its exit status.
int RunFind(const std::vector<std::string>& args, bool discard = true, std::string* out = nullptr) {
    std::vector<char*> argv;
    // The argument list must point at writable characters, so it refers to this copy, which must
    // not change until find has been started.
    std::vector<std::string> a = args;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With discard false the caller must pass a string in out; find's output is appended to it.
    if (discard) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    } else {
        if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        // Closes the child's copy of the reading end, which only the parent needs.
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    }
    pid_t pid = 0;
    if (posix_spawnp(&pid, "find", &actions, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot start find");
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the writing end must be closed first, or read would never see the end
    // of the data. Reading comes before waitpid because find would block on a full pipe while the
    // parent waited for it.
    if (!discard) {
        ::close(pipeFds[1]);
        char buf[65536];
        for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
            out->append(buf, static_cast<std::size_t>(n));
        ::close(pipeFds[0]);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The raw status from waitpid, not the exit code: 0 means a normal exit with code 0, and other
    // outcomes are nonzero.
    return status;
}

// Counts one path per newline, which holds as long as no name contains one.
std::size_t Lines(const std::string& s) {
    return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n'));
}

// One search described twice, for the engine and for find. Both halves must select the same files,
// or the ratio would compare different work.
struct SearchCase {
    const char* dosDir;
    const char* hostSub;  // the same directory below the tree, for find
    bool dll;
    const char* templateText;
    const char* findPattern;
};

const SearchCase DllCase{"D:", "", true, "", "*.dll"};
const SearchCase AllCase{"D:\\T0", "/T0", false, "*.*", "*"};

// Empties the table first, so one table can serve many searches. A failed search is thrown, so no
// time or count is taken from it.
int SearchOnce(HostPlatform& platform, FileTable& table, SilentPrompt& prompt,
               const SearchCase& c) {
    bool failed = false;
    SearchOptions o;
    o.dll = c.dll;
    o.other = !c.dll;
    o.templateText = c.templateText;
    o.recurse = true;
    SearchContext ctx{platform, prompt, table, failed, o, {}, {}, {}};
    table.ClearFileTable();
    SearchDirTree(ctx, c.dosDir);
    if (failed) throw std::runtime_error("the search failed");
    return table.FoundFileCount();
}

// Runs before the benchmarks and ends the program when the two counts differ.
void CheckSameWork(const SearchCase& c) {
    Fixture& f = TheFixture();
    std::string out;
    RunFind({"find", f.tree + c.hostSub, "-iname", c.findPattern}, false, &out);
    HostPlatform platform(f.options);
    FileTable table;
    SilentPrompt prompt;
    const int ours = SearchOnce(platform, table, prompt, c);
    // find also names the starting directory when the pattern is "*".
    std::size_t theirs = Lines(out) - (std::string(c.findPattern) == "*" ? 1 : 0);
    // ... and the directories below it.
    if (std::string(c.findPattern) == "*") {
        std::string dirs;
        // The starting directory has been subtracted already, so -mindepth 1 leaves it out.
        RunFind({"find", f.tree + c.hostSub, "-mindepth", "1", "-type", "d"}, false, &dirs);
        theirs -= Lines(dirs);
    }
    if (static_cast<std::size_t>(ours) != theirs) {
        std::cerr << "our search found " << ours << " files, find " << theirs << "\n";
        std::exit(1);
    }
    std::cerr << c.dosDir << " " << (c.dll ? "*.DLL" : c.templateText) << ": " << ours
              << " files, as find\n";
}

// The time includes starting the process and waiting for its end.
void BM_Find(benchmark::State& state, const SearchCase* c) {
    Fixture& f = TheFixture();
    const std::vector<std::string> args{"find", f.tree + c->hostSub, "-iname", c->findPattern};
    RunFind(args);  // warm the page cache
    for (auto _ : state) {
        if (RunFind(args) != 0) state.SkipWithError("find failed");
    }
}

// A new platform per search: nothing of the tree is known to it beforehand.
void BM_Search(benchmark::State& state, const SearchCase* c) {
    Fixture& f = TheFixture();
    FileTable table;
    SilentPrompt prompt;
    {
        // An untimed search with a platform of its own warms the page cache, as BM_Find does for
        // find. The block ends that platform before the timing starts.
        HostPlatform warm(f.options);
        SearchOnce(warm, table, prompt, *c);
    }
    int found = 0;
    for (auto _ : state) {
        // Making and destroying the platform is kept out of the time; only the search is measured.
        state.PauseTiming();
        auto platform = std::make_unique<HostPlatform>(f.options);
        state.ResumeTiming();
        found = SearchOnce(*platform, table, prompt, *c);
        state.PauseTiming();
        platform.reset();
        state.ResumeTiming();
    }
    state.counters["files"] = found;
    if (prompt.messages != 0) state.SkipWithError("the search showed a message");
}

// The same platform again: the second search of a session.
void BM_SearchAgain(benchmark::State& state, const SearchCase* c) {
    Fixture& f = TheFixture();
    FileTable table;
    SilentPrompt prompt;
    HostPlatform platform(f.options);
    // The untimed first search leaves the platform in the state that the timed ones start from.
    SearchOnce(platform, table, prompt, *c);
    for (auto _ : state) SearchOnce(platform, table, prompt, *c);
    if (prompt.messages != 0) state.SkipWithError("the search showed a message");
}

// --- Sorting ------------------------------------------------------------------------------

std::string RandomName(std::mt19937& gen) {
    std::uniform_int_distribution<int> letter('A', 'Z');
    std::uniform_int_distribution<int> length(1, 8);
    std::string s;
    for (int l = length(gen); l > 0; --l) s.push_back(static_cast<char>(letter(gen)));
    return s + ".DLL";
}

// equalPercent of the entries share one name; the others are random.
FileTable FullTable(int equalPercent) {
    // The fixed seed gives the same table for the same percentage on each call.
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> percent(0, 99);
    FileTable t;
    for (int n = 0; n < SortEntries; ++n) {
        // The draw runs from 0 to 99, so 0 percent never takes the common name, 100 always does,
        // and 20 takes it for the draws 0 to 19.
        t.AddFoundFile("C:\\DIR", percent(gen) < equalPercent ? "COMMON.DLL" : RandomName(gen));
    }
    return t;
}

void BM_Sort(benchmark::State& state) {
    FileTable table = FullTable(static_cast<int>(state.range(0)));
    std::mt19937_64 gen(11);
    // The shift keeps 53 bits, as many as a double holds exactly, and the factor 2^-53 scales them
    // to 0 up to but not including 1.
    const RandomSource random = [&gen] { return static_cast<double>(gen() >> 11) * 0x1.0p-53; };
    for (auto _ : state) {
        SortFileTable(table, random);
        // Keeps the compiler from dropping a sort whose result is not otherwise read.
        benchmark::DoNotOptimize(table.SortOrder.data());
    }
}

// Sort, duplicate filter and details of a table of files found by a *.* search: range(1) 0,
// every file of the synthetic tree; 1, the first 32,767 files of the tree with real DLLs.
void BM_PostProcess(benchmark::State& state) {
    Fixture& f = TheFixture();
    const bool real = state.range(1) != 0;
    if (real) {
        // Made before the search and outside the timed loop; a tree already there is left to
        // EnsureTree.
        fs::create_directories(f.wineTree);
        bench::EnsureTree(f.wineTree, bench::WineTree());
    }
    HostPlatform platform(f.options);
    SilentPrompt prompt;
    // The search fills this table once. Each round works on a copy, so all rounds start from the
    // same files.
    FileTable full;
    {
        bool failed = false;
        SearchOptions o;
        o.other = true;
        o.templateText = "*.*";
        o.recurse = true;
        SearchContext ctx{platform, prompt, full, failed, o, {}, {}, {}};
        SearchDirTree(ctx, real ? "E:" : "D:");
        // The limit is the synthetic tree's file count for both drives, so the tree with real DLLs
        // must yield at least as many files.
        if (failed || full.FoundFileCount() < bench::SyntheticTree().files) {
            state.SkipWithError("the search did not find every file of the tree");
            return;
        }
        if (real) {
            // The list has one entry more than there are files, so 32,767 files need 32,768. The
            // count must be changed along with it.
            full.FoundFiles.resize(static_cast<std::size_t>(SortEntries) + 1);
            full.FileCount = SortEntries;
        }
    }
    std::mt19937_64 gen(13);
    SearchOptions o;
    o.dups = state.range(0) != 0;
    int kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Processing changes the table, so it is copied again for each round, while the clock is
        // stopped.
        FileTable table = full;
        bool failed = false;
        SearchContext ctx{platform,
                          prompt,
                          table,
                          failed,
                          o,
                          {},
                          [&gen] { return static_cast<double>(gen() >> 11) * 0x1.0p-53; },
                          {}};
        state.ResumeTiming();
        ProcessFoundFiles(ctx);
        kept = table.FoundFileCount();
        if (failed) state.SkipWithError("the details failed");
    }
    state.counters["kept"] = kept;
}

// Records every run's real time, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keyed by the full benchmark name. When a benchmark is repeated, the last run replaces the
    // earlier ones.
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // Leaves out aggregates such as the mean, and runs that ended in an error, so no ratio
            // is formed from them.
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                ms[r.benchmark_name()] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
    using namespace corvane;
    // Takes the library's own options out of the arguments.
    benchmark::Initialize(&argc, argv);
    // Builds the fixture now, so that making the tree does not fall into a measured run.
    TheFixture();
    CheckSameWork(DllCase);
    CheckSameWork(AllCase);

    // Real time is needed for a fair comparison: find works in a child process, whose effort the
    // CPU time of this one would miss. It also adds "/real_time" to the name, which the lookups at
    // the end rely on.
    benchmark::RegisterBenchmark("find/dll", BM_Find, &DllCase)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("search/dll", BM_Search, &DllCase)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("search_again/dll", BM_SearchAgain, &DllCase)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("find/all_T0", BM_Find, &AllCase)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("search/all_T0", BM_Search, &AllCase)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("search_again/all_T0", BM_SearchAgain, &AllCase)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("sort/equal_percent", BM_Sort)
        ->Arg(0)
        ->Arg(20)
        ->Arg(100)
        ->Unit(benchmark::kMillisecond);
    // The first argument is range(0), the duplicate filter, and the second is range(1), the choice
    // of tree. The four pairs cover each combination.
    benchmark::RegisterBenchmark("postprocess", BM_PostProcess)
        ->ArgNames({"dups", "real"})
        ->Args({0, 0})
        ->Args({1, 0})
        ->Args({0, 1})
        ->Args({1, 1})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Prints nothing when either benchmark has no recorded time, for instance because a filter
    // left it out. Below 1 the search was faster than find: 30 ms against 60 ms gives 0.50.
    auto ratio = [&](const char* ours, const char* find) {
        auto o = reporter.ms.find(ours);
        auto f = reporter.ms.find(find);
        if (o == reporter.ms.end() || f == reporter.ms.end()) return;
        std::printf("ratio %-20s / %-12s = %.2f  (required <= 1.0, goal <= 0.6)\n", ours, find,
                    o->second / f->second);
    };
    // These strings must match the registered names plus the suffix; a changed name would make its
    // line vanish without an error.
    ratio("search/dll/real_time", "find/dll/real_time");
    ratio("search_again/dll/real_time", "find/dll/real_time");
    ratio("search/all_T0/real_time", "find/all_T0/real_time");
    ratio("search_again/all_T0/real_time", "find/all_T0/real_time");
    return 0;
}
