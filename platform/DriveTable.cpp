/*
 * Maps drive letters to host directories and translates host paths into DOS paths. LoadDriveTable
 * builds the table from the entries of the prefix's dosdevices directory, DriveHolding picks the
 * drive whose root lies closest above a path, and DosPathOfHost spells the rest of the path below
 * that root. The comparison is purely textual, so roots and paths must both be absolute and
 * normalized, which Canonical and NormalizeHostPath see to.
 */
#include "platform/DriveTable.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/DosText.h"

namespace corvane::host {

namespace {

std::string Canonical(const std::string& path) {
    char buf[PATH_MAX];
    // realpath resolves every link and fails if any part is missing; the empty result then sends
    // LoadDriveTable to LexicalTarget.
    if (realpath(path.c_str(), buf) != nullptr) return buf;
    return {};
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Where a drive entry leads when its target is missing: the link text made absolute.
std::string LexicalTarget(const std::string& dosdevices, const std::string& entry) {
    std::string link = dosdevices + "/" + entry;
    char buf[PATH_MAX];
    const ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
    // An entry that is no link, or cannot be read, stands for its own path. Otherwise a relative
    // link counts from dosdevices: "../drive_c" in "/p/dosdevices" becomes "/p/drive_c".
    if (n <= 0) return NormalizeHostPath(link);
    std::string target(buf, static_cast<std::size_t>(n));
    if (target.front() != '/') target = dosdevices + "/" + target;
    return NormalizeHostPath(target);
}

}  // namespace

// Works on the text alone, without looking at links or at what exists. "/a//b/../c/." gives
// "/a/c"; a ".." at the root is dropped, and the result starts with a slash and has no trailing
// one unless it is "/" itself.
std::string NormalizeHostPath(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        i = j + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

std::vector<Drive> LoadDriveTable(const std::string& prefix) {
    std::vector<Drive> drives;
    const std::string dosdevices = prefix.empty() ? std::string() : prefix + "/dosdevices";
    if (dosdevices.empty() || !IsDirectory(dosdevices)) return {Drive{'C', "/"}};

    if (DIR* dir = opendir(dosdevices.c_str())) {
        while (const dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            const bool driveName =
                name.size() == 2 && name[1] == ':' &&
                ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'));
            if (!driveName) continue;
            const char letter = AsciiUpper(name[0]);
            // "c:" and "C:" can both exist on the host; the one readdir returns first keeps the
            // letter.
            if (std::any_of(drives.begin(), drives.end(),
                            [&](const Drive& d) { return d.letter == letter; })) {
                continue;
            }
            std::string root = Canonical(dosdevices + "/" + name);
            if (root.empty()) root = LexicalTarget(dosdevices, name);
            drives.push_back(Drive{letter, root});
        }
        closedir(dir);
    }
    const bool rootHasLetter =
        std::any_of(drives.begin(), drives.end(), [](const Drive& d) { return d.root == "/"; });
    if (!rootHasLetter) {
        // Giving "/" the highest free letter lets every absolute host path fall on some drive. If
        // all 26 letters are taken, none is added.
        for (char letter = 'Z'; letter >= 'A'; --letter) {
            if (std::none_of(drives.begin(), drives.end(),
                             [&](const Drive& d) { return d.letter == letter; })) {
                drives.push_back(Drive{letter, "/"});
                break;
            }
        }
    }
    std::sort(drives.begin(), drives.end(),
              [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
    return drives;
}

const Drive* DriveHolding(const std::vector<Drive>& drives, const std::string& hostPath) {
    const Drive* best = nullptr;
    for (const Drive& d : drives) {
        // The character after the root must be a slash or the end, so "/home/u" does not hold
        // "/home/u2". The root "/" already ends in its slash and needs its own test. The longest
        // root wins, and the earlier drive on a tie. The result points into drives and lasts only
        // as long as that vector is unchanged.
        const bool holds =
            d.root == "/" ? (!hostPath.empty() && hostPath.front() == '/')
                          : (hostPath.compare(0, d.root.size(), d.root) == 0 &&
                             (hostPath.size() == d.root.size() || hostPath[d.root.size()] == '/'));
        if (holds && (best == nullptr || d.root.size() > best->root.size())) best = &d;
    }
    return best;
}

std::string DosPathOfHost(const std::vector<Drive>& drives, const std::string& givenPath) {
    if (givenPath.empty() || givenPath.front() != '/') return {};
    const std::string hostPath = NormalizeHostPath(givenPath);
    const Drive* d = DriveHolding(drives, hostPath);
    if (d == nullptr) return {};
    std::string dos{d->letter, ':'};
    // Skips the root and the slash after it. With D: at "/home/u", the path "/home/u/docs/a.txt"
    // starts at index 8 and gives "D:\DOCS\A.TXT"; the drive's root itself gives just "D:".
    std::size_t i = d->root == "/" ? 1 : d->root.size() + 1;
    while (i < hostPath.size()) {
        std::size_t j = hostPath.find('/', i);
        if (j == std::string::npos) j = hostPath.size();
        const std::string_view part(hostPath.data() + i, j - i);
        if (!part.empty()) {
            // One name that DOS cannot show makes the whole path untranslatable, so the result is
            // empty rather than a path that would be split in the wrong place.
            if (!IsDosVisibleName(part)) return {};
            dos += '\\';
            dos += AsciiUpper(part);
        }
        i = j + 1;
    }
    return dos;
}

}  // namespace corvane::host
