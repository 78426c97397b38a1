// The listing pattern of a tree search, timed against GNU find over the same tree.
//
//   platform_listing_bench [HOST-DIR]
// It builds (in HOST-DIR when it holds no tree yet, else in a temporary directory) 10,000
// directories holding 200,000 files (a tenth of them DLLs) in a temporary directory. Each directory
// is visited as the search visits it: its DLLs listed, every entry enumerated with mask 18, and
// each entry's attributes read.

#include <sys/resource.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/HostPlatform.h"

namespace {

using corvane::HostPlatform;

struct Totals {
    long dirs = 0;
    long dlls = 0;
    long entries = 0;
};

bool listedOnly = false;  // ask ListedAttributes instead of FileAttributes

void Visit(HostPlatform& p, const std::string& dir, Totals& t) {
    p.LetEventsRun();
    ++t.dirs;
    t.dlls += static_cast<long>(p.ListFiles(dir + "\\*.DLL", corvane::MaskFiles).size());
    std::vector<std::string> subdirs;
    for (std::string e = p.FirstEntry(dir + "\\*.*", corvane::MaskDirectoriesAndHidden); !e.empty();
         e = p.NextEntry()) {
        if (e == "." || e == "..") continue;
        ++t.entries;
        const std::string path = dir + "\\" + e;
        const int attr = listedOnly ? p.ListedAttributes(path) : p.FileAttributes(path);
        if ((attr & corvane::AttrDirectory) != 0) subdirs.push_back(e);
    }
    for (const std::string& s : subdirs) Visit(p, dir + "\\" + s, t);
}

void BuildTree(const std::string& root) {
    for (int a = 0; a < 10; ++a) {
        for (int b = 0; b < 10; ++b) {
            for (int c = 0; c < 100; ++c) {
                const std::string dir = root + "/Dir" + std::to_string(a) + "/Sub" +
                                        std::to_string(b) + "/Leaf" + std::to_string(c);
                std::filesystem::create_directories(dir);
                for (int f = 0; f < 20; ++f) {
                    const std::string name = f < 2 ? "Lib" + std::to_string(f) + ".dll"
                                                   : "file" + std::to_string(f) + ".txt";
                    std::ofstream(dir + "/" + name) << "x";
                }
            }
        }
    }
}

double CpuSeconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir temp;
    std::string root;
    if (argc > 1) {
        root = std::filesystem::canonical(argv[1]).string();
        if (!std::filesystem::exists(root + "/Dir0")) BuildTree(root);
    } else {
        root = std::filesystem::canonical(temp.path().toStdString()).string();
        std::printf("building the tree in %s ...\n", root.c_str());
        BuildTree(root);
    }
    corvane::HostPlatformOptions options;
    options.prefixFromEnvironment = false;  // C: is the file-system root
    HostPlatform p(options);
    const std::string dosRoot = p.DosPathOf(root);

    for (int run = 0; run < 4; ++run) {
        listedOnly = run % 2 == 1;
        Totals t;
        HostPlatform fresh(options);
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        const auto start = std::chrono::steady_clock::now();
        Visit(fresh, dosRoot, t);
        const double ours = Seconds(std::chrono::steady_clock::now() - start);
        getrusage(RUSAGE_SELF, &after);
        const double user = CpuSeconds(after.ru_utime) - CpuSeconds(before.ru_utime);
        const double sys = CpuSeconds(after.ru_stime) - CpuSeconds(before.ru_stime);

        const std::string command = "find '" + root + "' -iname '*.dll' > /dev/null";
        const auto findStart = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) std::printf("find failed\n");
        const double find = Seconds(std::chrono::steady_clock::now() - findStart);
        std::printf(
            "run %d, %s: %ld directories, %ld entries, %ld DLLs: platform %.3f s (user %.3f, "
            "system %.3f), find %.3f s\n",
            run + 1, listedOnly ? "ListedAttributes" : "FileAttributes", t.dirs, t.entries, t.dlls,
            ours, user, sys, find);
    }
    return 0;
}
