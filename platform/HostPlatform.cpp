#include "platform/HostPlatform.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <random>

#include "platform/DirectoryCache.h"
#include "platform/DosText.h"
#include "platform/DriveTable.h"
#include "platform/ModuleList.h"
#include "platform/VersionResource.h"

namespace corvane {

using host::AsciiUpper;
using host::DirEntry;
using host::EntryKind;

namespace {

[[noreturn]] void Fail(const std::string& what) { throw PlatformError(what); }

[[noreturn]] void FailErrno(const std::string& what, int err) {
    throw PlatformError(what + ": " + std::strerror(err));
}

std::string JoinHost(const std::string& dir, std::string_view name) {
    std::string path = dir;
    if (path.back() != '/') path += '/';
    path += name;
    return path;
}

std::string Canonical(const std::string& path) {
    char buf[PATH_MAX];
    if (realpath(path.c_str(), buf) != nullptr) return buf;
    return host::NormalizeHostPath(path);
}

std::string ParentOf(const std::string& hostPath) {
    const auto slash = hostPath.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return hostPath.substr(0, slash);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool EndsWithExe(const std::string& name) {
    return name.size() > 4 && AsciiUpper(name.substr(name.size() - 4)) == ".EXE";
}

// Cuts text to at most max bytes without splitting a UTF-8 sequence.
std::string TruncateUtf8(const std::string& text, std::size_t max) {
    if (text.size() <= max) return text;
    std::size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;
    return text.substr(0, cut);
}

DateTime ToDateTime(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour,        local.tm_min,     local.tm_sec};
}

void WriteAll(int fd, const char* data, std::size_t size, const std::string& what) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            FailErrno(what, errno);
        }
        if (n == 0) FailErrno(what, ENOSPC);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Opens an existing host file for reading only when it is a regular file: a FIFO would block
// the open, a device would be read without end.
int OpenRegularForReading(const std::string& hostPath, struct stat& st) {
    const int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) FailErrno("cannot open " + hostPath, errno);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        Fail("not a regular file: " + hostPath);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// A new file beside target, unique by name, that is renamed over the target once complete.
struct TempFile {
    int fd = -1;
    std::string path;

    TempFile(const std::string& dir, const std::string& targetName) {
        static std::mt19937 names{std::random_device{}()};
        const std::string stem = "." + TruncateUtf8(targetName, 200) + ".corvane-";
        for (int attempt = 0; attempt < 100; ++attempt) {
            path = JoinHost(dir, stem + std::to_string(names() % 1000000));
            fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) return;
            if (errno != EEXIST) FailErrno("cannot create a file in " + dir, errno);
        }
        Fail("cannot create a file in " + dir);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() { Discard(); }

    void Discard() {
        if (fd >= 0) close(fd);
        fd = -1;
        if (!path.empty()) unlink(path.c_str());
        path.clear();
    }

    // fsync, close and rename over target: the target is either the old or the new file.
    void Commit(const std::string& target, const std::string& dir) {
        if (fsync(fd) != 0) FailErrno("cannot write " + target, errno);
        const int fdToClose = fd;
        fd = -1;
        if (close(fdToClose) != 0) FailErrno("cannot write " + target, errno);
        if (rename(path.c_str(), target.c_str()) != 0) FailErrno("cannot replace " + target, errno);
        path.clear();
        const int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (d >= 0) {
            fsync(d);  // the rename is done; this only makes it durable sooner
            close(d);
        }
    }
};

struct TextFile {
    int fd = -1;
    TextMode mode = TextMode::Read;
    std::string buffer;
    std::size_t pos = 0;
    bool eof = false;
};

// Fills the read buffer; false at the end of the file.
bool Fill(TextFile& f) {
    if (f.eof) return false;
    char chunk[65536];
    ssize_t n;
    do {
        n = read(f.fd, chunk, sizeof chunk);
    } while (n < 0 && errno == EINTR);
    if (n < 0) FailErrno("cannot read a text file", errno);
    if (n == 0) {
        f.eof = true;
        return false;
    }
    f.buffer.erase(0, f.pos);
    f.pos = 0;
    f.buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
}

// Holders of the single-instance locks of this process, by lock file: the lock belongs to the
// process, whichever HostPlatform took it.
std::mutex lockMutex;
std::map<std::string, int>& HeldLocks() {
    static std::map<std::string, int> held;
    return held;
}

}  // namespace

namespace {

// Everything the platform keeps between calls; HostPlatform::State only names it.
struct HostState {
    HostPlatformOptions options;
    std::vector<host::Drive> drives;
    host::DirectoryCache cache{host::VirtualMounts::FromMountInfo()};
    char currentDrive = 'C';
    std::map<char, std::vector<std::string>> currentDirs;  // DOS names below each drive's root

    std::vector<std::string> enumeration;
    std::size_t enumerationPos = 0;
    bool enumerating = false;
    const host::Listing* enumerationListing = nullptr;  // the listing the enumeration came from

    std::map<int, TextFile> files;
    std::mt19937_64 random;
    std::int64_t failCopyAfter = -1;

    // The version block last read, kept for the size-then-block pair of calls.
    struct {
        std::string hostPath;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = -1;
        std::int64_t mtimeNs = -1;
        std::vector<std::uint8_t> block;
    } version;

