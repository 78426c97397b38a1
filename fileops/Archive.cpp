#include "fileops/Archive.h"

#include <exception>

#include "fileops/Deletion.h"
#include "platform/AppTitle.h"

namespace corvane {

namespace {

constexpr const char* SameDirectoryMessage = "Source and destination directories must be different";
constexpr const char* ReplaceQuestionSuffix = " already exists. Replace it ?";

// Names both files and the reason on separate lines (carriage returns, like every two-line
// message of the program).
std::string CopyFailedMessage(const std::string& source, const std::string& target,
                              const std::string& reason) {
    return "Unable to copy " + source + " to " + target + "\r" + reason + "\r" +
           "Both files are as they were.";
}

void Show(Prompt& prompt, const std::string& text) {
    prompt.Message({text, AppTitle, MessageIcon::None, MessageButtons::Ok, MessageAnswer::Ok});
}

// The directory as the platform takes it: no trailing backslash, a root as "C:".
std::string WithoutTrailingBackslash(std::string dir) {
    if (!dir.empty() && dir.back() == '\\') dir.pop_back();
    return dir;
}

// Two different texts can still name one host directory (a second drive on the same tree, a
// linked directory). Copying there would put the file over itself, and a move would then delete
// the only copy.
bool SameHostDirectory(const std::string& a, const std::string& b, Platform& platform) {
    try {
        return platform.SameEntry(WithoutTrailingBackslash(a), WithoutTrailingBackslash(b));
    } catch (const std::exception&) {
        // Unresolvable here means the copy fails too, and reports why.
        return false;
    }
}

std::string AsciiUpper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Whether the target names an existing file; a directory there, or a name that cannot be asked
// about, is left to the copy, which reports why it fails.
bool TargetExists(const std::string& target, Platform& platform) {
    try {
        return (platform.FileAttributes(target) & AttrDirectory) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::string DirectoryPart(const std::string& path) {
    const auto last = path.rfind('\\');
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

std::optional<std::string> PerformArchive(const std::string& source,
                                          const std::string& destinationDir, bool move,
                                          Platform& platform, Prompt& prompt) {
    const std::string sourceDir = DirectoryPart(source);
    std::string destination = destinationDir;
    if (destination.empty() || destination.back() != '\\') destination += '\\';

    if (destination == sourceDir || SameHostDirectory(destination, sourceDir, platform)) {
        Show(prompt, SameDirectoryMessage);
        return std::nullopt;
    }
    const std::string target = destination + source.substr(sourceDir.size());
    // A file of that name there (a duplicate archived before) is kept unless the user says so.
    if (TargetExists(target, platform)) {
        const MessageAnswer answer =
            prompt.Message({AsciiUpper(target) + ReplaceQuestionSuffix, AppTitle,
                            MessageIcon::Question, MessageButtons::YesNo, MessageAnswer::No});
        if (answer != MessageAnswer::Yes) return std::nullopt;
    }
    ListedFile copied;
    try {
        copied = platform.CopyFile(source, target);
    } catch (const FileChangedError&) {
        Show(prompt, ChangedSinceSearchMessage(source));
        return std::nullopt;
    } catch (const std::exception& e) {
        Show(prompt, CopyFailedMessage(source, target, e.what()));
        return std::nullopt;
    }
    // The platform's copy is complete on disk before it returns, so the source may go now, if
    // its name still leads to the file that was copied: a newer version put there meanwhile
    // is kept beside the copy of the old one.
    DeletionContext context;
    context.expected = &copied;
    if (move && DeleteFoundFile(source, platform, prompt, Removal::ForGood, context)) {
        return "M" + target;
    }
    return "C" + target;
}

}  // namespace corvane
