// What a user waits for: the real main window, the search command from the press of Search to
// the filled list (versions read, the view laid out), against GNU find printing the same files
// with their directory, size and date, on the same tree, warm cache. Run on demand, never as a
// test.
//
//   corvane_window_bench [--runs N] [--tree synthetic|wine|all|SPEC] [--again] [--no-find]
//                        [--up N|root] [--template TEXT] [--dups] [--pacing]
//
// --template TEXT searches with that template (e.g. "*.*": every file) instead of the DLL set
// (find is then not run: it would list other files); --dups checks "duplicates only".
// --pacing prints, for each run, the longest time the pending events waited in each step of
// the search (walk, sort, unique removal, details, list filling up to the first events after the
// search) and how often they ran there: each time the main thread runs them (the event
// dispatcher wakes) ends a wait, so a wait includes the running of the events before it.
//
// --up N puts the drive N directories above the tree and searches the tree below its root
// (--up root: the drive is "/", as a C: without a Wine prefix).
//
// SPEC is dirs=N,files=N,depth=N[,chain][,real=PERCENT]. Trees are kept in $CORVANE_BENCH_DIR
// (default /tmp/corvane-bench-trees), one directory per description. Each run is a new window
// on a new platform (the first search of a session); --again presses Search a second time in
// the same window instead. Prints one line per tree: medians of the runs, find's median, their
// ratio, the phases of the search and the peak memory of the process during the search.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/MainWindow.h"
#include "app/ui/WaitWindow.h"
#include "platform/HostPlatform.h"
#include "tests/support/BenchTree.h"
#include "tests/support/TempDrive.h"

extern char** environ;

