#pragma once

// Shared pieces of the file-operation tests: a host platform over temporary drives that records
// what it is asked and can stand in another module list, and a real process holding a file mapped.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/HostPlatform.h"

namespace corvane::testing {

class ObservedPlatform : public HostPlatform {
public:
    explicit ObservedPlatform(HostPlatformOptions options) : HostPlatform(std::move(options)) {}

    // When set, the module list holds exactly these paths instead of the running processes'.
    std::optional<std::vector<std::string>> modules;
    bool moduleListFails = false;
    int moduleEnumerations = 0;
    // "open <path>" and "close <path>" for every text file, in order.
    std::vector<std::string> textFileCalls;

    bool FirstModule(ModuleEntry& entry) override {
        ++moduleEnumerations;
        if (moduleListFails) throw PlatformError("module list unavailable");
        if (!modules) return HostPlatform::FirstModule(entry);
        next_ = 0;
        return Deliver(entry);
    }
    bool NextModule(ModuleEntry& entry) override {
        if (!modules) return HostPlatform::NextModule(entry);
        return Deliver(entry);
    }
    // The files the stand-in list names, where they exist.
    std::vector<FileIdentity> ModuleIdentities() override {
        if (moduleListFails) throw PlatformError("module list unavailable");
        if (!modules) return HostPlatform::ModuleIdentities();
        std::vector<FileIdentity> ids;
        for (const std::string& path : *modules) {
            try {
                if (auto id = IdentityOf(path)) ids.push_back(*id);
            } catch (const PlatformError&) {
            }
        }
        return ids;
    }
    int OpenTextFile(const std::string& path, TextMode mode) override {
        const int handle = HostPlatform::OpenTextFile(path, mode);
        textFileCalls.push_back("open " + path);
        handles_[handle] = path;
        return handle;
    }
    void CloseFile(int handle) override {
        textFileCalls.push_back("close " + handles_[handle]);
        HostPlatform::CloseFile(handle);
    }

private:
    bool Deliver(ModuleEntry& entry) {
        if (next_ >= modules->size()) return false;
        const std::string& path = (*modules)[next_++];
        std::memset(entry.exePath, 0, sizeof entry.exePath);
        std::memcpy(entry.exePath, path.data(), std::min(path.size(), sizeof entry.exePath - 1));
        return true;
    }
    std::size_t next_ = 0;
    std::map<int, std::string> handles_;
};

// A running process that has hostPath mapped until Release() (or the end of the object).
class MapHolder {
public:
    explicit MapHolder(const std::string& hostPath) {
        process_.start(QStringLiteral(CORVANE_MAP_HOLDER), {QString::fromStdString(hostPath)});
        if (!process_.waitForStarted(-1)) return;
        while (process_.state() == QProcess::Running && !process_.canReadLine()) {
            process_.waitForReadyRead(-1);
        }
        ready_ = process_.readLine().trimmed() == "mapped";
    }
    ~MapHolder() { Release(); }
    MapHolder(const MapHolder&) = delete;
    MapHolder& operator=(const MapHolder&) = delete;

    bool Ready() const { return ready_; }
    qint64 Pid() const { return process_.processId(); }
    void Release() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.write("\n");
        process_.closeWriteChannel();
        process_.waitForFinished(-1);
    }

private:
    QProcess process_;
    bool ready_ = false;
};

inline bool Exists(const std::string& hostPath) { return std::filesystem::exists(hostPath); }

// Names in a host directory, sorted.
inline std::vector<std::string> NamesIn(const std::string& hostDir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(hostDir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace corvane::testing
