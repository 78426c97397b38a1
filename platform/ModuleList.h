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
};

// Distinct files mapped by every process whose maps can be read, in order of first appearance.
// Files deleted since they were mapped are left out: their path names another file, or none.
// readable (when given) tells whether any process's maps could be read at all.
std::vector<MappedFile> MappedFiles(const std::string& procRoot = "/proc",
                                    bool* readable = nullptr);

}  // namespace corvane::host
