// How soon a Stop ends the walk: the real main window searches a tree for *.*, a timer presses
// Stop in the wait window after a delay, and the time from that press to the end of the walk
// (the next step shown) is measured. Run on demand, never as a test.
//
//   corvane_stop_bench [--runs N] [--delays MS,MS,...]
//
// Trees (kept in $CORVANE_BENCH_DIR, default /tmp/corvane-bench-trees): the benchmarks' own tree
// of 10,000 directories and 200,000 files, and one directory holding 200,000 files. Prints one
// line per tree and delay: the median and the largest of the runs, and the files found.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/MainWindow.h"
#include "app/ui/WaitWindow.h"
#include "platform/HostPlatform.h"
#include "tests/support/BenchTree.h"
#include "tests/support/TempDrive.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

class SilentPrompt : public Prompt {
public:
    MessageAnswer Message(const MessageRequest& r) override { return r.defaultButton; }
    std::optional<std::string> Input(const InputRequest&) override { return std::nullopt; }
    void Beep() override {}
};

// One directory of files files, made once.
void EnsureFlatDirectory(const std::string& dir, int files) {
    const std::string marker = dir + "/.complete";
    if (fs::exists(marker)) return;
    fs::create_directories(dir);
    for (int n = 0; n < files; ++n) std::ofstream(dir + "/F" + std::to_string(n) + ".DAT");
    std::ofstream(marker) << files;
}

struct Measured {
    double stopMs = -1;  // from the press of Stop to the end of the walk
    long found = 0;
};

Measured StopAfter(const std::string& tree, int delayMs) {
    testing::TempDrives drives;
    drives.AddDriveAt('D', tree);
    HostPlatform platform(drives.Options());
    platform.ChangeDirectory("D:\\");
    SilentPrompt prompt;
    MainWindow window(platform, prompt);
    window.Load();
    window.findChild<QCheckBox*>(QStringLiteral("chkother"))->click();
    window.findChild<QLineEdit*>(QStringLiteral("txtother"))->setText(QStringLiteral("*.*"));
    Measured m;
    QElapsedTimer sinceStop;
    bool walked = false;  // the walk has ended (a later step is shown)
    QObject::connect(window.Wait(), &WaitWindow::StatusShown, &window, [&](const QString& step) {
        if (walked || step == QStringLiteral("Searching")) return;
        walked = true;
        if (sinceStop.isValid()) m.stopMs = static_cast<double>(sinceStop.nsecsElapsed()) / 1e6;
    });
    QTimer::singleShot(delayMs, &window, [&] {
        // A timer that fires once the walk has ended measures nothing.
        if (walked) return;
        sinceStop.start();
        window.Wait()->findChild<QAbstractButton*>(QStringLiteral("cmdStop"))->click();
    });
    window.findChild<QAbstractButton*>(QStringLiteral("cmdstart"))->click();
    m.found = window.Table().FoundFileCount();
    window.close();
    return m;
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
    using namespace corvane;
    QApplication app(argc, argv);
    int runs = 5;
    std::vector<int> delays{100, 400, 1000};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--delays" && i + 1 < argc) {
            delays.clear();
            std::string list = argv[++i];
            for (std::size_t at = 0; at < list.size();) {
                const std::size_t comma = list.find(',', at);
                delays.push_back(std::atoi(list.substr(at, comma - at).c_str()));
                at = comma == std::string::npos ? list.size() : comma + 1;
            }
        } else {
            std::cerr << "usage: corvane_stop_bench [--runs N] [--delays MS,MS,...]\n";
            return 2;
        }
    }
    const char* env = std::getenv("CORVANE_BENCH_DIR");
    const std::string root = env != nullptr ? env : "/tmp/corvane-bench-trees";
    const bench::TreeSpec spec = bench::SyntheticTree();
    const std::string tree = root + "/" + spec.Key();
    bench::EnsureTree(tree, spec);
    const std::string flat = root + "/flat-200000";
    EnsureFlatDirectory(flat, 200'000);
    for (const auto& [name, dir] : {std::pair<const char*, std::string>{"tree", tree},
                                    std::pair<const char*, std::string>{"flat", flat}}) {
        for (int delay : delays) {
            std::vector<double> ms;
            long found = 0;
            for (int r = 0; r < runs; ++r) {
                const Measured m = StopAfter(dir, delay);
                if (m.stopMs >= 0) ms.push_back(m.stopMs);
                found = m.found;
            }
            std::sort(ms.begin(), ms.end());
            if (ms.empty()) {
                std::printf("%s stop at %d ms: the walk ended before the stop\n", name, delay);
                std::fflush(stdout);
                continue;
            }
            std::printf(
                "%s stop at %4d ms: median %.1f ms, largest %.1f ms (%zu runs), %ld found\n", name,
                delay, ms[ms.size() / 2], ms.back(), ms.size(), found);
            std::fflush(stdout);
        }
    }
    return 0;
}
