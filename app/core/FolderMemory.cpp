/*
 * Keeps the last folder and the search options as key=value lines, and turns typed text into the
 * DOS path of an existing folder. Each setting is optional on both sides: an unset one is not
 * written, and a key not found stays unset when read. Reading swallows platform errors, while
 * writing and resolving pass them to the caller.
 */
#include "app/core/FolderMemory.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "app/core/CommandLine.h"

namespace corvane {

namespace {

const char* const kFolder = "folder";
const char* const kDlls = "dlls";
const char* const kDuplicates = "duplicates";
const char* const kSearchDirs = "searchdirs";
const char* const kTemplate = "template";

// Any text but "1" or "0" gives no value, which also clears what an earlier line with the same key
// had set.
std::optional<bool> Flag(const std::string& value) {
    if (value == "1") return true;
    if (value == "0") return false;
    return std::nullopt;
}

// Joins only, without tidying: "/home/ann" and "../lib" give "/home/ann/../lib".
std::string HostPathJoin(const std::string& base, const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    if (base.empty() || base.back() == '/') return base + path;
    return base + "/" + path;
}

}  // namespace

// The backslash is kept with the directory: "C:\APP\corvan.fil" gives "C:\APP\corvane.ini".
// Without a backslash the bare name is returned.
std::string RememberedFilePath(const std::string& settingsFile) {
    const auto slash = settingsFile.rfind('\\');
    if (slash == std::string::npos) return RememberedFileName;
    return settingsFile.substr(0, slash + 1) + RememberedFileName;
}

RememberedState ReadRemembered(Platform& platform, const std::string& path) {
    RememberedState state;
    // Stays negative if opening fails, so that the code below closes only a file that was opened.
    int handle = -1;
    try {
        handle = platform.OpenTextFile(path, TextMode::Read);
        while (!platform.AtEndOfFile(handle)) {
            const std::string line = platform.ReadLine(handle);
            // Splits at the first "=", so a value may contain more of them: "template=A=B" gives
            // "A=B". The "[corvane]" heading has none and is skipped.
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = line.substr(0, eq);
            std::string value = line.substr(eq + 1);
            if (key == kFolder && !value.empty()) {
                state.folder = std::move(value);
            } else if (key == kDlls) {
                state.dlls = Flag(value);
            } else if (key == kDuplicates) {
                state.duplicates = Flag(value);
            } else if (key == kSearchDirs) {
                state.searchDirs = Flag(value);
            } else if (key == kTemplate && !value.empty()) {
                state.templateText = std::move(value);
            }
        }
    } catch (const PlatformError&) {
        // A missing or damaged file: what was read so far stands, the rest keeps its default.
    }
    if (handle >= 0) {
        try {
            platform.CloseFile(handle);
        } catch (const PlatformError&) {
        }
    }
    return state;
}

void WriteRemembered(Platform& platform, const std::string& path, const RememberedState& state) {
    std::vector<std::string> lines{"[corvane]"};
    const auto flag = [&lines](const char* key, const std::optional<bool>& v) {
        if (v) lines.push_back(std::string(key) + "=" + (*v ? "1" : "0"));
    };
    if (state.folder) lines.push_back(std::string(kFolder) + "=" + *state.folder);
    flag(kDlls, state.dlls);
    flag(kDuplicates, state.duplicates);
    flag(kSearchDirs, state.searchDirs);
    if (state.templateText) lines.push_back(std::string(kTemplate) + "=" + *state.templateText);
    // The file is written anew from state alone, so lines with other keys are not carried over.
    platform.ReplaceTextFile(path, lines);
}

// Brings both kinds of path to one DOS form, checks the drive, then enters the folder and asks the
// platform for its name. The folder stays the platform's current directory afterwards.
std::string ResolveFolder(Platform& platform, const std::string& typed,
                          const std::string& hostBase) {
    std::string text = typed;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.erase(0, 1);
    if (text.empty()) throw PlatformError("No folder was named.");
    std::string dos;
    if (IsDosPathText(text)) {
        dos = text;
        for (char& c : dos) {
            if (c == '/') c = '\\';
        }
        if (dos.size() == 2) dos += '\\';
        // "C:DIR" becomes "C:\DIR", counted from the root and not from the drive's current
        // directory. The line above makes sure that there is a third character to look at.
        if (dos[2] != '\\') dos.insert(2, "\\");
    } else {
        std::string host = text;
        if (host == "~" || host.rfind("~/", 0) == 0) {
            // The shell would have expanded it; a typed one means the same.
            const char* home = std::getenv("HOME");
            // "~/lib" keeps its slash: HOME is followed by "/lib". Without HOME the tilde stays
            // and is joined to hostBase like any other name.
            if (home != nullptr) host = std::string(home) + host.substr(1);
        }
        dos = platform.DosPathOf(HostPathJoin(hostBase, host));
        if (dos.empty()) {
            throw PlatformError("The folder " + typed + " is on no drive of this program.");
        }
    }
    const std::string drive = dos.substr(0, 2);
    if (!platform.DriveReady(drive)) {
        throw PlatformError("The folder " + typed + " cannot be found: drive " + drive +
                            " is not ready.");
    }
    try {
        // A root such as "C:\" is three characters long and skips the attribute test. The error
        // thrown here is caught below and raised again with the same text, as are the platform's
        // own.
        if (dos.size() > 3 && (platform.FileAttributes(dos) & AttrDirectory) == 0) {
            throw PlatformError("The folder " + typed + " cannot be found.");
        }
        // Spelt as the platform spells it, not as typed.
        platform.ChangeDirectory(dos);
        return platform.CurrentDirectory(drive);
    } catch (const PlatformError&) {
        throw PlatformError("The folder " + typed + " cannot be found.");
    }
}

}  // namespace corvane
