#include "platform/ModuleList.h"

#include <dirent.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <cstdlib>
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

// The device (hexadecimal major:minor) and inode fields of a maps line.
bool IdentityOfMapsLine(std::string_view line, dev_t& dev, ino_t& ino) {
    std::size_t pos = 0;
    for (int field = 0; field < 3; ++field) {
        pos = line.find(' ', pos);
        if (pos == std::string_view::npos) return false;
        ++pos;
    }
    unsigned major = 0;
    unsigned minor = 0;
    unsigned long long inode = 0;
    const std::string fields(line.substr(pos, 64));
    if (std::sscanf(fields.c_str(), "%x:%x %llu", &major, &minor, &inode) != 3) return false;
    dev = makedev(major, minor);
    ino = static_cast<ino_t>(inode);
    return true;
}

}  // namespace

std::vector<MappedFile> MappedFiles(const std::string& procRoot, bool* readable) {
    std::vector<MappedFile> files;
    std::unordered_map<std::string, std::size_t> index;
    if (readable != nullptr) *readable = false;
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
            if (readable != nullptr) *readable = true;
            std::string_view path = PathOfMapsLine(line);
            if (path.empty() || path.front() != '/') continue;
            const bool deleted = path.size() >= DeletedSuffix.size() &&
                                 path.substr(path.size() - DeletedSuffix.size()) == DeletedSuffix;
            if (deleted) path.remove_suffix(DeletedSuffix.size());
            dev_t dev = 0;
            ino_t ino = 0;
            IdentityOfMapsLine(line, dev, ino);
            // A removed file is known by its device and inode alone: its path may be
            // another file's by now. Such a key never starts with "/", as paths do.
            std::string key(path);
            if (deleted) {
                key = "deleted " + std::to_string(static_cast<unsigned long long>(dev)) + ":" +
                      std::to_string(static_cast<unsigned long long>(ino));
            }
            if (!seen.insert(key).second) continue;
            const auto [it, inserted] = index.emplace(key, files.size());
            if (inserted) {
                MappedFile f;
                f.hostPath = std::string(path);
                f.dev = dev;
                f.ino = ino;
                f.deleted = deleted;
                f.pid = static_cast<int>(std::strtol(std::string(pid).c_str(), nullptr, 10));
                files.push_back(std::move(f));
            }
            ++files[it->second].processes;
        }
    }
    closedir(proc);
    return files;
}

}  // namespace corvane::host
