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

void Show(Prompt& prompt, const std::string& text) {
    prompt.Message({text, AppTitle, MessageIcon::None, MessageButtons::Ok, MessageAnswer::Ok});
}

}  // namespace

std::string ChangedSinceSearchMessage(const std::string& path) {
    return path + " has changed since the search. Search again.";
}

std::string NoTrashQuestion(const std::string& path) {
    return path + " cannot be moved to the Trash. Delete it for good ?";
}

std::string ChangedWhileMovedMessage(const std::string& path) {
    return path + " changed while it was moved; it was copied, not moved.";
}

std::string HolderText(const std::string& path, const FileHolder& holder) {
    return path + " is in use by " + holder.process + " (process " + std::to_string(holder.pid) +
           ")";
}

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

bool DeleteFoundFile(const std::string& path, Platform& platform, Prompt& prompt, Removal removal,
                     DeletionContext context) {
    // Every file a running process maps (a library of any name, a program it runs, a data file
    // it maps) is checked. A module list that cannot be read (or a path that cannot be
    // resolved to tell) keeps the file, as if in use.
    bool ok = false;
    try {
        ok = !IsModuleLoaded(path, platform);
    } catch (const std::exception&) {
    }
    if (!ok) {
        if (context.holder != nullptr) {
            try {
                if (std::optional<FileIdentity> id = platform.IdentityOf(path)) {
                    *context.holder = platform.HolderOf(*id);
                }
            } catch (const std::exception&) {
            }
        }
        Show(prompt, FileInUseMessage);
        return false;
    }
    try {
        if (removal == Removal::ToTrash) {
            try {
                platform.MoveToTrash(path, context.expected);
            } catch (const NoTrashError&) {
                // The trash could take it a moment ago: asked again, as before the deletion.
                const MessageAnswer answer =
                    prompt.Message({NoTrashQuestion(path), AppTitle, MessageIcon::Question,
                                    MessageButtons::YesNo, MessageAnswer::No});
                if (answer != MessageAnswer::Yes) return false;
                platform.DeleteFile(path, context.expected);
            }
        } else {
            platform.DeleteFile(path, context.expected);
        }
    } catch (const FileChangedError&) {
        Show(prompt, context.expected != nullptr ? ChangedWhileMovedMessage(path)
                                                 : ChangedSinceSearchMessage(path));
        return false;
    } catch (const std::exception&) {
        Show(prompt, DeleteFailedMessage);
        return false;
    }
    return true;
}

}  // namespace corvane
