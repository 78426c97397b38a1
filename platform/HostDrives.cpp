// The drives, whether each is ready, and the current drive and directories.

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "platform/HostPlatform.h"
#include "platform/HostState.h"

namespace corvane::hostplatform {

// Answers questions about the DOS drives from the drive table in the shared state, and moves the
// current drive and directory. A drive text is first reduced to an upper-case letter, or to 0 when
// it names no drive, and that letter is the key for the lookups. Whether a drive is ready is asked
// of the host's file system at each call, not remembered. A change of directory is parsed, checked
// for a ready drive and resolved before the new drive and directory are stored.
const host::Drive* FindDrive(const std::vector<host::Drive>& drives, char letter) {
    letter = AsciiUpper(letter);
    for (const host::Drive& d : drives) {
        if (d.letter == letter) return &d;
    }
    return nullptr;
}

// stat follows links, so a root that is a link to a directory counts. Both permissions are needed:
// reading to list the names, searching to reach them.
bool RootReady(const host::Drive& d) {
    struct stat st {};
    return stat(d.root.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           access(d.root.c_str(), R_OK | X_OK) == 0;
}

// The DOS names below a drive's root in a DOS path "X:\A\B".
std::vector<std::string> ComponentsOf(const std::string& dos) {
    std::vector<std::string> comps;
    // The names start after the three characters of "X:\": "C:\A\B" gives A and B, "C:\" gives
    // none. Doubled or trailing backslashes add no empty name.
    std::size_t i = 3;
    while (i < dos.size()) {
        std::size_t j = dos.find('\\', i);
        if (j == std::string::npos) j = dos.size();
        if (j > i) comps.push_back(dos.substr(i, j - i));
        i = j + 1;
    }
    return comps;
}

}  // namespace corvane::hostplatform

namespace corvane {

using namespace hostplatform;

namespace {

// The drive letter of "X", "X:" or "X:\"; 0 when the text is no drive.
char DriveLetterOf(const std::string& drive) {
    if (drive.empty() || !IsDriveLetter(drive[0])) return 0;
    if (drive.size() == 1 ||
        (drive[1] == ':' && (drive.size() == 2 || (drive.size() == 3 && drive[2] == '\\')))) {
        return AsciiUpper(drive[0]);
    }
    return 0;
}

}  // namespace

std::vector<std::string> HostPlatform::Drives() {
    std::vector<std::string> out;
    for (const host::Drive& d : state_->drives) out.push_back(std::string{d.letter, ':'});
    return out;
}

bool HostPlatform::DriveReady(const std::string& drive) {
    const host::Drive* d = FindDrive(state_->drives, DriveLetterOf(drive));
    return d != nullptr && RootReady(*d);
}

std::string HostPlatform::DriveMapping(const std::string& drive) {
    const host::Drive* d = FindDrive(state_->drives, DriveLetterOf(drive));
    if (d == nullptr) return {};
    if (!state_->winePrefix.empty()) {
        char resolved[PATH_MAX];
        if (realpath(state_->winePrefix.c_str(), resolved) != nullptr) {
            // The closing slash keeps a sibling from matching: with the prefix "/w/wine", the root
            // "/w/wine/drive_c" gives "drive_c", while "/w/wine2/c" is returned whole.
            const std::string prefix = std::string(resolved) + "/";
            if (d->root.size() > prefix.size() && d->root.compare(0, prefix.size(), prefix) == 0) {
                return d->root.substr(prefix.size());
            }
        }
    }
    return d->root;
}

std::string HostPlatform::CurrentDrive() { return std::string{state_->currentDrive, ':'}; }

std::string HostPlatform::CurrentDirectory(const std::string& drive) {
    const char letter = DriveLetterOf(drive);
    const auto it = state_->currentDirs.find(letter);
    if (letter == 0 || it == state_->currentDirs.end()) Fail("no such drive: " + drive);
    std::string dir{letter, ':'};
    for (const std::string& c : it->second) dir += "\\" + c;
    // The loop puts a backslash before each name, so only a root, which has none, still needs one:
    // "C:\" rather than "C:".
    if (it->second.empty()) dir += '\\';
    return dir;
}

void HostPlatform::ChangeDirectory(const std::string& dir) {
    State& s = *state_;
    const host::DirectoryCache::Operation operation(s.cache);
    const DosPath dp = ParseDosPath(s.drives, s.currentDrive, s.currentDirs, dir);
    if (!RootReady(*FindDrive(s.drives, dp.letter))) {
        Fail(std::string("drive not ready: ") + dp.letter + ":");
    }
    // Ends the directory visit, so that later questions are not answered as part of it.
    s.memo.visit = false;
    s.cache.Refresh();
    const Resolved r = ResolveDos(s, dp, dir);
    if (!r.exists || (r.kind != EntryKind::Directory && !r.linkToDirectory)) {
        Fail("no such directory: " + dir);
    }
    // Kept per drive and taken from the resolved path, not from the text given, which may be
    // relative.
    s.currentDirs[dp.letter] = ComponentsOf(r.dos);
    s.currentDrive = dp.letter;
}

}  // namespace corvane
