#include "fileops/Deletion.h"

#include <cstring>
#include <exception>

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
    return current == path;
}

bool DeleteFoundFile(const std::string& path, Platform& platform, Prompt& prompt) {
    bool ok = false;
    if (IsCheckedLibrary(path)) {
        // A module list that cannot be read leaves ok false: the library is kept, as if in use.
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
            platform.DeleteFile(path);
        } catch (const std::exception&) {
            ok = false;
            Show(prompt, DeleteFailedMessage);
        }
    }
    return ok;
}

}  // namespace corvane
