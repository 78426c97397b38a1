#include "platform/FileStatus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/DosText.h"
#include "platform/Handles.h"
#include "platform/HostState.h"
#include "platform/VersionResource.h"

namespace corvane::host {

using hostplatform::ListedOfStatus;
using hostplatform::ToDateTime;

bool ReadFileStatus(int dirFd, const char* name, bool version, FileDetailResult& r,
                    bool onlyByThisName) {
    struct stat st {};
    // A file reached through a link, or with another name elsewhere, may be written through a
    // name in a directory no watch of this one sees.
    const auto another = [&] { return onlyByThisName && st.st_nlink != 1; };
    const auto measured = [&] {
        r.ok = true;
        r.size = static_cast<std::int64_t>(st.st_size);
        r.stamp = ToDateTime(st.st_mtime);
        r.listed = ListedOfStatus(st);
    };
    if (version) {
        const Fd fd(openat(
            dirFd, name,
            O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (onlyByThisName ? O_NOFOLLOW : 0)));
        if (!fd && (errno == EMFILE || errno == ENFILE)) return false;
        if (fd) {
            if (fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) {
                if (another()) return true;
                measured();
                r.versionBlock =
                    ReadVersionBlock16(fd.get(), static_cast<std::uint64_t>(st.st_size));
            } else {
                r.gone = true;
            }
            return true;
        }
        if (errno == ENOENT || errno == ENOTDIR) {
            r.gone = true;
            return true;
        }
        // A file that may not be read still has a length and a date, but no version.
    }
    if (fstatat(dirFd, name, &st, onlyByThisName ? AT_SYMLINK_NOFOLLOW : 0) != 0) {
        r.gone = errno == ENOENT || errno == ENOTDIR;
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
        r.gone = true;
        return true;
    }
    if (another()) return true;
    measured();
    return true;
}

bool Wanted(const TreeWalkFiles& files, std::string_view name) {
    return std::any_of(files.templates.begin(), files.templates.end(),
                       [&](const std::string& t) { return WildcardMatches(t, name); });
}

}  // namespace corvane::host
