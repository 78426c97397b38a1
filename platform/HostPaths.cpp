// DOS paths to host paths and back: parsing, resolution through the directory cache, the
// directory remembered from the last resolution or listing, and the status read of a name.

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/HostPlatform.h"
#include "platform/HostState.h"

namespace corvane::hostplatform {

// The directory must not be empty, since back() reads its last character. A root that already ends
// in a slash gets no second one: "/" and "usr" give "/usr", "/srv" and "a" give "/srv/a".
std::string JoinHost(const std::string& dir, std::string_view name) {
    std::string path = dir;
    if (path.back() != '/') path += '/';
    path += name;
    return path;
}

bool IsDriveLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Works on the text alone, without looking at the disk: the result is a known drive and the names
// from its root down. With C as current drive and WORK as its current directory, "..\a\.\b" starts
// from {WORK}, drops it, and ends as {a, b}.
DosPath ParseDosPath(const std::vector<host::Drive>& drives, char currentDrive,
                     const std::map<char, std::vector<std::string>>& currentDirs,
                     const std::string& path) {
    if (path.empty()) Fail("empty path");
    // A std::string can hold a NUL, but the system calls take c_str() and would stop there, naming
    // another file.
    if (path.find('\0') != std::string::npos) Fail("invalid path: " + path);
    DosPath dp;
    std::string rest;
    if (path.size() >= 2 && path[1] == ':' && IsDriveLetter(path[0])) {
        dp.letter = AsciiUpper(path[0]);
        rest = path.substr(2);
        // A drive alone names its root: directories are written "C:" for the root.
        if (rest.empty()) rest = "\\";
    } else {
        dp.letter = currentDrive;
        rest = path;
    }
    if (FindDrive(drives, dp.letter) == nullptr) Fail("no such drive: " + path);
    // Each drive has its own current directory, so "D:x" starts from D's, not from the current
    // drive's. The rest cannot be empty here: an empty path has failed and a bare drive became a
    // backslash.
    if (rest.front() != '\\') {
        const auto cur = currentDirs.find(dp.letter);
        if (cur != currentDirs.end()) dp.components = cur->second;
    }
    std::size_t i = 0;
    // When the path ends in a backslash, i equals the size once more; that gives an empty part,
    // which is skipped like those between doubled backslashes.
    while (i <= rest.size()) {
        std::size_t j = rest.find('\\', i);
        if (j == std::string::npos) j = rest.size();
        std::string part = rest.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // At the root there is nothing to drop, so ".." stays there, as in "C:\..\a", which
            // means "C:\a".
            if (!dp.components.empty()) dp.components.pop_back();
            continue;
        }
        // A slash separates directories on the host, so a part holding one would pass through
        // several levels as if it were a single name.
        if (part.find('/') != std::string::npos || !host::IsDosVisibleName(part)) {
            Fail("invalid path: " + path);
        }
        dp.components.push_back(std::move(part));
    }
    return dp;
}

