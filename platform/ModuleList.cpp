#include "platform/ModuleList.h"

#include <dirent.h>

#include <fstream>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace corvane::host {

namespace {

constexpr std::string_view DeletedSuffix = " (deleted)";

// The path field of a maps line: everything after the fifth field and the blanks that pad it.
std::string_view PathOfMapsLine(std::string_view line) {
    std::size_t pos = 0;
    for (int field = 0; field < 5; ++field) {
        pos = line.find(' ', pos);
        if (pos == std::string_view::npos) return {};
        while (pos < line.size() && line[pos] == ' ') ++pos;
    }
    return line.substr(pos);
}

}  // namespace

std::vector<MappedFile> MappedFiles(const std::string& procRoot) {
    std::vector<MappedFile> files;
    std::unordered_map<std::string, std::size_t> index;
    DIR* proc = opendir(procRoot.c_str());
    if (proc == nullptr) return files;
    while (const dirent* e = readdir(proc)) {
        const std::string_view pid = e->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string_view::npos) continue;
        std::ifstream maps(procRoot + "/" + std::string(pid) + "/maps");
        if (!maps) continue;
        std::unordered_set<std::string> seen;  // count each process once per file
        std::string line;
        while (std::getline(maps, line)) {
            const std::string_view path = PathOfMapsLine(line);
            if (path.empty() || path.front() != '/') continue;
            if (path.size() >= DeletedSuffix.size() &&
                path.substr(path.size() - DeletedSuffix.size()) == DeletedSuffix) {
                continue;
            }
            std::string p(path);
            if (!seen.insert(p).second) continue;
            const auto [it, inserted] = index.emplace(p, files.size());
            if (inserted) files.push_back(MappedFile{std::move(p), 0});
            ++files[it->second].processes;
        }
    }
    closedir(proc);
    return files;
}

}  // namespace corvane::host
