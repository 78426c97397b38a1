#pragma once

// Where the user was: the folder of the last search and the search options, kept for the next
// start in corvane.ini beside corvan.fil (which keeps its own layout), and the folder a typed
// text (a DOS path or a host path) stands for.

#include <optional>
#include <string>

#include "platform/Platform.h"

namespace corvane {

// Name of the file beside corvan.fil.
inline constexpr const char* RememberedFileName = "corvane.ini";

struct RememberedState {
    std::optional<std::string> folder;  // DOS path of the last search
    std::optional<bool> dlls;
    std::optional<bool> duplicates;
    std::optional<bool> searchDirs;
    std::optional<std::string> templateText;  // set: "Define Template" was checked with it
};

// The path of corvane.ini in the directory of settingsFile (a DOS path of corvan.fil).
std::string RememberedFilePath(const std::string& settingsFile);

// What the file holds; a missing or unreadable file, and lines not understood, give nothing.
RememberedState ReadRemembered(Platform& platform, const std::string& path);
// Replaces the file in one step (the old file survives a failure). Raises PlatformError.
void WriteRemembered(Platform& platform, const std::string& path, const RememberedState& state);

// The DOS path of the existing directory text names: a DOS path ("c:\windows", "C:/WINDOWS")
// or a host path, absolute or relative to hostBase. The result is spelt as the platform
// spells the directory. Raises PlatformError with a message for the user when there is none.
std::string ResolveFolder(Platform& platform, const std::string& text, const std::string& hostBase);

}  // namespace corvane
