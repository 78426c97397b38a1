// Version blocks read from files' own bytes, and the modules the running processes have mapped.

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>

#include "platform/HostPlatform.h"
#include "platform/HostState.h"
#include "platform/ModuleList.h"
#include "platform/VersionResource.h"

namespace corvane {

using namespace hostplatform;

namespace {

const std::vector<std::uint8_t>* VersionBlockOf(HostState& s, const std::string& path) {
    const Resolved r = ResolvePath(s, path);
    if (!r.exists || r.kind != EntryKind::File) return nullptr;
    struct stat st {};
    if (StatName(s, r, st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    auto& v = s.version;
    const std::int64_t mtimeNs =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    if (v.hostPath != r.host || v.dev != st.st_dev || v.ino != st.st_ino || v.size != st.st_size ||
        v.mtimeNs != mtimeNs) {
        v.block = ReadVersionBlock16(r.host);
        v.hostPath = r.host;
        v.dev = st.st_dev;
        v.ino = st.st_ino;
        v.size = st.st_size;
        v.mtimeNs = mtimeNs;
    }
    return &v.block;
}

}  // namespace

std::uint32_t HostPlatform::VersionInfoSize(const std::string& path, std::uint32_t& handle) {
    const host::DirectoryCache::Operation operation(state_->cache);
    handle = 0;
    const auto* block = VersionBlockOf(*state_, path);
    return block == nullptr ? 0 : static_cast<std::uint32_t>(block->size());
}

bool HostPlatform::VersionInfo(const std::string& path, std::uint32_t /*handle*/,
                               std::uint32_t size, std::uint8_t* buffer) {
    const host::DirectoryCache::Operation operation(state_->cache);
    const auto* block = VersionBlockOf(*state_, path);
    if (block == nullptr || block->empty() || buffer == nullptr || size == 0) return false;
    std::memcpy(buffer, block->data(), std::min<std::size_t>(size, block->size()));
    return true;
}

namespace {

// The mapped files of every process; raises when no process's map could be read, not even this
// one's: then nothing can tell that a library is free.
std::vector<host::MappedFile> ReadMappedFiles(const HostState& s) {
    bool readable = false;
    std::vector<host::MappedFile> files =
        host::MappedFiles(s.options.procRoot.empty() ? "/proc" : s.options.procRoot, &readable);
    if (!readable) Fail("the list of loaded modules cannot be read");
    return files;
}

}  // namespace

std::vector<FileIdentity> HostPlatform::ModuleIdentities() {
    State& s = *state_;
    // The files of the list FirstModule has just read, when it has: an in-use check reads the
    // maps of every process once, not once for the paths and again for the identities.
    std::vector<host::MappedFile> files =
        s.mappedFilesHeld ? std::move(s.mappedFiles) : ReadMappedFiles(s);
    s.mappedFiles.clear();
    s.mappedFilesHeld = false;
    std::vector<FileIdentity> ids;
    for (const host::MappedFile& f : files) {
        ids.push_back(FileIdentity{static_cast<std::uint64_t>(f.dev), f.ino});
        if (f.deleted) continue;  // its path leads to another file now, or to none
        // The maps line names the file as its own mount sees it; the path as this process sees
        // it may give another device number (overlay file systems), so both count.
        struct stat st {};
        if (stat(f.hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            const FileIdentity byPath{static_cast<std::uint64_t>(st.st_dev), st.st_ino};
            if (!(byPath == ids.back())) ids.push_back(byPath);
        }
    }
    return ids;
}

std::optional<FileHolder> HostPlatform::HolderOf(const FileIdentity& file) {
    const std::string procRoot =
        state_->options.procRoot.empty() ? "/proc" : state_->options.procRoot;
    for (const host::MappedFile& f : host::MappedFiles(procRoot)) {
        bool holds = FileIdentity{static_cast<std::uint64_t>(f.dev), f.ino} == file;
        struct stat st {};
        if (!holds && !f.deleted && stat(f.hostPath.c_str(), &st) == 0) {
            holds = FileIdentity{static_cast<std::uint64_t>(st.st_dev), st.st_ino} == file;
        }
        if (!holds) continue;
        FileHolder holder;
        holder.pid = f.pid;
        std::ifstream comm(procRoot + "/" + std::to_string(f.pid) + "/comm");
        std::getline(comm, holder.process);
        return holder;
    }
    return std::nullopt;
}

bool HostPlatform::FirstModule(ModuleEntry& entry) {
    State& s = *state_;
    s.modules.clear();
    s.modulePos = 0;
    s.mappedFiles = ReadMappedFiles(s);
    s.mappedFilesHeld = true;
    std::map<std::string, std::size_t> byDos;
    for (const host::MappedFile& f : s.mappedFiles) {
        if (f.deleted) continue;  // no path leads to it as it was mapped
        std::string dos = host::DosPathOfHost(s.drives, f.hostPath);
        if (dos.empty()) continue;
        const auto [it, inserted] = byDos.emplace(dos, s.modules.size());
        if (inserted) {
            s.modules.push_back(HostState::Module{std::move(dos), 0});
        }
        s.modules[it->second].processes += f.processes;
    }
    return NextModule(entry);
}

bool HostPlatform::NextModule(ModuleEntry& entry) {
    State& s = *state_;
    if (entry.size < sizeof(ModuleEntry) || s.modulePos >= s.modules.size()) return false;
    const HostState::Module& m = s.modules[s.modulePos++];
    std::string base = m.dosPath.substr(m.dosPath.rfind('\\') + 1);
    const auto dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.erase(dot);
    const std::string name = TruncateUtf8(base, sizeof entry.moduleName - 1);
    std::memset(entry.moduleName, 0, sizeof entry.moduleName);
    std::memcpy(entry.moduleName, name.data(), name.size());
    const std::string exe = TruncateUtf8(m.dosPath, sizeof entry.exePath - 1);
    std::memset(entry.exePath, 0, sizeof entry.exePath);
    std::memcpy(entry.exePath, exe.data(), exe.size());
    entry.module = static_cast<std::uint16_t>(std::min<std::size_t>(s.modulePos, 0xffff));
    entry.usageCount = static_cast<std::uint16_t>(std::min(m.processes, 0xffff));
    entry.next = static_cast<std::uint16_t>(std::min<std::size_t>(s.modulePos, 0xffff));
    return true;
}

}  // namespace corvane
