#pragma once

// The files mapped by the running processes: the host's counterpart of a list of loaded modules.

#include <sys/types.h>

#include <string>
#include <vector>

namespace corvane::host {

struct MappedFile {
    std::string hostPath;
    dev_t dev = 0;  // as the maps line gives it
    ino_t ino = 0;
    int processes = 0;  // how many processes map it
    int pid = 0;        // the first of them
    // Its name was removed since it was mapped: the path names another file, or none, but the
    // device and inode still name the file, which another name (a hard link) may still reach.
    bool deleted = false;
};

// Distinct files mapped by every process whose maps can be read, in order of first appearance.
// readable (when given) tells whether any process's maps could be read at all.
std::vector<MappedFile> MappedFiles(const std::string& procRoot = "/proc",
                                    bool* readable = nullptr);

}  // namespace corvane::host
