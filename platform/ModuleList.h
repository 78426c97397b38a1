#pragma once

// The files mapped by the running processes: the host's counterpart of a list of loaded modules.

#include <string>
#include <vector>

namespace corvane::host {

struct MappedFile {
    std::string hostPath;
    int processes = 0;  // how many processes map it
};

// Distinct files mapped by every process whose maps can be read, in order of first appearance.
// Files deleted since they were mapped are left out: their path names another file, or none.
std::vector<MappedFile> MappedFiles(const std::string& procRoot = "/proc");

}  // namespace corvane::host
