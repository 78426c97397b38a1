/*
 * Builds the text of a file's properties from its entry in the file table and from questions put
 * to the platform. The host path and the in-use check each have their own try block, so a failure
 * there changes one line of the text and the rest is still shown.
 */
#include "app/core/RowProperties.h"

#include <exception>
#include <optional>

#include "fileops/Deletion.h"
#include "search/Masks.h"

namespace corvane {

namespace {

constexpr const char* InUseYes = "Yes: a running program has it loaded or mapped";
constexpr const char* InUseNo = "No";
constexpr const char* InUseUnknown = "Not known: the running programs cannot be read";
constexpr const char* NoDate = "(not known)";

std::string TrimRight(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

std::string RowPropertiesText(const FileTable& table, int position, Platform& platform) {
    const FoundFile& file = table.AtDisplay(position);
    const std::string path = table.FullPathOf(position);
    std::string host;
    try {
        host = platform.HostPathOf(path);
    } catch (const std::exception& e) {
        host = std::string("(") + e.what() + ")";
    }
    std::string inUse;
    try {
        inUse = IsModuleLoaded(path, platform) ? InUseYes : InUseNo;
        // inUse is a std::string, so this compares the characters, not two addresses.
        if (inUse == InUseYes) {
            const std::optional<FileIdentity> id = platform.IdentityOf(path);
            // Without an identity or a holder the plain Yes stays.
            if (std::optional<FileHolder> holder = id ? platform.HolderOf(*id) : std::nullopt) {
                inUse += " (" + holder->process + ", process " + std::to_string(holder->pid) + ")";
            }
        }
    } catch (const std::exception&) {
        // Also reached when only the search for the holder fails; the Yes already stored is then
        // replaced.
        inUse = InUseUnknown;
    }
    const std::string version = TrimRight(file.Version);
    return "Name: " + file.Name + "\rPath: " + path + "\rHost path: " + host +
           "\rSize: " + FormatGrouped(file.Size) + " bytes" +
           "\rModified: " + (StampDateTime(file.Stamp) ? file.Stamp : std::string(NoDate)) +
           "\rVersion: " + (version.empty() ? std::string("(none)") : version) +
           "\rIn use: " + inUse;
}

}  // namespace corvane