    struct Module {
        std::string dosPath;
        int processes = 0;
    };
    std::vector<Module> modules;
    std::size_t modulePos = 0;

    std::uint64_t calls = 0;  // path resolutions so far
    struct {
        std::uint64_t call = 0;  // the resolution it was read for
        std::int64_t atNs = 0;   // when (monotonic clock)
        std::string host;
        struct stat st {};
    } lastStat;

    // The directory last resolved or listed, by the text it was given as ("C:\A\B", a root
    // "C:"), so that the names a visit asks about next are looked up in its listing at once.
    struct {
        bool valid = false;
        // Every listing on the way to it is watched: names resolved from it hold for any
        // operation while the cache's generation stays the same.
        bool strong = false;
        // Set by a listing of the directory and cleared by every other operation on a path and
        // by the event handling: the calls of one directory visit (list, enumerate, ask each
        // entry's attributes) share one listing.
        bool visit = false;
        std::string text;
        char letter = 'C';
        std::string host;
        std::string dos;
        std::shared_ptr<const host::Listing> listing;
        std::uint64_t generation = 0;
        int fd = -1;  // the directory opened, for permission checks of its names
    } memo;
};

struct DosPath {
    char letter = 'C';
    std::vector<std::string> components;  // as given, "." and ".." applied
};

// What a DOS path leads to on the host.
struct Resolved {
    char letter = 'C';
    std::string host;  // names that were not found are kept as given
    std::string dos;   // "X:" then "\NAME" for each component, upper case
    bool isRoot = false;
    bool exists = false;
    EntryKind kind = EntryKind::Other;
    bool linkToDirectory = false;
    bool parentExists = false;  // the directory that holds (or would hold) the last name
    std::string parentHost;
    std::shared_ptr<const host::Listing> parentListing;
    bool watchedChain = true;  // every listing the resolution went through is watched
    bool viaMemo = false;      // the last name was looked up in the remembered directory
    std::string lastName;      // host name of the last component, or the name as given
};

const host::Drive* FindDrive(const std::vector<host::Drive>& drives, char letter) {
    letter = AsciiUpper(letter);
    for (const host::Drive& d : drives) {
        if (d.letter == letter) return &d;
    }
    return nullptr;
}

bool IsDriveLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The drive letter of "X", "X:" or "X:\"; 0 when the text is no drive.
char DriveLetterOf(const std::string& drive) {
    if (drive.empty() || !IsDriveLetter(drive[0])) return 0;
    if (drive.size() == 1 ||
        (drive[1] == ':' && (drive.size() == 2 || (drive.size() == 3 && drive[2] == '\\')))) {
        return AsciiUpper(drive[0]);
    }
    return 0;
}

bool RootReady(const host::Drive& d) {
    struct stat st {};
    return stat(d.root.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           access(d.root.c_str(), R_OK | X_OK) == 0;
}

// The DOS names below a drive's root in a DOS path "X:\A\B".
std::vector<std::string> ComponentsOf(const std::string& dos) {
    std::vector<std::string> comps;
    std::size_t i = 3;
    while (i < dos.size()) {
        std::size_t j = dos.find('\\', i);
        if (j == std::string::npos) j = dos.size();
        if (j > i) comps.push_back(dos.substr(i, j - i));
        i = j + 1;
    }
    return comps;
}

}  // namespace

struct HostPlatform::State : HostState {};

HostPlatform::HostPlatform(HostPlatformOptions options) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.options = std::move(options);
    std::string prefix = s.options.winePrefix;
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

    for (const host::Drive& d : s.drives) s.currentDirs[d.letter] = {};
    s.currentDrive = FindDrive(s.drives, 'C') != nullptr ? 'C' : s.drives.front().letter;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) {
        const std::string dos = host::DosPathOfHost(s.drives, cwd);
        if (!dos.empty()) {
            s.currentDrive = dos[0];
            s.currentDirs[dos[0]] = ComponentsOf(dos);
        }
    }
}

HostPlatform::~HostPlatform() {
    for (auto& [handle, file] : state_->files) close(file.fd);
    if (state_->memo.fd >= 0) close(state_->memo.fd);
}

// --- Paths ------------------------------------------------------------------------------------

