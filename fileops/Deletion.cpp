#include "fileops/Deletion.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

#include "platform/AppTitle.h"

namespace corvane {

namespace {

constexpr const char* FileInUseMessage = "File is currently in use";
// Two lines, separated by a carriage return.
constexpr const char* DeleteFailedMessage =
    "Unable to delete file\rFile may be in use - try deleting from outside Windows";

void Show(Prompt& prompt, const char* text) {
    prompt.Message({text, AppTitle, MessageIcon::None, MessageButtons::Ok, MessageAnswer::Ok});
}

bool IsCheckedLibrary(const std::string& path) {
    const std::string ending = path.size() < 3 ? path : path.substr(path.size() - 3);
    return ending == "DLL" || ending == "VBX";
}

}  // namespace

bool IsModuleLoaded(const std::string& path, Platform& platform) {
    ModuleEntry entry;
    entry.size = 276;
    bool delivered = platform.FirstModule(entry);
    std::string current;
    while (delivered && current != path) {
        current.assign(entry.exePath, strnlen(entry.exePath, sizeof entry.exePath));
        delivered = platform.NextModule(entry);
    }
    if (current == path) return true;
    std::optional<FileIdentity> file;
    try {
        file = platform.IdentityOf(path);
    } catch (const std::exception&) {
        // A path that leads to no one file (an ambiguous name) is no loaded library either;
        // acting on it meets the same fault and reports it.
        return false;
    }
    if (!file) return false;
    const std::vector<FileIdentity> loaded = platform.ModuleIdentities();
    return std::find(loaded.begin(), loaded.end(), *file) != loaded.end();
}

bool DeleteFoundFile(const std::string& path, Platform& platform, Prompt& prompt, Removal removal) {
    bool ok = false;
    if (IsCheckedLibrary(path)) {
        // A module list that cannot be read (or a path that cannot be resolved to tell) leaves
        // ok false: the library is kept, as if in use.
        try {
            ok = !IsModuleLoaded(path, platform);
        } catch (const std::exception&) {
        }
        if (!ok) Show(prompt, FileInUseMessage);
    } else {
        ok = true;
    }
    if (ok) {
        try {
            if (removal == Removal::ToTrash) {
                platform.MoveToTrash(path);
            } else {
                platform.DeleteFile(path);
            }
        } catch (const std::exception&) {
            ok = false;
            Show(prompt, DeleteFailedMessage);
        }
    }
    return ok;
}

}  // namespace corvane
