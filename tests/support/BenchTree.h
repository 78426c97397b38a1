#pragma once

// Reproducible directory trees for the benchmarks: the same description always gives the same
// tree, so figures of different runs and machines compare. A tree is built once and kept (its
// marker file names the description it was built from).

#include <string>

namespace corvane::bench {

struct TreeSpec {
    int directories = 10'000;
    int files = 200'000;
    int maxDepth = 10;
    // Directories as one chain, each the only subdirectory of the one before, with one-letter
    // names (so that 2,000 levels stay within the system's path limit): the depth of the tree
    // is then exactly `directories`.
    bool chain = false;
    // Of the files, this many percent are DLLs (in mixed case).
    int dllPercent = 11;
    // Of the DLLs, this many percent are hard links to the real PE DLLs of realDllDir, under
    // their own names (so they carry real version resources and repeat across directories).
    int realDllPercent = 0;
    std::string realDllDir;
    unsigned seed = 1995;

    // A short text naming the description, for the marker and for reports.
    std::string Key() const;
};

// Where Debian's libwine keeps its 64-bit PE DLLs.
inline constexpr char WineDllDir[] = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows";

// The benchmark's own tree: 10,000 directories, 200,000 files, depth up to 10.
TreeSpec SyntheticTree();
// The same shape with a tenth of the files DLLs, 55 % of those real Wine DLLs.
TreeSpec WineTree();

// Builds the tree under root unless root already holds the tree of this description; throws
// std::runtime_error when it cannot (a real DLL directory that is missing included).
void EnsureTree(const std::string& root, const TreeSpec& spec);

}  // namespace corvane::bench
