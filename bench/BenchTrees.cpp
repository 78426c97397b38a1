// Makes the trees of the end-to-end benchmark (bench/e2e-bench.sh), reproducibly: the same
// arguments always give the same tree, and a tree already made is kept (its marker file names
// what it was made from).
//
//   corvane_bench_trees synthetic DIR   the 200,000-file tree of the other benchmarks
//   corvane_bench_trees disk DIR        a tree shaped like a real disk (below)
//
// Prints what the tree holds as `key value` lines.
//
// The disk-shaped tree: 236,000 directories grown at random (each new one under the one made
// just before, under a parent drawn in proportion to its subdirectories, or under any; depth at
// most 30), a directory of 5,000 subdirectories, one directory of 500,000 files (`BIG`), a chain
// of 10,000 directories (`CHAIN`, one-letter names, beyond the system's path limit), and
// 1,000,000 files spread unevenly over the grown directories, 15 % of them DLLs in mixed case,
// a third of those hard links to Debian libwine's PE DLLs under their own names.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "tests/support/BenchTree.h"

namespace {

namespace fs = std::filesystem;

// Names the marker file, and so decides whether an existing tree is kept. A change to the
// constants below, the seed or the order of the random draws gives another tree and needs another
// key, or the old tree would go on being used.
constexpr char kDiskKey[] = "disk-v1-s2026";
// Comes on top of the root, the eight top directories and the wide store.
constexpr int kGrownDirs = 236'000;
// Limits the grown directories only; the chain goes far deeper.
constexpr int kMaxDepth = 30;
constexpr int kWideFanOut = 5'000;
constexpr int kBigEntries = 500'000;
constexpr int kChainDepth = 10'000;
// The files spread by weight. Those of the wide store, BIG and the chain are added to this number.
constexpr int kFiles = 1'000'000;
constexpr int kDllPercent = 15;
// The share of DLLs drawn as links to real ones: 33 % of 15 % is about 5 % of the planned names.
constexpr int kRealPercent = 33;

// The cast to unsigned char is needed because toupper is undefined for negative char values.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Variant 0 keeps the name, 1 gives capitals, 2 capitalises the first character. For ".dll" that
// first character is the dot, so variants 0 and 2 both give ".dll" and only 1 gives ".DLL".
std::string Casing(const std::string& lower, int variant) {
    std::string s = lower;
    if (variant == 1) return Upper(s);
    if (variant == 2 && !s.empty()) {
        s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    }
    return s;
}

struct Dir {
    // An index into the list of directories. A parent stands before its children there, which lets
    // the tree be made in one pass.
    int parent;  // -1 for the root
    int depth;
    int subdirs = 0;
    std::string name;
    std::string path;  // below the root, "" for the root itself
};

// The file counts grow as names are planned; the directory figures are worked out at the end from
// the finished list.
struct Facts {
    long dirs = 0;
    long files = 0;
    long dlls = 0;
    long realDlls = 0;
    int maxFanOut = 0;
    int maxDepth = 0;
    int biggestDir = 0;
};

// Makes entries relative to an open directory's descriptor, so a name need not be reachable by a
// full path. Failures are thrown as runtime_error, which ends the run.
class Maker {
public:
    explicit Maker(std::string root) : root_(std::move(root)) {}

    // The caller owns the descriptor and must close it. An empty argument opens the root.
    int OpenDir(const std::string& below) const {
        const std::string path = below.empty() ? root_ : root_ + "/" + below;
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) throw std::runtime_error("cannot open " + path);
        return fd;
    }
    static void MakeDir(int at, const std::string& name) {
        if (::mkdirat(at, name.c_str(), 0755) != 0 && errno != EEXIST) {
            throw std::runtime_error("cannot make directory " + name);
        }
    }
    // Without a link target this makes an empty file; with one it makes a hard link, which works
    // only when the target and the tree are on the same file system.
    static void MakeFile(int at, const std::string& name, const std::string* linkTo) {
        if (linkTo != nullptr) {
            if (::linkat(AT_FDCWD, linkTo->c_str(), at, name.c_str(), 0) != 0) {
                throw std::runtime_error("cannot link " + *linkTo + " (same file system needed)");
            }
            return;
        }
        const int fd = ::openat(at, name.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) throw std::runtime_error("cannot create " + name);
        ::close(fd);
    }

private:
    std::string root_;
};