namespace {

DosPath ParseDosPath(const std::vector<host::Drive>& drives, char currentDrive,
                     const std::map<char, std::vector<std::string>>& currentDirs,
                     const std::string& path) {
    if (path.empty()) Fail("empty path");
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
    if (rest.front() != '\\') {
        const auto cur = currentDirs.find(dp.letter);
        if (cur != currentDirs.end()) dp.components = cur->second;
    }
    std::size_t i = 0;
    while (i <= rest.size()) {
        std::size_t j = rest.find('\\', i);
        if (j == std::string::npos) j = rest.size();
        std::string part = rest.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!dp.components.empty()) dp.components.pop_back();
            continue;
        }
        if (part.find('/') != std::string::npos || !host::IsDosVisibleName(part)) {
            Fail("invalid path: " + path);
        }
        dp.components.push_back(std::move(part));
    }
    return dp;
}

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
    bool found = true;
    for (std::size_t i = 0; i < dp.components.size(); ++i) {
        const std::string& comp = dp.components[i];
        const bool last = i + 1 == dp.components.size();
        const DirEntry* entry = nullptr;
        std::shared_ptr<const host::Listing> listing;
        if (found) {
            listing = s.cache.Get(r.host);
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

bool IsAbsoluteDos(const std::string& text) {
    return text.size() >= 3 && text[1] == ':' && text[2] == '\\' && IsDriveLetter(text[0]);
}

void Remember(HostState& s, std::string text, char letter, std::string hostDir, std::string dos,
              std::shared_ptr<const host::Listing> listing, bool strong) {
    auto& m = s.memo;
    if (m.fd >= 0 && (m.host != hostDir || m.generation != s.cache.generation())) {
        close(m.fd);
        m.fd = -1;
    }
    m.valid = true;
    m.strong = strong;
    m.text = std::move(text);
    m.letter = letter;
    m.host = std::move(hostDir);
    m.dos = std::move(dos);
    m.listing = std::move(listing);
    m.generation = s.cache.generation();
}

// A name directly in the remembered directory, resolved from its listing; nothing when the
// path is not of that form or the listing may have changed since.
std::optional<Resolved> ResolveFromMemo(HostState& s, const std::string& path) {
    const auto& m = s.memo;
    if (!m.valid || !m.strong || m.generation != s.cache.generation()) return std::nullopt;
    const std::size_t n = m.text.size();
    if (path.size() <= n + 1 || path[n] != '\\' || path.compare(0, n, m.text) != 0) {
        return std::nullopt;
    }
    const std::string_view name(path.data() + n + 1, path.size() - n - 1);
    if (name == "." || name == ".." || name.find_first_of("\\/") != std::string_view::npos ||
        !host::IsDosVisibleName(name)) {
        return std::nullopt;
    }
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

Resolved ResolvePath(HostState& s, const std::string& path) {
    ++s.calls;
    s.memo.visit = false;
    s.cache.Refresh();
    if (std::optional<Resolved> fast = ResolveFromMemo(s, path)) return *std::move(fast);
    Resolved r = ResolveDos(s, ParseDosPath(s.drives, s.currentDrive, s.currentDirs, path), path);
    if (IsAbsoluteDos(path) && r.parentListing && r.watchedChain) {
        const auto slash = path.rfind('\\');
        Remember(s, path.substr(0, slash), r.letter, r.parentHost,
                 r.dos.substr(0, r.dos.rfind('\\')), r.parentListing, true);
    }
    return r;
}

// The entry of a name directly in the directory of the enumeration in progress, while nothing
// else was asked since its listing; nullptr when the path is not of that form. Raises for an
// ambiguous or missing name, as a resolution does.
const DirEntry* VisitEntry(HostState& s, const std::string& path) {
    const auto& m = s.memo;
    if (!m.valid || !m.visit || !s.enumerating || s.enumerationListing != m.listing.get()) {
        return nullptr;
    }
    const std::size_t n = m.text.size();
    if (path.size() <= n + 1 || path[n] != '\\' || path.compare(0, n, m.text) != 0) {
        return nullptr;
    }
    const std::string_view name(path.data() + n + 1, path.size() - n - 1);
    if (name == "." || name == ".." || name.find_first_of("\\/") != std::string_view::npos ||
        !host::IsDosVisibleName(name)) {
        return nullptr;
    }
    bool ambiguous = false;
    const DirEntry* entry = m.listing->Find(AsciiUpper(name), ambiguous);
    if (ambiguous) {
        Fail("ambiguous name: " + path + " (\"" + std::string(name) +
             "\" matches more than one entry)");
    }
    if (entry == nullptr) Fail("file not found: " + path);
    return entry;
}

void RequireFile(const Resolved& r, const std::string& path) {
    if (!r.exists) Fail("file not found: " + path);
    if (r.kind != EntryKind::File) Fail("not a file: " + path);
}

bool Writable(const std::string& hostPath) {
    return faccessat(AT_FDCWD, hostPath.c_str(), W_OK, AT_EACCESS) == 0;
}

// Write permission of a resolved entry; a name of the remembered directory is checked relative
// to it, which spares the system the walk down the whole path for each name of a visit.
bool WritableName(HostState& s, const Resolved& r) {
    if (!r.viaMemo) return Writable(r.host);
    auto& m = s.memo;
    int fd = s.cache.DescriptorOf(m.listing.get());
    if (fd < 0) {
        if (m.fd < 0) m.fd = open(m.host.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        fd = m.fd;
    }
    if (fd < 0) return Writable(r.host);
    // The effective ids, as an open for writing would use them (and no credential copy).
    return faccessat(fd, r.lastName.c_str(), W_OK, AT_EACCESS) == 0;
}

// stat of a resolved file. The detail of a file asks for its date, length and version one
// after the other: a call that follows the previous one on the same file takes the status
// that call read, instead of walking the path again.
constexpr std::int64_t StatReuseNs = 20'000'000;

int StatName(HostState& s, const Resolved& r, struct stat& st) {
    auto& last = s.lastStat;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    const std::int64_t nowNs = static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    if (last.call + 1 == s.calls && last.host == r.host && nowNs - last.atNs < StatReuseNs) {
        st = last.st;
        last.call = s.calls;
        return 0;
    }
    int fd = -1;
    if (r.viaMemo) {
        fd = s.cache.DescriptorOf(s.memo.listing.get());
        if (fd < 0) fd = s.memo.fd;
    }
    const int rc = fd >= 0 ? fstatat(fd, r.lastName.c_str(), &st, 0) : stat(r.host.c_str(), &st);
    if (rc == 0) {
        last.host = r.host;
        last.st = st;
        last.call = s.calls;
        last.atNs = nowNs;
    }
    return rc;
}

// "DIR\PATTERN" split into the directory (a path ParseDosPath reads) and the pattern.
std::pair<std::string, std::string> SplitSpec(const std::string& spec) {
    const auto slash = spec.rfind('\\');
    if (slash != std::string::npos) return {spec.substr(0, slash + 1), spec.substr(slash + 1)};
    if (spec.size() >= 2 && spec[1] == ':' && IsDriveLetter(spec[0])) {
        return {spec.substr(0, 2) + ".", spec.substr(2)};  // that drive's current directory
    }
    return {".", spec};
}

}  // namespace

std::string HostPlatform::HostPathOf(const std::string& dosPath) {
    return ResolvePath(*state_, dosPath).host;
}

std::string HostPlatform::DosPathOf(const std::string& hostPath) {
    return host::DosPathOfHost(state_->drives, hostPath);
}

bool HostPlatform::SameEntry(const std::string& a, const std::string& b) {
    const Resolved ra = ResolvePath(*state_, a);
    const Resolved rb = ResolvePath(*state_, b);
    if (!ra.exists || !rb.exists) return false;
    struct stat sa {
    }, sb{};
    if (stat(ra.host.c_str(), &sa) != 0 || stat(rb.host.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// --- Directory listing ------------------------------------------------------------------------

namespace {

// The listing of the directory the previous listing call read, when dir names it by the same
// text and it is unchanged since; nullptr otherwise.
// An unwatched listing is confirmed by its directory's status alone, without the change reports.
std::shared_ptr<const host::Listing> VisitListing(HostState& s, const std::string& dir,
                                                  bool refreshed) {
    auto& m = s.memo;
    if (!m.valid || !m.visit || !IsAbsoluteDos(dir) || (!refreshed && m.listing->watched)) {
        return nullptr;
    }
    std::string_view text = dir;
    while (text.size() > 2 && text.back() == '\\') text.remove_suffix(1);
    if (text != m.text || !s.cache.Confirm(m.listing)) return nullptr;
    return m.listing;
}

std::vector<std::string> MatchingNames(HostState& s, const std::string& spec, int mask,
                                       bool enumeration, const host::Listing** from = nullptr) {
    const auto [dir, pattern] = SplitSpec(spec);
    if (!host::IsValidPattern(pattern)) Fail("invalid listing pattern: " + spec);
    std::vector<std::string> names;
    s.cache.BeginUnwatchedCall();
    std::shared_ptr<const host::Listing> listing = VisitListing(s, dir, false);
    if (!listing) {
        s.cache.Refresh();
        listing = VisitListing(s, dir, true);
    }
    bool isRoot = false;
    if (listing) {
        isRoot = s.memo.dos.size() == 2;
    } else {
        s.memo.visit = false;
        const DosPath dp = ParseDosPath(s.drives, s.currentDrive, s.currentDirs, dir);
        // A root whose listing is at hand is ready; only otherwise is the drive asked.
        const host::Drive& drive = *FindDrive(s.drives, dp.letter);
        if (enumeration && !s.cache.Get(drive.root) && !RootReady(drive)) {
            Fail(std::string("drive not ready: ") + dp.letter + ":");
        }
        const Resolved r = ResolveDos(s, dp, spec);
        if (!r.exists || (r.kind != EntryKind::Directory && !r.linkToDirectory)) return names;
        listing = s.cache.Get(r.host);
        if (!listing) return names;  // unreadable: no names, as a missing directory
        isRoot = r.isRoot;
        if (IsAbsoluteDos(dir)) {
            std::string text = dir;
            while (text.size() > 2 && text.back() == '\\') text.pop_back();
            Remember(s, std::move(text), r.letter, r.host, r.dos, listing,
                     r.watchedChain && listing->watched);
            s.memo.visit = true;
        }
    }
    if (from != nullptr) *from = listing.get();

    // Only hidden, system and directory entries must be asked for; a plain file always matches.
    const int extra = ~mask & (AttrHidden | AttrSystem | AttrDirectory);
    if ((mask & AttrDirectory) != 0 && !isRoot) {
        for (const char* dots : {".", ".."}) {
            if (host::WildcardMatches(pattern, dots)) names.emplace_back(dots);
        }
    }
    for (const DirEntry& e : listing->entries) {
        // Names the DOS view cannot tell apart cannot be addressed, so they are not offered.
        if (!e.unique) continue;
        int attr = 0;
        if (e.kind == EntryKind::Directory) {
            attr = AttrDirectory;
        } else if (e.kind != EntryKind::File) {
            continue;
        }
        if (e.name.front() == '.') attr |= AttrHidden;
        if ((attr & extra) != 0) continue;
        if (host::WildcardMatches(pattern, e.name)) names.push_back(e.upper);
    }
    return names;
}

}  // namespace

std::vector<std::string> HostPlatform::ListFiles(const std::string& spec, int mask) {
    return MatchingNames(*state_, spec, mask, false);
}

std::string HostPlatform::FirstEntry(const std::string& spec, int mask) {
    State& s = *state_;
    s.enumerating = false;
    s.enumerationListing = nullptr;
    s.enumeration = MatchingNames(s, spec, mask, true, &s.enumerationListing);
    s.enumerationPos = 0;
    s.enumerating = true;
    return NextEntry();
}

std::string HostPlatform::NextEntry() {
    State& s = *state_;
    if (!s.enumerating) Fail("no enumeration has been started");
    if (s.enumerationPos >= s.enumeration.size()) return {};
    return std::move(s.enumeration[s.enumerationPos++]);  // each name is handed out once
}

// --- Files ------------------------------------------------------------------------------------

namespace {

int AttributesOf(const Resolved& r, const std::string& path) {
    if (!r.exists) Fail("file not found: " + path);
    int attr = 0;
    if (r.kind == EntryKind::Directory) {
        attr = AttrDirectory;
    } else if (r.kind != EntryKind::File) {
        Fail("not a file or directory: " + path);
    }
    if (!r.isRoot && r.lastName.front() == '.') attr |= AttrHidden;
    return attr;
}

}  // namespace

int HostPlatform::FileAttributes(const std::string& path) {
    const Resolved r = ResolvePath(*state_, path);
    int attr = AttributesOf(r, path);
    if (!WritableName(*state_, r)) attr |= AttrReadOnly;
    return attr;
}

int HostPlatform::ListedAttributes(const std::string& path) {
    // An entry of the enumeration in progress is answered from its listing: no system call and
    // no new resolution for each name of a visit.
    if (const DirEntry* e = VisitEntry(*state_, path)) {
        if (e->kind == EntryKind::Other) Fail("not a file or directory: " + path);
        int attr = e->kind == EntryKind::Directory ? AttrDirectory : 0;
        if (e->name.front() == '.') attr |= AttrHidden;
        return attr;
    }
    return AttributesOf(ResolvePath(*state_, path), path);
}

std::int64_t HostPlatform::FileLength(const std::string& path) {
    const Resolved r = ResolvePath(*state_, path);
    RequireFile(r, path);
    struct stat st {};
    if (StatName(*state_, r, st) != 0) FailErrno("cannot read " + path, errno);
    if (!S_ISREG(st.st_mode)) Fail("not a file: " + path);
    return static_cast<std::int64_t>(st.st_size);
}

DateTime HostPlatform::FileStamp(const std::string& path) {
    const Resolved r = ResolvePath(*state_, path);
    RequireFile(r, path);
    struct stat st {};
    if (StatName(*state_, r, st) != 0) FailErrno("cannot read " + path, errno);
    return ToDateTime(st.st_mtime);
}

void HostPlatform::DeleteFile(const std::string& path) {
    const Resolved r = ResolvePath(*state_, path);
    RequireFile(r, path);
    if (!Writable(r.host)) Fail("file is read-only: " + path);
    // unlink never removes a directory, also if one took the file's place meanwhile.
    if (unlink(r.host.c_str()) != 0) FailErrno("cannot delete " + path, errno);
}

void HostPlatform::CopyFile(const std::string& source, const std::string& target) {
    State& s = *state_;
    const Resolved src = ResolvePath(s, source);
    RequireFile(src, source);
    const Resolved dst = ResolvePath(s, target);
    if (!dst.parentExists) Fail("path not found: " + target);
    if (dst.exists && dst.kind != EntryKind::File) Fail("not a file: " + target);
    if (dst.exists && !Writable(dst.host)) Fail("file is read-only: " + target);

    struct stat st {};
    const int in = OpenRegularForReading(src.host, st);
    try {
        TempFile out(dst.parentHost, dst.lastName);
        std::vector<char> buffer(1 << 20);
        std::int64_t written = 0;
        for (;;) {
            const ssize_t n = read(in, buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                FailErrno("cannot read " + source, errno);
            }
            if (n == 0) break;
            std::size_t chunk = static_cast<std::size_t>(n);
            const bool injected = s.failCopyAfter >= 0 && written + n > s.failCopyAfter;
            if (injected) chunk = static_cast<std::size_t>(s.failCopyAfter - written);
            WriteAll(out.fd, buffer.data(), chunk, "cannot write " + target);
            written += static_cast<std::int64_t>(chunk);
            if (injected) FailErrno("cannot write " + target, ENOSPC);
        }
        // The copy keeps the source's permissions (read-only stays read-only) and its date.
        fchmod(out.fd, st.st_mode & 0777);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        futimens(out.fd, times);
        out.Commit(dst.host, dst.parentHost);
    } catch (...) {
        close(in);
        throw;
    }
    close(in);
}

void HostPlatform::FailCopyWritesAfter(std::int64_t bytes) { state_->failCopyAfter = bytes; }

// --- Text files -------------------------------------------------------------------------------

int HostPlatform::OpenTextFile(const std::string& path, TextMode mode) {
    State& s = *state_;
    const Resolved r = ResolvePath(s, path);
    TextFile f;
    f.mode = mode;
    if (mode == TextMode::Read) {
        RequireFile(r, path);
        struct stat st {};
        f.fd = OpenRegularForReading(r.host, st);
    } else {
        if (!r.parentExists) Fail("path not found: " + path);
        if (r.exists && r.kind != EntryKind::File) Fail("not a file: " + path);
        const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY |
                          (mode == TextMode::Append ? O_APPEND : 0);
        f.fd = open(r.host.c_str(), flags, 0666);
        if (f.fd < 0) FailErrno("cannot open " + path, errno);
        struct stat st {};
        if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(f.fd);
            Fail("not a file: " + path);
        }
        fcntl(f.fd, F_SETFL, fcntl(f.fd, F_GETFL) & ~O_NONBLOCK);
        if (mode == TextMode::Write && ftruncate(f.fd, 0) != 0) {
            const int err = errno;
            close(f.fd);
            FailErrno("cannot empty " + path, err);
        }
    }
    int handle = 1;
    while (s.files.count(handle) != 0) ++handle;
    s.files.emplace(handle, std::move(f));
    return handle;
}

namespace {

TextFile& FileOf(HostState& s, int handle) {
    const auto it = s.files.find(handle);
    if (it == s.files.end()) Fail("bad file handle " + std::to_string(handle));
    return it->second;
}

}  // namespace

std::string HostPlatform::ReadLine(int handle) {
    TextFile& f = FileOf(*state_, handle);
    if (f.mode != TextMode::Read) Fail("file not open for reading");
    for (;;) {
        const auto nl = f.buffer.find('\n', f.pos);
        if (nl != std::string::npos) {
            std::string line = f.buffer.substr(f.pos, nl - f.pos);
            f.pos = nl + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        if (!Fill(f)) break;
    }
    if (f.pos >= f.buffer.size()) Fail("input past end of file");
    std::string line = f.buffer.substr(f.pos);  // a last line without its line end
    f.pos = f.buffer.size();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

bool HostPlatform::AtEndOfFile(int handle) {
    TextFile& f = FileOf(*state_, handle);
    if (f.mode != TextMode::Read) return true;
    return f.pos >= f.buffer.size() && !Fill(f);
}

void HostPlatform::Rewind(int handle) {
    TextFile& f = FileOf(*state_, handle);
    if (lseek(f.fd, 0, SEEK_SET) < 0) FailErrno("cannot rewind", errno);
    f.buffer.clear();
    f.pos = 0;
    f.eof = false;
}

void HostPlatform::WriteLine(int handle, const std::string& text) {
    TextFile& f = FileOf(*state_, handle);
    if (f.mode == TextMode::Read) Fail("file not open for writing");
    ++state_->calls;  // a status read before no longer holds
    const std::string line = text + "\r\n";
    // One write per line, straight to the system: a crash loses no line already written.
    WriteAll(f.fd, line.data(), line.size(), "cannot write a text file");
}

void HostPlatform::CloseFile(int handle) {
    // Closing a handle that is not open does nothing, as closing a free file number did.
    ++state_->calls;
    const auto it = state_->files.find(handle);
    if (it == state_->files.end()) return;
    close(it->second.fd);
    state_->files.erase(it);
}

void HostPlatform::ReplaceTextFile(const std::string& path, const std::vector<std::string>& lines) {
    const Resolved r = ResolvePath(*state_, path);
    if (!r.parentExists) Fail("path not found: " + path);
    if (r.exists && r.kind != EntryKind::File) Fail("not a file: " + path);
    if (r.exists && !Writable(r.host)) Fail("file is read-only: " + path);
    std::string content;
    for (const std::string& line : lines) content += line + "\r\n";
    TempFile out(r.parentHost, r.lastName);
    WriteAll(out.fd, content.data(), content.size(), "cannot write " + path);
    struct stat st {};
    if (r.exists && stat(r.host.c_str(), &st) == 0) fchmod(out.fd, st.st_mode & 0777);
    out.Commit(r.host, r.parentHost);
}

// --- The program and its process --------------------------------------------------------------

std::string HostPlatform::ProgramDirectory() {
    State& s = *state_;
    std::string exe = s.options.programHostPath;
    if (exe.empty()) {
        char buf[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) FailErrno("cannot find the program", errno);
        exe.assign(buf, static_cast<std::size_t>(n));
    } else if (exe.front() != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) != nullptr) exe = JoinHost(cwd, exe);
    }
    std::string dos = host::DosPathOfHost(s.drives, Canonical(ParentOf(exe)));
    if (dos.empty()) Fail("the program's directory has no DOS path: " + exe);
    if (dos.size() == 2) dos += '\\';
    return dos;
}

bool HostPlatform::PreviousInstance() {
    std::string dir = state_->options.lockDirectory;
    if (dir.empty()) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        const char* tmp = std::getenv("TMPDIR");
        dir = runtime != nullptr && *runtime != '\0' ? runtime
              : tmp != nullptr && *tmp != '\0'       ? tmp
                                                     : "/tmp";
    }
    const std::string path = JoinHost(dir, "corvane-" + std::to_string(geteuid()) + ".lock");
    std::lock_guard<std::mutex> guard(lockMutex);
    if (HeldLocks().count(path) != 0) return false;
    // Close-on-exec: a program started from here must not keep the lock after this one ends.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;  // no lock to be had: nothing tells of another copy
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
        close(fd);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        HeldLocks()[path] = fd;  // held until the process ends; the system then releases it
        return false;
    }
    const int err = errno;
    close(fd);
    return err == EWOULDBLOCK;
}

void HostPlatform::SetProgramTitle(const std::string& title) {
    const std::string name = TruncateUtf8(title, 15);
    prctl(PR_SET_NAME, name.c_str(), 0, 0, 0);
    // The title goes to the process name only. Qt would append an application display name
    // to every window's caption, and the captions are the program's own texts.
}

namespace {

bool IsProgramFile(const std::string& hostPath) {
    struct stat st {};
    return stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           access(hostPath.c_str(), X_OK) == 0;
}

// Starts the program detached: the intermediate child starts a new session, forks the program
// and ends at once, so nothing is left to reap and nothing waits for the program.
void StartDetached(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) FailErrno("cannot start " + program, errno);
    const pid_t child = fork();
    if (child < 0) {
        const int err = errno;
        close(report[0]);
        close(report[1]);
        FailErrno("cannot start " + program, err);
    }
    if (child == 0) {
        close(report[0]);
        setsid();
        const pid_t grandchild = fork();
        if (grandchild != 0) {
            if (grandchild < 0) {
                const int err = errno;
                (void)!write(report[1], &err, sizeof err);
            }
            _exit(0);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        execv(program.c_str(), argv.data());
        const int err = errno;
        (void)!write(report[1], &err, sizeof err);
        _exit(127);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    ssize_t n;
    do {
        n = read(report[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == static_cast<ssize_t>(sizeof err)) FailErrno("cannot start " + program, err);
}

std::string FindProgram(HostPlatform& platform, HostState& s, const std::string& name) {
    std::vector<std::string> names;
    if (EndsWithExe(name)) names.push_back(name.substr(0, name.size() - 4));
    names.push_back(name);
    for (const std::string& n : names) {
        if (n.find('\\') != std::string::npos || n.find(':') != std::string::npos) {
            const Resolved r = ResolvePath(s, n);
            if (r.exists && r.kind == EntryKind::File && IsProgramFile(r.host)) return r.host;
            continue;
        }
        if (n.find('/') != std::string::npos) continue;
        std::string own = platform.ProgramDirectory();
        if (own.back() == '\\') own.pop_back();
        const Resolved r = ResolvePath(s, own + "\\" + n);
        if (r.exists && r.kind == EntryKind::File && IsProgramFile(r.host)) return r.host;
        const char* pathEnv = std::getenv("PATH");
        const std::string path = pathEnv != nullptr ? pathEnv : "";
        std::size_t i = 0;
        while (i <= path.size() && !path.empty()) {
            std::size_t j = path.find(':', i);
            if (j == std::string::npos) j = path.size();
            const std::string dir = j == i ? std::string(".") : path.substr(i, j - i);
            i = j + 1;
            for (const std::string& candidate : {n, host::AsciiLower(n)}) {
                const std::string full = JoinHost(dir, candidate);
                if (IsProgramFile(full)) return full;
            }
        }
    }
    return {};
}

}  // namespace

void HostPlatform::StartProgram(const std::string& commandLine) {
    std::size_t start = 0;
    while (start < commandLine.size() && IsBlank(commandLine[start])) ++start;
    if (start == commandLine.size()) Fail("no program to start");
    // The program is the shortest prefix ending at a blank, or the whole line, that names one.
    for (std::size_t end = start + 1; end <= commandLine.size(); ++end) {
        if (end < commandLine.size() && !IsBlank(commandLine[end])) continue;
        if (IsBlank(commandLine[end - 1])) continue;
        const std::string program =
            FindProgram(*this, *state_, commandLine.substr(start, end - start));
        if (program.empty()) continue;
        std::size_t argStart = end;
        while (argStart < commandLine.size() && IsBlank(commandLine[argStart])) ++argStart;
        std::vector<std::string> args;
        if (argStart < commandLine.size()) args.push_back(commandLine.substr(argStart));
        StartDetached(program, args);
        return;
    }
    Fail("program not found: " + commandLine);
}

void HostPlatform::LetEventsRun() {
    ++state_->calls;
    state_->memo.visit = false;  // the events may take any time and do anything
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

void HostPlatform::EndProcess() {
    // At once, as asked: no event loop, no destructors of windows that may be half built;
    // every text file line is already with the system, and the system closes the windows.
    std::fflush(nullptr);
    std::_Exit(0);
}

// --- Random numbers and the clock -------------------------------------------------------------

void HostPlatform::SeedRandom(std::uint32_t seed) { state_->random.seed(seed); }

double HostPlatform::Random() {
    // 53 random bits scaled into [0, 1): never 1, unlike some generate_canonical versions.
    return static_cast<double>(state_->random() >> 11) * 0x1.0p-53;
}

DateTime HostPlatform::Now() { return ToDateTime(std::time(nullptr)); }

// --- Version resources and loaded modules -----------------------------------------------------

namespace {

const std::vector<std::uint8_t>* VersionBlockOf(HostState& s, const std::string& path) {
    const Resolved r = ResolvePath(s, path);
    if (!r.exists || r.kind != EntryKind::File) return nullptr;
    struct stat st {};
    if (StatName(s, r, st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    auto& v = s.version;
    const std::int64_t mtimeNs =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    if (v.hostPath != r.host || v.dev != st.st_dev || v.ino != st.st_ino || v.size != st.st_size ||
        v.mtimeNs != mtimeNs) {
        v.block = ReadVersionBlock16(r.host);
        v.hostPath = r.host;
        v.dev = st.st_dev;
        v.ino = st.st_ino;
        v.size = st.st_size;
        v.mtimeNs = mtimeNs;
    }
    return &v.block;
}

}  // namespace

std::uint32_t HostPlatform::VersionInfoSize(const std::string& path, std::uint32_t& handle) {
    handle = 0;
    const auto* block = VersionBlockOf(*state_, path);
    return block == nullptr ? 0 : static_cast<std::uint32_t>(block->size());
}

bool HostPlatform::VersionInfo(const std::string& path, std::uint32_t /*handle*/,
                               std::uint32_t size, std::uint8_t* buffer) {
    const auto* block = VersionBlockOf(*state_, path);
    if (block == nullptr || block->empty() || buffer == nullptr || size == 0) return false;
    std::memcpy(buffer, block->data(), std::min<std::size_t>(size, block->size()));
    return true;
}

bool HostPlatform::FirstModule(ModuleEntry& entry) {
    State& s = *state_;
    s.modules.clear();
    s.modulePos = 0;
    std::map<std::string, std::size_t> byDos;
    for (const host::MappedFile& f : host::MappedFiles()) {
        std::string dos = host::DosPathOfHost(s.drives, f.hostPath);
        if (dos.empty()) continue;
        const auto [it, inserted] = byDos.emplace(dos, s.modules.size());
        if (inserted) {
            s.modules.push_back(HostState::Module{std::move(dos), 0});
        }
        s.modules[it->second].processes += f.processes;
    }
    return NextModule(entry);
}

bool HostPlatform::NextModule(ModuleEntry& entry) {
    State& s = *state_;
    if (entry.size < sizeof(ModuleEntry) || s.modulePos >= s.modules.size()) return false;
    const HostState::Module& m = s.modules[s.modulePos++];
    std::string base = m.dosPath.substr(m.dosPath.rfind('\\') + 1);
    const auto dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.erase(dot);
    const std::string name = TruncateUtf8(base, sizeof entry.moduleName - 1);
    std::memset(entry.moduleName, 0, sizeof entry.moduleName);
    std::memcpy(entry.moduleName, name.data(), name.size());
    const std::string exe = TruncateUtf8(m.dosPath, sizeof entry.exePath - 1);
    std::memset(entry.exePath, 0, sizeof entry.exePath);
    std::memcpy(entry.exePath, exe.data(), exe.size());
    entry.module = static_cast<std::uint16_t>(std::min<std::size_t>(s.modulePos, 0xffff));
    entry.usageCount = static_cast<std::uint16_t>(std::min(m.processes, 0xffff));
    entry.next = static_cast<std::uint16_t>(std::min<std::size_t>(s.modulePos, 0xffff));
    return true;
}

// --- Drives and current directories -----------------------------------------------------------

std::vector<std::string> HostPlatform::Drives() {
    std::vector<std::string> out;
    for (const host::Drive& d : state_->drives) out.push_back(std::string{d.letter, ':'});
    return out;
}

bool HostPlatform::DriveReady(const std::string& drive) {
    const host::Drive* d = FindDrive(state_->drives, DriveLetterOf(drive));
    return d != nullptr && RootReady(*d);
}

std::string HostPlatform::CurrentDrive() { return std::string{state_->currentDrive, ':'}; }

std::string HostPlatform::CurrentDirectory(const std::string& drive) {
    const char letter = DriveLetterOf(drive);
    const auto it = state_->currentDirs.find(letter);
    if (letter == 0 || it == state_->currentDirs.end()) Fail("no such drive: " + drive);
    std::string dir{letter, ':'};
    for (const std::string& c : it->second) dir += "\\" + c;
    if (it->second.empty()) dir += '\\';
    return dir;
}

void HostPlatform::ChangeDirectory(const std::string& dir) {
    State& s = *state_;
    const DosPath dp = ParseDosPath(s.drives, s.currentDrive, s.currentDirs, dir);
    if (!RootReady(*FindDrive(s.drives, dp.letter))) {
        Fail(std::string("drive not ready: ") + dp.letter + ":");
    }
    s.memo.visit = false;
    s.cache.Refresh();
    const Resolved r = ResolveDos(s, dp, dir);
    if (!r.exists || (r.kind != EntryKind::Directory && !r.linkToDirectory)) {
        Fail("no such directory: " + dir);
    }
    s.currentDirs[dp.letter] = ComponentsOf(r.dos);
    s.currentDrive = dp.letter;
}

}  // namespace corvane
