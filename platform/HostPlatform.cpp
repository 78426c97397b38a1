// The platform's state, its construction, and the errors and small helpers all its services
// use. The services are in the files named after them: HostPaths, HostListing, HostFiles,
// HostTrash, HostTextFiles, HostProcess, HostModules and HostDrives.

#include "platform/HostPlatform.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/HostState.h"

namespace corvane::hostplatform {

[[noreturn]] void Fail(const std::string& what) { throw PlatformError(what); }

// A missing file, or a file where a directory was expected, gets its own exception type, so
// callers can tell absence from other failures.
[[noreturn]] void FailErrno(const std::string& what, int err) {
    if (err == ENOENT || err == ENOTDIR) throw NotFoundError(what + ": " + std::strerror(err));
    throw PlatformError(what + ": " + std::strerror(err));
}

// Cuts to at most max bytes without splitting a character. "aé" has 3 bytes; with max 2, the byte
// at 2 continues the é, so the cut moves back to 1 and "a" remains.
std::string TruncateUtf8(const std::string& text, std::size_t max) {
    if (text.size() <= max) return text;
    std::size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;
    return text.substr(0, cut);
}

DateTime ToDateTime(std::time_t t) {
    // The result is in the host's local time. tm counts years from 1900 and months from 0, so 124
    // and 0 become 2024 and 1.
    std::tm local{};
    localtime_r(&t, &local);
    return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace corvane::hostplatform

namespace corvane {

using namespace hostplatform;

HostPlatform::HostPlatform(HostPlatformOptions options) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.options = std::move(options);
    if (!s.options.directoryWatches) s.cache.UseWatches(false);
    s.cache.SetWalkReportsAge(s.options.walkReportsAgeNs);
    std::string prefix = s.options.winePrefix;
    // The option wins, then a non-empty WINEPREFIX, then .wine in the home directory, which comes
    // from HOME or else the user database. If none is found, the prefix stays empty.
    if (prefix.empty() && s.options.prefixFromEnvironment) {
        const char* env = std::getenv("WINEPREFIX");
        if (env != nullptr && *env != '\0') {
            prefix = env;
        } else {
            const char* home = std::getenv("HOME");
            std::string homeDir = home != nullptr ? home : "";
            if (homeDir.empty()) {
                if (const passwd* pw = getpwuid(getuid())) homeDir = pw->pw_dir;
            }
            if (!homeDir.empty()) prefix = homeDir + "/.wine";
        }
    }
    s.drives = host::LoadDriveTable(prefix);
    s.winePrefix = prefix;

    // Every drive starts at its root. The drive table has to be loaded by now, as the current
    // drive and the DOS form of the working directory both come from it.
    for (const host::Drive& d : s.drives) s.currentDirs[d.letter] = {};
    s.currentDrive = FindDrive(s.drives, 'C') != nullptr ? 'C' : s.drives.front().letter;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) {
        const std::string dos = host::DosPathOfHost(s.drives, cwd);
        // A working directory outside all drives has no DOS path, so the default drive and its
        // root stay current.
        if (!dos.empty()) {
            s.currentDrive = dos[0];
            s.currentDirs[dos[0]] = ComponentsOf(dos);
        }
    }
}

HostPlatform::~HostPlatform() {
    // Closes the descriptors of files that are still open in the table.
    for (auto& [handle, file] : state_->files) close(file.fd);
}

}  // namespace corvane