namespace corvane {
namespace {

namespace fs = std::filesystem;

class CountingPrompt : public Prompt {
public:
    std::vector<std::string> messages;
    MessageAnswer Message(const MessageRequest& r) override {
        messages.push_back(r.text);
        return r.defaultButton;
    }
    std::optional<std::string> Input(const InputRequest&) override { return std::nullopt; }
    void Beep() override {}
};

using Clock = std::chrono::steady_clock;

// The processor time the calling thread has used, in ms.
double ThreadCpuMs() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Peak resident memory since the last reset, in MiB (VmHWM; reset by writing 5 to clear_refs).
double PeakMiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}
double CurrentMiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// find DIR -iname '*.dll' -printf '%h %f %s %T@\n', its output read through a pipe; returns
// the number of lines and the time it took.
std::pair<long, double> RunFind(const std::string& dir) {
    std::vector<std::string> args{"find", dir, "-iname", "*.dll", "-printf", "%h %f %s %T@\n"};
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "find", &actions, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot start find");
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    long lines = 0;
    char buf[1 << 16];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
        lines += std::count(buf, buf + n, '\n');
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double ms = Ms(Clock::now() - start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("find failed");
    return {lines, ms};
}

// The steps of a search, in their order, as the pacing measurement names them.
enum Step { Walk, Sort, Unique, Details, Fill, StepCount, NoStep = StepCount };
constexpr std::array<const char*, StepCount> StepNames{"walk", "sort", "unique", "details", "fill"};

// The longest wait of the pending events per step. A wait that spans the start of a step counts
// for each step with its part in it; each run of the events ends the wait.
struct Pacing {
    std::array<double, StepCount> longest{};
    std::array<int, StepCount> runs{};
    double longestOverall = 0;  // between two runs, whatever the steps
    Step step = NoStep;
    bool waiting = false;  // from the press to the first run of the events after the last step
    Clock::time_point segmentStart, lastRun;

    void Start(Clock::time_point now) {
        *this = Pacing{};
        step = Walk;
        waiting = true;
        segmentStart = lastRun = now;
    }
    void EnterStep(Step next, Clock::time_point now) {
        if (step == next) return;
        Close(now);
        step = next;
        segmentStart = now;
    }
    void EventsRan(Clock::time_point now) {
        if (!waiting) return;
        longestOverall = std::max(longestOverall, Ms(now - lastRun));
        if (step == NoStep) {
            waiting = false;
            return;
        }
        Close(now);
        runs[step] += 1;
        segmentStart = lastRun = now;
    }

private:
    void Close(Clock::time_point now) {
        if (step != NoStep) longest[step] = std::max(longest[step], Ms(now - segmentStart));
    }
};

struct RunResult {
    double total = 0;    // press -> list filled and laid out
    double walk = 0;     // "Searching" -> "Sorting & Processing "
    double walkCpu = 0;  // of it, the main thread's processor time: steadier on a busy machine
    double sort = 0;     // -> "Getting complete info"
    double details = 0;  // -> the list starts filling
    double fill = 0;     // -> the list filled, the events it caused handled
    double peakMiB = 0;  // during the search, the whole process
    double baseMiB = 0;  // before the press
    int rows = 0;
    int versions = 0;  // rows whose version was read from the file
    std::vector<std::string> messages;
    Pacing pacing;
};

// What is searched for: the DLL set, or a template; with "duplicates only" or without.
struct Query {
    std::string templateText;  // empty: the DLL set
    bool dups = false;
};

// One window on a drive D: that is the tree; Search pressed `presses` times, the last timed.
RunResult SearchInWindow(const std::string& tree, int presses, int up, const Query& query) {
    // The drive's root is the tree's up-th ancestor ("/" at most); the search starts at the tree.
    fs::path driveRoot = tree;
    std::string start = "D:\\";
    std::vector<std::string> below;
    for (int n = 0; n < up && driveRoot.has_relative_path(); ++n) {
        below.insert(below.begin(), driveRoot.filename().string());
        driveRoot = driveRoot.parent_path();
    }
    for (std::size_t n = 0; n < below.size(); ++n) start += (n > 0 ? "\\" : "") + below[n];
    testing::TempDrives drives;
    drives.AddDriveAt('D', driveRoot.string());
    HostPlatform platform(drives.Options());
    platform.ChangeDirectory(start);
    CountingPrompt prompt;
    auto window = std::make_unique<MainWindow>(platform, prompt);
    window->Load();
    QApplication::processEvents();
    auto* chkdll = qobject_cast<QCheckBox*>(window->Control("chkdll"));
    auto* chkrecurse = qobject_cast<QCheckBox*>(window->Control("chkrecurse"));
    auto* cmdstart = qobject_cast<QAbstractButton*>(window->Control("cmdstart"));
    if (query.templateText.empty()) {
        chkdll->setChecked(true);
    } else {
        qobject_cast<QCheckBox*>(window->Control("chkother"))->click();
        qobject_cast<QLineEdit*>(window->Control("txtother"))
            ->setText(QString::fromStdString(query.templateText));
    }
    chkrecurse->setChecked(true);
    qobject_cast<QCheckBox*>(window->Control("chkdups"))->setChecked(query.dups);
    QApplication::processEvents();

    RunResult r;
    Pacing& pacing = r.pacing;
    const QMetaObject::Connection awake =
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                         [&] { pacing.EventsRan(Clock::now()); });
    Clock::time_point press, walked, sorted, detailed, filling;
    double pressCpu = 0;
    double walkedCpu = 0;
    bool timing = false;
    QObject::connect(window->Wait(), &WaitWindow::StatusShown, [&](const QString& text) {
        if (!timing) return;
        const auto now = Clock::now();
        if (text == QStringLiteral("Sorting & Processing ")) {
            walked = now;
            walkedCpu = ThreadCpuMs();
            pacing.EnterStep(Sort, now);
        }
        if (text == QStringLiteral("Removing unique files")) pacing.EnterStep(Unique, now);
        if (text == QStringLiteral("Getting complete info")) {
            sorted = now;
            pacing.EnterStep(Details, now);
        }
    });
    // The list starts filling when the window says so, after the details step began.
    QObject::connect(window.get(), &MainWindow::ListFilling, [&] {
        if (timing && sorted != Clock::time_point{} && filling == Clock::time_point{}) {
            filling = Clock::now();
            detailed = filling;
            pacing.EnterStep(Fill, filling);
        }
    });

    for (int p = 1; p <= presses; ++p) {
        timing = p == presses;
        walked = sorted = detailed = filling = {};
        prompt.messages.clear();
        if (timing) {
            r.baseMiB = CurrentMiB();
            ResetPeak();
        }
        press = Clock::now();
        pressCpu = ThreadCpuMs();
        if (timing) pacing.Start(press);
        cmdstart->click();
        // The view lays out and paints the new rows; the filling ends with the events run after.
        QApplication::processEvents();
        pacing.EnterStep(NoStep, Clock::now());
        const auto end = Clock::now();
        if (!timing) continue;
        r.peakMiB = PeakMiB();
        r.total = Ms(end - press);
        if (walked != Clock::time_point{}) {
            r.walk = Ms(walked - press);
            r.walkCpu = walkedCpu - pressCpu;
        }
        if (sorted != Clock::time_point{}) r.sort = Ms(sorted - walked);
        if (filling != Clock::time_point{}) {
            r.details = Ms(detailed - sorted);
            r.fill = Ms(end - filling);
        }
    }
    r.rows = window->Rows().RowCount();
    FileTable& table = window->Table();
    for (int k = 1; k <= table.FoundFileCount(); ++k) {
        if (table.AtDisplay(k).Version.rfind("(n/a)", 0) != 0 &&
            table.AtDisplay(k).Version != std::string(VersionWidth, ' ')) {
            ++r.versions;
        }
    }
    r.messages = prompt.messages;
    QObject::disconnect(awake);
    return r;
}

// Per step, the longest wait of the events, min-max over the runs, and how often they ran.
void PrintPacing(const std::vector<Pacing>& runs) {
    std::printf("  events waited at most (ms, min-max of %zu runs; runs of the events):\n",
                runs.size());
    auto range = [&runs](auto value) {
        double lo = 1e300, hi = 0;
        for (const Pacing& p : runs) {
            lo = std::min(lo, static_cast<double>(value(p)));
            hi = std::max(hi, static_cast<double>(value(p)));
        }
        return std::pair{lo, hi};
    };
    for (int s = 0; s < StepCount; ++s) {
        const auto [lo, hi] = range([s](const Pacing& p) { return p.longest[s]; });
        const auto [rlo, rhi] = range([s](const Pacing& p) { return p.runs[s]; });
        std::printf("    %-8s %7.1f - %7.1f   (%.0f - %.0f runs)\n", StepNames[s], lo, hi, rlo,
                    rhi);
    }
    const auto [lo, hi] = range([](const Pacing& p) { return p.longestOverall; });
    std::printf("    %-8s %7.1f - %7.1f\n", "overall", lo, hi);
}

std::optional<bench::TreeSpec> ParseSpec(const std::string& text) {
    bench::TreeSpec spec;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = text.find(',', i);
        if (j == std::string::npos) j = text.size();
        const std::string item = text.substr(i, j - i);
        i = j + 1;
        const auto eq = item.find('=');
        const std::string key = item.substr(0, eq);
        const int value = eq == std::string::npos ? 0 : std::atoi(item.c_str() + eq + 1);
        if (key == "dirs") {
            spec.directories = value;
        } else if (key == "files") {
            spec.files = value;
        } else if (key == "depth") {
            spec.maxDepth = value;
        } else if (key == "chain") {
            spec.chain = true;
        } else if (key == "real") {
            spec.realDllPercent = value;
            spec.realDllDir = bench::WineDllDir;
            spec.dllPercent = 10;
        } else {
            return std::nullopt;
        }
    }
    if (spec.chain) spec.maxDepth = spec.directories;
    return spec;
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
    using namespace corvane;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The offscreen platform says this of every window shown; nothing else is kept from the
    // run's output.
    static const QtMessageHandler defaultHandler = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& m) {
        if (!m.contains(QStringLiteral("propagateSizeHints"))) defaultHandler(type, context, m);
    });
    QApplication app(argc, argv);
    int runs = 5;
    bool again = false;
    bool withFind = true;
    int up = 0;
    bool pacing = false;
    Query query;
    std::vector<std::pair<std::string, bench::TreeSpec>> trees;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--again") {
            again = true;
        } else if (a == "--no-find") {
            withFind = false;
        } else if (a == "--up" && i + 1 < argc) {
            const std::string n = argv[++i];
            up = n == "root" ? 1'000'000 : std::max(0, std::atoi(n.c_str()));
        } else if (a == "--template" && i + 1 < argc) {
            query.templateText = argv[++i];
            withFind = false;
        } else if (a == "--dups") {
            query.dups = true;
            withFind = false;
        } else if (a == "--pacing") {
            pacing = true;
        } else if (a == "--tree" && i + 1 < argc) {
            const std::string t = argv[++i];
            if (t == "synthetic" || t == "all")
                trees.emplace_back("synthetic", bench::SyntheticTree());
            if (t == "wine" || t == "all") trees.emplace_back("wine", bench::WineTree());
            if (t != "synthetic" && t != "wine" && t != "all") {
                const auto spec = ParseSpec(t);
                if (!spec) {
                    std::cerr << "bad tree description: " << t << "\n";
                    return 2;
                }
                trees.emplace_back(t, *spec);
            }
        } else {
            std::cerr << "usage: corvane_window_bench [--runs N] [--tree synthetic|wine|all|SPEC] "
                         "[--again] [--no-find] [--up N|root] [--template TEXT] [--dups] "
                         "[--pacing]\n";
            return 2;
        }
    }
    if (trees.empty()) {
        trees.emplace_back("synthetic", bench::SyntheticTree());
        trees.emplace_back("wine", bench::WineTree());
    }
    // The bridge connects to the accessibility bus on its own time: the runs wait for it.
    if (std::getenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") != nullptr) {
        QWidget probe;
        probe.show();
        QElapsedTimer waited;
        waited.start();
        while (!QAccessible::isActive() && waited.elapsed() < 10'000) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    }
    const char* dirEnv = std::getenv("CORVANE_BENCH_DIR");
    const std::string base = dirEnv != nullptr && *dirEnv ? dirEnv : "/tmp/corvane-bench-trees";

    std::printf("%-34s %7s %7s %9s %8s %6s | %7s %8s %6s %8s %6s | %8s %8s\n", "tree", "files",
                "versions", "Corvane", "find", "ratio", "walk", "walk CPU", "sort", "details",
                "fill", "peak MiB", "base MiB");
    int status = 0;
    for (const auto& [label, spec] : trees) {
        const std::string root = base + "/" + spec.Key();
        fs::create_directories(root);
        try {
            bench::EnsureTree(root, spec);
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            return 1;
        }
        const std::string host = fs::canonical(root).string();
        if (withFind) RunFind(host);  // the page cache warm for both
        SearchInWindow(host, 1, up, query);
        std::vector<double> ours, theirs, walk, walkCpu, sort, details, fill, peak, before;
        RunResult last;
        std::vector<Pacing> pacings;
        long found = -1;
        for (int n = 0; n < runs; ++n) {
            last = SearchInWindow(host, again ? 2 : 1, up, query);
            ours.push_back(last.total);
            walk.push_back(last.walk);
            walkCpu.push_back(last.walkCpu);
            sort.push_back(last.sort);
            details.push_back(last.details);
            fill.push_back(last.fill);
            peak.push_back(last.peakMiB);
            before.push_back(last.baseMiB);
            pacings.push_back(last.pacing);
            if (withFind) {
                const auto [lines, ms] = RunFind(host);
                theirs.push_back(ms);
                found = lines;
            }
        }
        for (const std::string& m : last.messages) std::cerr << "message: " << m << "\n";
        if (withFind && found != last.rows) {
            std::cerr << label << ": the window lists " << last.rows << " files, find " << found
                      << "\n";
            status = 1;
        }
        const double o = Median(ours);
        const double f = withFind ? Median(theirs) : 0;
        std::printf(
            "%-34s %7d %7d %7.0f ms %5.0f ms %6.2f | %7.0f %8.0f %6.0f %8.0f %6.0f | %8.0f %8.0f\n",
            (label + (again ? " (again)" : "")).c_str(), last.rows, last.versions, o, f,
            f > 0 ? o / f : 0.0, Median(walk), Median(walkCpu), Median(sort), Median(details),
            Median(fill), Median(peak), Median(before));
        if (pacing) PrintPacing(pacings);
        std::fflush(stdout);
    }
    std::printf("platform %s, accessibility bridge %s\n",
                qPrintable(QGuiApplication::platformName()),
                QAccessible::isActive() ? "active" : "off");
    return status;
}
