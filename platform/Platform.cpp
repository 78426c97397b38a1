/*
 * Answers batch questions by asking the single-file virtual calls once per name, in request order,
 * so an implementation that has only those still serves both. A vanished file fills its own slot
 * and the batch goes on. Any other PlatformError ends the attribute batch, while the detail batch
 * merely leaves that part of the result unset.
 */
#include "platform/Platform.h"

namespace corvane {

std::vector<int> Platform::ListedAttributesOf(const std::string& dir,
                                              const std::vector<std::string>& names) {
    std::vector<int> attrs;
    attrs.reserve(names.size());
    for (const std::string& name : names) {
        // A name gone since it was enumerated is passed over: it is no directory to go into.
        try {
            attrs.push_back(ListedAttributes(dir + "\\" + name));
        } catch (const NotFoundError&) {
            attrs.push_back(0);
        }
    }
    return attrs;
}

std::vector<FileDetailResult> Platform::ReadFileDetails(
    const std::vector<FileDetailRequest>& requests) {
    std::vector<FileDetailResult> results(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const FileDetailRequest& q = requests[i];
        FileDetailResult& r = results[i];
        const std::string full = *q.dir + "\\" + *q.name;
        try {
            r.stamp = FileStamp(full);
            r.size = FileLength(full);
            // Set only once both calls returned: when FileLength raises, the stamp is already
            // filled but ok stays false.
            r.ok = true;
        } catch (const NotFoundError&) {
            // NotFoundError derives from PlatformError, so its handler must stay first or gone
            // would never be set.
            r.gone = true;
            continue;
        } catch (const PlatformError&) {
            continue;
        }
        try {
            if (std::optional<ListedFile> listed = ListedFileOf(full)) r.listed = *listed;
        } catch (const PlatformError&) {
            // Not known: the actions on the file then check nothing of it.
        }
        if (!q.version) continue;
        try {
            std::uint32_t handle = 0;
            const std::uint32_t size = VersionInfoSize(full, handle);
            if (size == 0) continue;
            r.versionBlock.resize(size);
            // The resize already made the block non-empty; clearing it keeps empty as the sign of
            // no block.
            if (!VersionInfo(full, handle, size, r.versionBlock.data())) r.versionBlock.clear();
        } catch (const PlatformError&) {
            r.versionBlock.clear();
        }
    }
    return results;
}

}  // namespace corvane
