/*
 * Makes a directory tree for benchmarks as a TreeSpec describes it. EnsureTree plans directories
 * and files from one seeded generator, makes them, and last writes a marker named after the spec's
 * key; a later call that finds the marker returns at once. The tree is either spread over up to
 * ten top groups or a single chain of nested directories, which is walked by descriptors. DLLs can
 * be hard links to real ones; the other files are empty.
 */
#include "tests/support/BenchTree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

namespace corvane::bench {

namespace fs = std::filesystem;

namespace {

constexpr int TopGroups = 10;  // T0..T9; each holds a tenth of the tree

// Variant 0 leaves the text, 1 capitalises all of it and 2 the first character: abc, ABC, Abc. For
// .dll variant 2 changes nothing, as the first character is the dot.
std::string Casing(const std::string& lower, int variant) {
    std::string s = lower;
    if (variant == 1) {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else if (variant == 2 && !s.empty()) {
        s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    }
    return s;
}

std::string Upper(std::string s) {
    // The cast matters for bytes above 127: toupper must not be given a negative char.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct Dir {
    std::string path;
    int depth;
    std::set<std::string> upperNames;  // of its entries, so no two differ only in case
};

// The real DLLs by lower-case base name (without ".dll"), sorted, so the tree does not depend
// on the order the directory lists them in.
std::vector<std::string> RealDlls(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // With ec, a directory that cannot be opened yields an empty listing instead of an exception,
    // and so ends in the message below.
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        // Longer than 4 characters, so a file called just .dll is left out and a base name
        // remains.
        if (e.is_regular_file() && name.size() > 4 &&
            Lower(name.substr(name.size() - 4)) == ".dll") {
            // Kept in its own spelling, as the link is later made from this name.
            names.push_back(name);
        }
    }
    if (names.empty()) {
        throw std::runtime_error("no DLLs in " + dir + " (install Debian's libwine)");
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// For 100 directories, 2000 files, depth 8, 10 percent DLLs and seed 1 this gives
// d100-f2000-l8-dll10-s1; the chain and real parts appear only when used.
std::string TreeSpec::Key() const {
    std::string key;
    key.append("d").append(std::to_string(directories));
    key.append("-f").append(std::to_string(files));
    key.append("-l").append(std::to_string(maxDepth));
    if (chain) key.append("-chain");
    key.append("-dll").append(std::to_string(dllPercent));
    key.append("-s").append(std::to_string(seed));
    if (realDllPercent > 0) key.append("-real").append(std::to_string(realDllPercent));
    return key;
}

TreeSpec SyntheticTree() { return TreeSpec{}; }

TreeSpec WineTree() {
    TreeSpec spec;
    spec.dllPercent = 10;
    // Taken of the DLLs, not of all files: 55 percent of 10 percent makes 5 or 6 links in 100
    // files.
    spec.realDllPercent = 55;
    spec.realDllDir = WineDllDir;
    return spec;
}

// Base names drawn from a small pool so that names repeat across directories; the extensions
// of the other files are those of a program directory. Same description, same tree.
void EnsureTree(const std::string& root, const TreeSpec& spec) {
    const std::string marker = root + "/.corvane-bench-tree-" + spec.Key();
    if (fs::exists(marker)) return;
    // A build that broke off leaves entries but no marker, so it ends here too, and the root has
    // to be emptied before another try.
    if (fs::exists(root) && !fs::is_empty(root)) {
        throw std::runtime_error(root + " holds something else than the tree " + spec.Key());
    }
    std::vector<std::string> real;
    if (spec.realDllPercent > 0) real = RealDlls(spec.realDllDir);

    // The choices below share this generator, so adding, dropping or moving a draw changes the
    // rest of the tree while its key stays the same.
    std::mt19937 gen(spec.seed);
    std::vector<std::string> pool;
    std::uniform_int_distribution<int> letter('a', 'z');
    std::uniform_int_distribution<int> length(3, 8);
    for (int n = 0; n < 3000; ++n) {
        std::string s;
        for (int l = length(gen); l > 0; --l) s.push_back(static_cast<char>(letter(gen)));
        pool.push_back(s);
    }
    std::uniform_int_distribution<std::size_t> pickName(0, pool.size() - 1);
    std::uniform_int_distribution<int> pickCase(0, 2);

    std::vector<Dir> dirs;
    if (spec.chain) {
        std::string path = root;
        for (int level = 1; level <= spec.directories; ++level) {
            // Adds two bytes of path per level: 3000 levels make 6000 bytes, more than the 4096
            // Linux takes in one path. Only the text is built here.
            path += "/" + Casing(std::string(1, static_cast<char>(letter(gen))), pickCase(gen));
            dirs.push_back({path, level, {}});
        }
    } else {
        // Holds indices into dirs, not pointers, since dirs still grows and may move its elements.
        std::vector<std::vector<std::size_t>> groups(TopGroups);
        for (int g = 0; g < TopGroups && g < spec.directories; ++g) {
            dirs.push_back({root + "/T" + std::to_string(g), 1, {}});
            groups[static_cast<std::size_t>(g)].push_back(dirs.size() - 1);
        }
        while (static_cast<int>(dirs.size()) < spec.directories) {
            // The count so far picks the group in turn: after 23 directories comes group 3. A
            // refused draw leaves the count alone, so the same group tries again.
            auto& group = groups[dirs.size() % TopGroups];
            std::uniform_int_distribution<std::size_t> pickParent(0, group.size() - 1);
            const std::size_t parent = group[pickParent(gen)];
            // T0 to T9 have depth 1, so more than ten directories need a maxDepth of at least 2.
            if (dirs[parent].depth >= spec.maxDepth) continue;
            std::string name = Casing(pool[pickName(gen)], pickCase(gen));
            if (!dirs[parent].upperNames.insert(Upper(name)).second) continue;
            dirs.push_back({dirs[parent].path + "/" + name, dirs[parent].depth + 1, {}});
            group.push_back(dirs.size() - 1);
        }
        for (const Dir& d : dirs) fs::create_directories(d.path);
    }
    // In a chain each directory also holds the next one's name.
    for (std::size_t i = 0; i + 1 < dirs.size() && spec.chain; ++i) {
        dirs[i].upperNames.insert(Upper(dirs[i + 1].path.substr(dirs[i + 1].path.rfind('/') + 1)));
    }

    // The linkTo pointers lead into real, which must not change once files are planned.
    struct Planned {
        std::size_t dir;
        std::string name;
        const std::string* linkTo;  // a real DLL, or nullptr for an empty file
    };
    std::vector<Planned> planned;
    const std::vector<std::string> otherExt = {".txt", ".EXE", ".ini", ".hlp", ".dat", ".bmp", ""};
    std::uniform_int_distribution<std::size_t> pickDir(0, dirs.size() - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<std::size_t> pickExt(0, otherExt.size() - 1);
    // The bound 0 only keeps the range valid when there are no real DLLs; nothing is drawn from it
    // then.
    std::uniform_int_distribution<std::size_t> pickReal(0, real.empty() ? 0 : real.size() - 1);
    while (static_cast<int>(planned.size()) < spec.files) {
        const std::size_t di = pickDir(gen);
        Dir& d = dirs[di];
        std::string name = Casing(pool[pickName(gen)], pickCase(gen));
        const std::string* linkTo = nullptr;
        if (percent(gen) < spec.dllPercent) {
            if (!real.empty() && percent(gen) < spec.realDllPercent) {
                linkTo = &real[pickReal(gen)];
                const std::string base = Lower(linkTo->substr(0, linkTo->size() - 4));
                name = Casing(base, pickCase(gen)) + Casing(".dll", pickCase(gen));
            } else {
                name += Casing(".dll", pickCase(gen));
            }
        } else {
            name += otherExt[pickExt(gen)];
        }
        // In the spread tree the set also holds subdirectory names, so a file without extension
        // cannot take one of them. A refused name does not count towards spec.files.
        if (!d.upperNames.insert(Upper(name)).second) continue;
        planned.push_back({di, std::move(name), linkTo});
    }

    // Each file is made in its directory's descriptor: a chain's deep directories lie beyond
    // the system's path limit.
    const auto make = [&spec](int dirFd, const Planned& f) {
        if (f.linkTo != nullptr) {
            const std::string source = spec.realDllDir + "/" + *f.linkTo;
            // A hard link shares the contents: writing to the file in the tree would change the
            // real DLL.
            if (::linkat(AT_FDCWD, source.c_str(), dirFd, f.name.c_str(), 0) != 0) {
                throw std::runtime_error("cannot link " + source +
                                         " into the tree (same file system needed)");
            }
            return;
        }
        const int fd =
            ::openat(dirFd, f.name.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) throw std::runtime_error("cannot create a file of the tree: " + f.name);
        ::close(fd);
    };
    if (spec.chain) {
        // Grouped by directory because the chain is walked down once, with each directory open
        // only for its own step.
        std::vector<std::vector<const Planned*>> byDir(dirs.size());
        for (const Planned& f : planned) byDir[f.dir].push_back(&f);
        fs::create_directories(root);
        int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (std::size_t i = 0; i < dirs.size() && fd >= 0; ++i) {
            const std::string name = dirs[i].path.substr(dirs[i].path.rfind('/') + 1);
            if (::mkdirat(fd, name.c_str(), 0755) != 0 && errno != EEXIST) {
                ::close(fd);
                throw std::runtime_error("cannot make a directory of the chain");
            }
            // Opened relative to its parent, which is closed right after, so at most two of the
            // chain's directories are open at once, however deep it goes.
            const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = next;
            if (fd < 0) throw std::runtime_error("cannot open a directory of the chain");
            for (const Planned* f : byDir[i]) make(fd, *f);
        }
        if (fd >= 0) ::close(fd);
    } else {
        for (const Planned& f : planned) {
            const int dirFd = ::open(dirs[f.dir].path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dirFd < 0) throw std::runtime_error("cannot open " + dirs[f.dir].path);
            make(dirFd, f);
            ::close(dirFd);
        }
    }
    // Written last: a marker left by a build that broke off would make the next call accept half a
    // tree.
    std::ofstream(marker) << spec.Key() << "\n";
}

}  // namespace corvane::bench