// Walks from the drive's root, matching each name in its directory's listing. The drive is used
// unchecked, so the letter must be one ParseDosPath has accepted. A missing name is no error: the
// caller gets the path it would have. Only an ambiguous one raises.
Resolved ResolveDos(HostState& s, const DosPath& dp, const std::string& text) {
    const host::Drive* drive = FindDrive(s.drives, dp.letter);
    Resolved r;
    r.letter = dp.letter;
    r.host = drive->root;
    r.dos = std::string{dp.letter, ':'};
    if (dp.components.empty()) {
        r.isRoot = true;
        r.kind = EntryKind::Directory;
        struct stat st {};
        r.exists = stat(r.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        return r;
    }
    // Once a name is missing, no further listing is read, and the remaining names are appended as
    // the caller wrote them.
    bool found = true;
    for (std::size_t i = 0; i < dp.components.size(); ++i) {
        const std::string& comp = dp.components[i];
        const bool last = i + 1 == dp.components.size();
        const DirEntry* entry = nullptr;
        std::shared_ptr<const host::Listing> listing;
        if (found) {
            listing = s.cache.Get(r.host);
            // One directory without a listing or a watch clears this for the whole path, because a
            // change there could go unreported.
            r.watchedChain = r.watchedChain && listing && listing->watched;
            if (listing) {
                bool ambiguous = false;
                entry = listing->Find(AsciiUpper(comp), ambiguous);
                if (ambiguous) {
                    Fail("ambiguous name: " + text + " (\"" + comp +
                         "\" matches more than one entry)");
                }
            }
            if (last && listing) {
                r.parentExists = true;
                r.parentHost = r.host;
                r.parentListing = listing;
            }
        }
        if (entry != nullptr) {
            const std::string name = entry->name;
            if (last) {
                r.exists = true;
                r.kind = entry->kind;
                r.linkToDirectory = entry->linkToDirectory;
            } else if (entry->kind != EntryKind::Directory && !entry->linkToDirectory) {
                found = false;
            }
            // The host path takes the spelling found on disk, as the host may tell case apart,
            // while the DOS path takes the upper-case form.
            r.host = JoinHost(r.host, name);
            r.dos += '\\';
            r.dos += entry->upper;
            if (last) r.lastName = name;
        } else {
            found = false;
            r.host = JoinHost(r.host, comp);
            r.dos += '\\';
            r.dos += AsciiUpper(comp);
            if (last) r.lastName = comp;
        }
    }
    return r;
}

// The shortest such path is a root, "C:\". Both "C:x" and "\x" fail the test, as their meaning
// depends on the current directory or drive.
bool IsAbsoluteDos(const std::string& text) {
    return text.size() >= 3 && text[1] == ':' && text[2] == '\\' && IsDriveLetter(text[0]);
}

void Remember(HostState& s, std::string text, char letter, std::string hostDir, std::string dos,
              std::shared_ptr<const host::Listing> listing, bool strong, bool wayWatched) {
    auto& m = s.memo;
    s.way.clear();
    // Must be worked out before the fields below are overwritten. The open descriptor may stay
    // only if it belongs to the same directory and no generation has passed since.
    const bool same = m.host == hostDir && m.generation == s.cache.generation();
    m.text = std::move(text);
    m.letter = letter;
    m.host = std::move(hostDir);
    m.dos = std::move(dos);
    RememberListing(s, std::move(listing), strong, strong || wayWatched, same);
}

void RememberListing(HostState& s, std::shared_ptr<const host::Listing> listing, bool strong,
                     bool wayWatched, bool keepFd) {
    auto& m = s.memo;
    if (!keepFd) m.fd.reset();
    m.valid = true;
    m.strong = strong;
    m.wayWatched = wayWatched;
    m.listing = std::move(listing);
    m.generation = s.cache.generation();
}

namespace {

// A name directly in the remembered directory, resolved from its listing; nothing when the
// path is not of that form or the listing may have changed since.
std::optional<Resolved> ResolveFromMemo(HostState& s, const std::string& path) {
    // The generation tells whether anything on the way to the directory has changed; if so, the
    // remembered host path may lead elsewhere.
    const auto& m = s.memo;
    if (!m.valid || !m.wayWatched || s.cache.WayChangedSince(m.generation, m.host)) {
        return std::nullopt;
    }
    const std::size_t n = m.text.size();
    // The directory's text is compared exactly, case included. With "C:\DATA" remembered, n is 7,
    // and "C:\DATA\a.txt" fits because its character 7 is the backslash. Another spelling just
    // takes the full walk.
    if (path.size() <= n + 1 || path[n] != '\\' || path.compare(0, n, m.text) != 0) {
        return std::nullopt;
    }
    const std::string_view name(path.data() + n + 1, path.size() - n - 1);
    if (name == "." || name == ".." || name.find_first_of("\\/") != std::string_view::npos ||
        !host::IsDosVisibleName(name)) {
        return std::nullopt;
    }
    // Its own listing is still the kept one (a file added or removed drops it without a change
    // of generation).
    if (!s.cache.Confirm(m.listing, true)) return std::nullopt;
    Resolved r;
    r.viaMemo = true;
    r.letter = m.letter;
    r.parentExists = true;
    r.parentHost = m.host;
    r.parentListing = m.listing;
    const std::string upper = AsciiUpper(name);
    bool ambiguous = false;
    const DirEntry* entry = m.listing->Find(upper, ambiguous);
    if (ambiguous) {
        Fail("ambiguous name: " + path + " (\"" + std::string(name) +
             "\" matches more than one entry)");
    }
    r.dos = m.dos + "\\" + (entry != nullptr ? entry->upper : upper);
    if (entry != nullptr) {
        r.exists = true;
        r.kind = entry->kind;
        r.linkToDirectory = entry->linkToDirectory;
        r.lastName = entry->name;
    } else {
        r.lastName = std::string(name);
    }
    r.host = JoinHost(m.host, r.lastName);
    return r;
}

}  // namespace

// The change reports are taken in first, so that the remembered directory is judged by the latest
// state. ResolveFromMemo then saves the walk from the root when it can; otherwise the path is
// parsed and walked in full.
Resolved ResolvePath(HostState& s, const std::string& path) {
    ++s.calls;
    s.memo.visit = false;
    s.cache.Refresh();
    if (std::optional<Resolved> fast = ResolveFromMemo(s, path)) return *std::move(fast);
    Resolved r = ResolveDos(s, ParseDosPath(s.drives, s.currentDrive, s.currentDirs, path), path);
    // A relative path is not kept, since its meaning shifts with the current drive and directory.
    // An unwatched way is not kept either, as ResolveFromMemo trusts the change reports instead of
    // walking it again.
    if (IsAbsoluteDos(path) && r.parentListing && r.watchedChain) {
        const auto slash = path.rfind('\\');
        Remember(s, path.substr(0, slash), r.letter, r.parentHost,
                 r.dos.substr(0, r.dos.rfind('\\')), r.parentListing, true, true);
    }
    return r;
}

// Returns as stat does, 0 or -1 with errno set, and follows a link to its target. It prefers an
// open descriptor of the parent directory, so that only the last name has to be looked up.
int StatName(HostState& s, const Resolved& r, struct stat& st) {
    // Asked anew each time: a file replaced between two calls has another length and date.
    int fd = -1;
    if (r.viaMemo) {
        fd = s.cache.DescriptorOf(s.memo.listing.get());
        if (fd < 0) fd = s.memo.fd.get();
    }
    if (fd < 0) fd = s.cache.DescriptorOf(r.parentListing.get());
    if (fd >= 0) return fstatat(fd, r.lastName.c_str(), &st, 0);
    const int rc = stat(r.host.c_str(), &st);
    if (rc == 0 || errno != ENAMETOOLONG || r.parentHost.empty()) return rc;
    // Longer than the system takes in one piece: from its directory's descriptor.
    host::Fd dir(host::OpenWithoutLinks(r.parentHost, O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return -1;
    const int found = fstatat(dir.get(), r.lastName.c_str(), &st, 0);
    // Closing the directory may overwrite errno, which the caller needs to tell why the read
    // failed.
    const int err = errno;
    dir.reset();
    errno = err;
    return found;
}

}  // namespace corvane::hostplatform

namespace corvane {

using namespace hostplatform;

// A path that does not exist still gets an answer, with its missing names spelled as given.
std::string HostPlatform::HostPathOf(const std::string& dosPath) {
    const host::DirectoryCache::Operation operation(state_->cache);
    return ResolvePath(*state_, dosPath).host;
}

std::string HostPlatform::DosPathOf(const std::string& hostPath) {
    return host::DosPathOfHost(state_->drives, hostPath);
}

}  // namespace corvane