std::vector<std::string> RealDlls() {
    std::vector<std::string> paths;
    std::error_code ec;
    // With the error code, a directory that cannot be opened gives an empty loop instead of an
    // exception, and the check below then reports it.
    for (const auto& e : fs::directory_iterator(corvane::bench::WineDllDir, ec)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && name.size() > 4 &&
            Lower(name.substr(name.size() - 4)) == ".dll") {
            paths.push_back(e.path().string());
        }
    }
    if (paths.empty()) {
        throw std::runtime_error(std::string("no DLLs in ") + corvane::bench::WineDllDir +
                                 " (apt-get install libwine)");
    }
    // The order of a directory listing is unspecified. Links are picked by index, so without
    // sorting the same seed could pick other DLLs.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Writes the same lines as the facts file, which a later run copies to the output instead. The two
// formats must be changed together.
void Print(const Facts& f) {
    std::printf(
        "directories %ld\nfiles %ld\ndlls %ld\nreal_dlls %ld\nmax_fan_out %d\n"
        "max_depth %d\nbiggest_directory %d\n",
        f.dirs, f.files, f.dlls, f.realDlls, f.maxFanOut, f.maxDepth, f.biggestDir);
}

// Plans directories and files in memory first, then makes them, then adds BIG and CHAIN, which are
// made while they are planned. The marker is written last, so it stands only for a finished tree.
void MakeDiskTree(const std::string& root) {
    const std::string marker = root + "/.corvane-bench-tree-" + kDiskKey;
    const std::string factsFile = root + "/.corvane-bench-facts";
    if (fs::exists(marker)) {
        std::ifstream in(factsFile);
        std::cout << in.rdbuf();
        return;
    }
    // A tree whose making broke off has no marker and is refused here too; it must be removed by
    // hand before the next try.
    if (fs::exists(root) && !fs::is_empty(root)) {
        throw std::runtime_error(root + " holds something else than the tree " + kDiskKey);
    }
    fs::create_directories(root);
    const std::vector<std::string> real = RealDlls();

    // The one source of all random draws. An added, dropped or reordered draw changes everything
    // that follows it.
    std::mt19937 gen(2026);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::uniform_int_distribution<int> length(3, 10);
    std::vector<std::string> pool;
    for (int n = 0; n < 5000; ++n) {
        std::string s;
        for (int l = length(gen); l > 0; --l) s.push_back(static_cast<char>(letter(gen)));
        pool.push_back(s);
    }
    std::uniform_int_distribution<std::size_t> pickName(0, pool.size() - 1);
    std::uniform_int_distribution<int> pickCase(0, 2);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<std::size_t> pickReal(0, real.size() - 1);

    // Names taken, per directory, case-insensitively.
    std::unordered_set<std::string> taken;
    // Returns false when the directory already holds the name in some casing: after "Foo" in
    // directory 3 the key "3/FOO" is present, and "foo" is refused. Names hold no slash, so keys
    // of different directories cannot meet.
    const auto take = [&taken](int dir, const std::string& name) {
        return taken.insert(std::to_string(dir) + "/" + Upper(name)).second;
    };

    std::vector<Dir> dirs;
    dirs.push_back({-1, 0, 0, "", ""});
    // Returns the new directory's index and does not check the name, so callers see to it that it
    // is free. The reference p is invalid once push_back has grown the vector; the new entry's
    // values are computed before that.
    const auto addDir = [&](int parent, std::string name) {
        Dir& p = dirs[static_cast<std::size_t>(parent)];
        ++p.subdirs;
        std::string path = p.path.empty() ? name : p.path + "/" + name;
        dirs.push_back({parent, p.depth + 1, 0, std::move(name), std::move(path)});
        return static_cast<int>(dirs.size()) - 1;
    };
    const char* const tops[] = {"Windows", "Program Files", "Users", "usr",
                                "opt",     "var",           "home",  "srv"};
    // These get the indexes 1 to 8 in this order. Index 1, "Windows", is used again for the wide
    // store.
    for (const char* t : tops) {
        take(0, t);
        addDir(0, t);
    }
    // Grown: deep runs, a few directories with many subdirectories, many leaves.
    while (static_cast<int>(dirs.size()) < 1 + 8 + kGrownDirs) {
        // 35 of 100 draws go below the newest directory, 40 below the parent of a random one, and
        // 25 below any. Drawing a random child and taking its parent favours full directories: one
        // with ten subdirectories is ten times as likely as one with a single one.
        const int r = percent(gen);
        int parent = 0;
        if (r < 35) {
            parent = static_cast<int>(dirs.size()) - 1;
        } else if (r < 75) {
            std::uniform_int_distribution<int> any(1, static_cast<int>(dirs.size()) - 1);
            parent = dirs[static_cast<std::size_t>(any(gen))].parent;
        } else {
            parent = -1;
        }
        std::uniform_int_distribution<int> any(1, static_cast<int>(dirs.size()) - 1);
        // Draws again for -1, for the root and for parents at the depth limit. The loop can end
        // because the top directories, at depth 1, stay eligible.
        while (parent <= 0 || dirs[static_cast<std::size_t>(parent)].depth >= kMaxDepth) {
            parent = any(gen);
        }
        std::string name = Casing(pool[pickName(gen)], pickCase(gen));
        // A taken name adds nothing; the next round draws parent and name afresh.
        if (!take(parent, name)) continue;
        addDir(parent, std::move(name));
    }
    const int grownEnd = static_cast<int>(dirs.size());
    // A side-by-side store: one directory of 5,000 subdirectories, two files in each.
    if (!take(1, "WinSxS")) throw std::runtime_error("WinSxS drawn as a grown name");
    const int wide = addDir(1, "WinSxS");
    for (int k = 0; k < kWideFanOut; ++k) {
        char name[64];
        // The running number makes each name unique, so these need no entry in the set of taken
        // names. The longest has 22 characters, well within the buffer.
        std::snprintf(name, sizeof name, "amd64_%s_%05d", pool[pickName(gen)].c_str(), k);
        addDir(wide, name);
    }
    const int wideEnd = static_cast<int>(dirs.size());

    Maker maker(root);
    Facts facts;
    for (std::size_t d = 1; d < dirs.size(); ++d) {
        // The parent was made in an earlier round. With at most 30 short names, these paths stay
        // far below the system's limit and can be opened from the root.
        const int at = maker.OpenDir(dirs[dirs[d].parent].path);
        Maker::MakeDir(at, dirs[d].name);
        ::close(at);
    }

    // The files, in uneven shares: a directory's weight is drawn from a log-normal law.
    std::vector<double> weight(static_cast<std::size_t>(wideEnd), 0.0);
    // The median weight is 1; one standard deviation above it is e^1.6, about 5 times as many
    // files.
    std::lognormal_distribution<double> spread(0.0, 1.6);
    for (int d = 1; d < grownEnd; ++d) weight[static_cast<std::size_t>(d)] = spread(gen);
    std::discrete_distribution<int> pickDir(weight.begin(), weight.end());
    // Runs parallel to the list of directories: a directory added later needs an entry here as
    // well. The pointers refer to strings in the list of real DLLs, which must stay unchanged
    // until the links are made.
    std::vector<std::vector<std::pair<std::string, const std::string*>>> files(dirs.size());
    // Plans one file without making it. Returns false, with nothing counted, when the name is
    // taken. A real DLL replaces the given base with its own name: a path ending in "/abc.dll"
    // gives "abc", which may become "ABC.dll".
    const auto planFile = [&](int dir, std::string base) {
        const std::string* linkTo = nullptr;
        std::string name;
        if (percent(gen) < kDllPercent) {
            if (percent(gen) < kRealPercent) {
                linkTo = &real[pickReal(gen)];
                const std::string file = linkTo->substr(linkTo->rfind('/') + 1);
                base = Lower(file.substr(0, file.size() - 4));
            }
            name = Casing(base, pickCase(gen)) + Casing(".dll", pickCase(gen));
        } else {
            static const char* const ext[] = {".txt", ".EXE", ".ini", ".so", ".dat", ".png", ""};
            std::uniform_int_distribution<int> pickExt(0, 6);
            name = Casing(base, pickCase(gen)) + ext[pickExt(gen)];
        }
        if (!take(dir, name)) return false;
        files[static_cast<std::size_t>(dir)].emplace_back(std::move(name), linkTo);
        ++facts.files;
        if (linkTo != nullptr) ++facts.realDlls;
        if (Lower(files[static_cast<std::size_t>(dir)].back().first).ends_with(".dll")) {
            ++facts.dlls;
        }
        return true;
    };
    while (facts.files < kFiles) planFile(pickDir(gen), pool[pickName(gen)]);
    // Index grownEnd is the store itself, so its subdirectories begin one later.
    for (int d = grownEnd + 1; d < wideEnd; ++d) {
        planFile(d, "manifest");
        planFile(d, pool[pickName(gen)]);
    }
    for (std::size_t d = 1; d < dirs.size(); ++d) {
        if (files[d].empty()) continue;
        // Each directory is opened once for all its files, so the path is resolved once and not
        // per file.
        const int at = maker.OpenDir(dirs[d].path);
        for (const auto& [name, linkTo] : files[d]) Maker::MakeFile(at, name, linkTo);
        ::close(at);
    }

    // One directory of 500,000 files.
    {
        const int at = maker.OpenDir("");
        Maker::MakeDir(at, "BIG");
        const int big = ::openat(at, "BIG", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(at);
        if (big < 0) throw std::runtime_error("cannot open BIG");
        // Entered after the weighted files were made, so BIG takes no part in that loop and its
        // files are made right here.
        dirs.push_back({0, 1, 0, "BIG", "BIG"});
        const int bigIndex = static_cast<int>(dirs.size()) - 1;
        files.emplace_back();
        long made = 0;
        while (made < kBigEntries) {
            const std::string base = pool[pickName(gen)] + std::to_string(made);
            // A refused name is drawn again with the same number. This happens with real DLLs,
            // which drop the number: each can be in BIG only once, whatever its casing.
            if (!planFile(bigIndex, base)) continue;
            const auto& [name, linkTo] = files.back().back();
            Maker::MakeFile(big, name, linkTo);
            ++made;
        }
        ::close(big);
        files.back().clear();
    }

    // A chain of 10,000 directories, a file every tenth level, each made from the descriptor
    // of the one above (the chain lies beyond the path limit).
    {
        int fd = maker.OpenDir("");
        Maker::MakeDir(fd, "CHAIN");
        int next = ::openat(fd, "CHAIN", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        // The descriptor moves down one level at a time, and the one above is closed as soon as
        // the next is open, so the chain never holds more than two.
        fd = next;
        dirs.push_back({0, 1, 0, "CHAIN", "CHAIN"});
        files.emplace_back();
        int index = static_cast<int>(dirs.size()) - 1;
        for (int level = 1; level <= kChainDepth && fd >= 0; ++level) {
            const std::string name =
                Casing(std::string(1, static_cast<char>(letter(gen))), pickCase(gen));
            // The result needs no check: the directory holds at most one planned file, and its
            // name is longer than one letter.
            take(index, name);
            Maker::MakeDir(fd, name);
            next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = next;
            // The path stays empty because these directories are reached only through descriptors.
            // CHAIN has depth 1, so level 10,000 has depth 10,001.
            dirs.push_back({index, level + 1, 0, name, ""});
            files.emplace_back();
            index = static_cast<int>(dirs.size()) - 1;
            // Every tenth of 10,000 levels gives 1,000 files.
            if (level % 10 == 0 && fd >= 0) {
                while (!planFile(index, pool[pickName(gen)])) {
                }
                const auto& [fname, linkTo] = files.back().back();
                Maker::MakeFile(fd, fname, linkTo);
            }
        }
        // A failed open ends the loop with a negative descriptor and is reported here.
        if (fd < 0) throw std::runtime_error("cannot open a directory of the chain");
        ::close(fd);
    }

    // 1 root, 8 top directories, 236,000 grown, 5,001 for the store, 1 for BIG and 10,001 for the
    // chain make 251,012.
    facts.dirs = static_cast<long>(dirs.size());  // the root included
    std::vector<int> fanOut(dirs.size(), 0);
    for (const Dir& d : dirs) {
        if (d.parent >= 0) ++fanOut[static_cast<std::size_t>(d.parent)];
        facts.maxDepth = std::max(facts.maxDepth, d.depth);
    }
    facts.maxFanOut = *std::max_element(fanOut.begin(), fanOut.end());
    facts.biggestDir = kBigEntries;
    {
        // The block closes the facts file before the marker is made, so a marked tree has its
        // facts to print.
        std::ofstream out(factsFile);
        out << "directories " << facts.dirs << "\nfiles " << facts.files << "\ndlls " << facts.dlls
            << "\nreal_dlls " << facts.realDlls << "\nmax_fan_out " << facts.maxFanOut
            << "\nmax_depth " << facts.maxDepth << "\nbiggest_directory " << facts.biggestDir
            << "\n";
    }
    std::ofstream(marker) << kDiskKey << "\n";
    Print(facts);
}

}  // namespace

int main(int argc, char** argv) {
    // The exit status is 2 for wrong arguments and 1 when making the tree fails.
    if (argc != 3) {
        std::cerr << "usage: corvane_bench_trees synthetic|disk DIR\n";
        return 2;
    }
    const std::string kind = argv[1];
    const std::string dir = argv[2];
    try {
        if (kind == "synthetic") {
            const corvane::bench::TreeSpec spec = corvane::bench::SyntheticTree();
            fs::create_directories(dir);
            corvane::bench::EnsureTree(dir, spec);
            std::printf("key %s\ndirectories %d\nfiles %d\n", spec.Key().c_str(), spec.directories,
                        spec.files);
        } else if (kind == "disk") {
            MakeDiskTree(dir);
        } else {
            std::cerr << "unknown tree: " << kind << "\n";
            return 2;
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
