// The desktop's Trash, laid out as file managers share it, built on directory descriptors.
// A volume's own trash is a place other users can reach: it is used only when it is safely ours
// (".Trash" a real sticky directory holding a real directory of the user's, mode 0700; or
// ".Trash-UID" a real directory of the user's, mode 0700), every step opened without following
// a link. Anything else is never written to: the home trash takes the file instead, copied there
// safely and then removed from its volume.

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/Handles.h"
#include "platform/HostPlatform.h"
#include "platform/HostState.h"

namespace corvane::hostplatform {

namespace {

using host::Fd;

// A directory entry opened as a directory only when it is one itself, not a link to one.
Fd OpenDirNoFollow(int at, const std::string& name) {
    return Fd(openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// A directory of the user's that nobody else may enter: mode exactly 0700.
bool IsPrivateOwnDirectory(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 07777) == 0700;
}

// A directory of the user's that only the user may write, and may write.
bool IsOwnWritableDirectory(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && (st.st_mode & 0300) == 0300;
}

// name in at as a real directory, made (mode 0700) when missing; nothing when it is something
// else or cannot be made.
Fd OpenOrMakeDir(int at, const std::string& name) {
    Fd fd = OpenDirNoFollow(at, name);
    if (fd || errno != ENOENT) return fd;
    if (mkdirat(at, name.c_str(), 0700) != 0 && errno != EEXIST) return Fd();
    fd = OpenDirNoFollow(at, name);
    struct stat st {};
    // Made just now by the user: the umask may have taken bits that it must have.
    if (fd && fstat(fd.get(), &st) == 0 && st.st_uid == geteuid()) fchmod(fd.get(), 0700);
    return fd;
}

// A trash directory ready to take a file.
struct Trash {
    Fd files;
    Fd info;
    dev_t device = 0;  // of files/
    bool home = false;
};

// files/ and info/ of the trash directory trashFd, made when missing: both real directories of
// the user's own that the user may write.
std::optional<Trash> OpenTrashParts(int trashFd) {
    Trash t;
    t.files = OpenOrMakeDir(trashFd, "files");
    t.info = OpenOrMakeDir(trashFd, "info");
    if (!t.files || !t.info) return std::nullopt;
    if (!IsOwnWritableDirectory(t.files.get()) || !IsOwnWritableDirectory(t.info.get())) {
        return std::nullopt;
    }
    struct stat st {};
    if (fstat(t.files.get(), &st) != 0) return std::nullopt;
    t.device = st.st_dev;
    return t;
}

std::string HomeDirectory() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    if (const passwd* pw = getpwuid(geteuid())) return pw->pw_dir;
    return {};
}

// The user's data directory ($XDG_DATA_HOME, else ~/.local/share), made when missing.
Fd OpenDataHome() {
    std::string dir;
    const char* env = std::getenv("XDG_DATA_HOME");
    if (env != nullptr && env[0] == '/') {
        dir = env;
    } else {
        const std::string home = HomeDirectory();
        if (home.empty()) return Fd();
        dir = home + "/.local/share";
    }
    // The directory is the user's own setting: a link on the way there is the user's choice.
    Fd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd || errno != ENOENT) return fd;
    for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string part = dir.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return Fd();
        if (slash == std::string::npos) break;
    }
    return Fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The home trash; its device is told also when it cannot take files (home is that device).
std::optional<Trash> HomeTrash(dev_t& homeDevice) {
    const Fd data = OpenDataHome();
    if (!data) return std::nullopt;
    struct stat st {};
    if (fstat(data.get(), &st) == 0) homeDevice = st.st_dev;
    const Fd trash = OpenOrMakeDir(data.get(), "Trash");
    if (!trash || !IsOwnWritableDirectory(trash.get())) return std::nullopt;
    std::optional<Trash> t = OpenTrashParts(trash.get());
    if (t) t->home = true;
    return t;
}

// The volume's own trash under its top directory topFd, when one passes the checks.
std::optional<Trash> VolumeTrash(int topFd) {
    const std::string uid = std::to_string(geteuid());
    // $topdir/.Trash: shared by all users, so only a real sticky directory, and in it only the
    // user's own private directory.
    const Fd shared(openat(topFd, ".Trash", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (shared && fstat(shared.get(), &st) == 0 && S_ISDIR(st.st_mode) &&
        (st.st_mode & S_ISVTX) != 0) {
        const Fd own = OpenOrMakeDir(shared.get(), uid);
        if (own && IsPrivateOwnDirectory(own.get())) {
            if (std::optional<Trash> t = OpenTrashParts(own.get())) return t;
        }
    }
    // $topdir/.Trash-UID: the user's own, made private when it is made.
    const Fd own = OpenOrMakeDir(topFd, ".Trash-" + uid);
    if (own && IsPrivateOwnDirectory(own.get())) return OpenTrashParts(own.get());
    return std::nullopt;
}

// The top directory of the volume holding the directory dirFd (the highest directory above it
// on the same device), found through ".." from the descriptor; levels: how far up it is.
Fd TopDirectoryOf(int dirFd, std::size_t& levels) {
    levels = 0;
    Fd current(fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
    struct stat st {};
    if (!current || fstat(current.get(), &st) != 0) return Fd();
    for (;;) {
        Fd up(openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat upSt {};
        if (!up || fstat(up.get(), &upSt) != 0) return Fd();
        if (upSt.st_dev != st.st_dev || upSt.st_ino == st.st_ino) return current;
        current = std::move(up);
        st = upSt;
        ++levels;
    }
}

// The last levels components of a host directory path.
std::string LastComponents(const std::string& hostDir, std::size_t levels) {
    std::size_t cut = hostDir.size();
    for (std::size_t i = 0; i < levels; ++i) {
        const std::size_t slash = hostDir.rfind('/', cut == 0 ? 0 : cut - 1);
        if (slash == std::string::npos) return hostDir.substr(0, cut);
        cut = slash;
    }
    return cut >= hostDir.size() ? std::string() : hostDir.substr(cut + 1);
}

// Where a file goes: the trash, and whether it must be copied there from another volume.
struct TrashChoice {
    Trash trash;
    bool copy = false;
    std::string infoPath;  // the original path as the info file tells it, not yet encoded
};

// The trash that takes the file name of the acting directory, or nothing.
std::optional<TrashChoice> ChooseTrash(const ActingDir& dir) {
    struct stat dirSt {};
    if (fstat(dir.fd(), &dirSt) != 0) return std::nullopt;
    const std::string hostPath = JoinHost(dir.hostDir(), dir.name());
    dev_t homeDevice = 0;
    std::optional<Trash> home = HomeTrash(homeDevice);
    if ((home && home->device == dirSt.st_dev) || homeDevice == dirSt.st_dev) {
        // On the home's own volume the home trash is the one place.
        if (!home) return std::nullopt;
        return TrashChoice{std::move(*home), false, hostPath};
    }
    std::size_t levels = 0;
    const Fd top = TopDirectoryOf(dir.fd(), levels);
    if (top) {
        if (std::optional<Trash> volume = VolumeTrash(top.get())) {
            std::string relative = LastComponents(dir.hostDir(), levels);
            relative = relative.empty() ? dir.name() : relative + "/" + dir.name();
            return TrashChoice{std::move(*volume), false, relative};
        }
    }
    if (home) return TrashChoice{std::move(*home), true, hostPath};
    return std::nullopt;
}

// The path's bytes escaped as a URI path (RFC 2396): unreserved characters and "/" stay, every
// other byte (a blank, "%", a byte of a name that is no valid UTF-8) becomes "%XX".
std::string EscapeTrashPath(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') ||
                          std::string_view("-_.!~*'()/").find(ch) != std::string_view::npos;
        if (keep) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string DeletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// The info file of one trashed file: made first, under a name no other trashed file has, so
// that its files/ entry of the same name is the trashed file's own.
class InfoFile {
public:
    InfoFile(const Trash& trash, const std::string& name, const std::string& infoPath,
             const std::string& shownAs)
        : trash_(trash) {
        // The info file's name is the trashed name and ".trashinfo"; both must fit a name.
        const std::string stem = TruncateUtf8(name, 200);
        const std::string first = name.size() <= 200 ? name : stem;
        for (int n = 1; n < 10000; ++n) {
            const std::string candidate = n == 1 ? first : stem + "." + std::to_string(n);
            const std::string info = candidate + ".trashinfo";
            const int fd = openat(trash.info.get(), info.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                throw NoTrashError("cannot write the trash's information for " + shownAs);
            }
            Fd owned(fd);
            struct stat st {};
            if (fstatat(trash.files.get(), candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                unlinkat(trash.info.get(), info.c_str(), 0);
                continue;
            }
            infoName_ = info;
            trashedName_ = candidate;
            const std::string text = "[Trash Info]\nPath=" + EscapeTrashPath(infoPath) +
                                     "\nDeletionDate=" + DeletionDate() + "\n";
            try {
                WriteAll(owned.get(), text.data(), text.size(),
                         "cannot write the trash's information for " + shownAs);
                if (fsync(owned.get()) != 0) FailErrno("cannot write the trash", errno);
            } catch (const PlatformError& e) {
                Remove();
                throw NoTrashError(e.what());
            }
            return;
        }
        throw NoTrashError("no free name in the trash for " + shownAs);
    }
    ~InfoFile() {
        if (!kept_) Remove();
    }
    InfoFile(const InfoFile&) = delete;
    InfoFile& operator=(const InfoFile&) = delete;

    const std::string& trashedName() const { return trashedName_; }
    void Keep() { kept_ = true; }

private:
    void Remove() {
        if (!infoName_.empty()) unlinkat(trash_.info.get(), infoName_.c_str(), 0);
        infoName_.clear();
    }
    const Trash& trash_;
    std::string infoName_;
    std::string trashedName_;
    bool kept_ = false;
};

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Moves the file into a trash on its own volume by one rename; false (nothing done) when the
// system cannot rename across to there.
bool RenameIntoTrash(const ActingDir& dir, const TrashChoice& choice, const std::string& path) {
    InfoFile info(choice.trash, dir.name(), choice.infoPath, path);
    if (renameat2(dir.fd(), dir.name().c_str(), choice.trash.files.get(),
                  info.trashedName().c_str(), RENAME_NOREPLACE) != 0) {
        const int err = errno;
        if (err == EXDEV) return false;
        FailErrno("cannot move " + path + " to the trash", err);
    }
    // The rename took whatever had the name by then: only the file checked may stay there.
    struct stat moved {};
    if (fstatat(choice.trash.files.get(), info.trashedName().c_str(), &moved,
                AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameFile(moved, dir.status())) {
        renameat2(choice.trash.files.get(), info.trashedName().c_str(), dir.fd(),
                  dir.name().c_str(), RENAME_NOREPLACE);
        throw FileChangedError("not the file expected: " + path);
    }
    info.Keep();
    return true;
}

// Copies the file into the home trash from another volume, then removes the original, only
// while its name still leads to the file that was copied.
void CopyIntoTrash(HostState& s, const ActingDir& dir, const TrashChoice& choice,
                   const std::string& path) {
    InfoFile info(choice.trash, dir.name(), choice.infoPath, path);
    const Fd in(openat(dir.fd(), dir.name().c_str(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!in) FailErrno("cannot open " + path, errno);
    struct stat st {};
    if (fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode) || !SameFile(st, dir.status())) {
        throw FileChangedError("not the file expected: " + path);
    }
    fcntl(in.get(), F_SETFL, fcntl(in.get(), F_GETFL) & ~O_NONBLOCK);
    const int files = choice.trash.files.get();
    const std::string part = "." + info.trashedName() + ".corvane-part";
    Fd out(openat(files, part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) throw NoTrashError("cannot write to the trash");
    bool partMade = true;
    bool copyMade = false;
    try {
        std::vector<char> buffer(1 << 20);
        for (;;) {
            const ssize_t n = read(in.get(), buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                FailErrno("cannot read " + path, errno);
            }
            if (n == 0) break;
            WriteAll(out.get(), buffer.data(), static_cast<std::size_t>(n),
                     "cannot write to the trash");
        }
        fchmod(out.get(), st.st_mode & 0777);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        futimens(out.get(), times);
        if (fsync(out.get()) != 0) FailErrno("cannot write to the trash", errno);
        out.reset();
        if (renameat2(files, part.c_str(), files, info.trashedName().c_str(), RENAME_NOREPLACE) !=
            0) {
            FailErrno("cannot write to the trash", errno);
        }
        partMade = false;
        copyMade = true;
        if (s.copyWritten) s.copyWritten();
        // The original goes only while its name leads to the file copied, unchanged.
        struct stat now {};
        struct stat after {};
        if (fstat(in.get(), &after) != 0 || !(ListedOfStatus(after) == ListedOfStatus(st)) ||
            fstatat(dir.fd(), dir.name().c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
            !(ListedOfStatus(now) == ListedOfStatus(st))) {
            throw FileChangedError("changed while it was moved to the trash: " + path);
        }
        if (unlinkat(dir.fd(), dir.name().c_str(), 0) != 0) {
            FailErrno("cannot delete " + path, errno);
        }
    } catch (...) {
        if (partMade) unlinkat(files, part.c_str(), 0);
        if (copyMade) unlinkat(files, info.trashedName().c_str(), 0);
        throw;
    }
    info.Keep();
    fsync(files);
}

}  // namespace

}  // namespace corvane::hostplatform

namespace corvane {

using namespace hostplatform;

bool HostPlatform::TrashCanTake(const std::string& path) {
    const host::DirectoryCache::Operation operation(state_->cache);
    const ActingDir dir(*state_, path);
    dir.RequireRegular(path);
    RequireExpected(dir.status(), ExpectationFor(path, nullptr), path);
    return ChooseTrash(dir).has_value();
}

void HostPlatform::MoveToTrash(const std::string& path, const ListedFile* expected) {
    const host::DirectoryCache::Operation operation(state_->cache);
    const ActingDir dir(*state_, path);
    dir.RequireRegular(path);
    RequireExpected(dir.status(), ExpectationFor(path, expected), path);
    if (!dir.Writable()) Fail("file is read-only: " + path);
    std::optional<TrashChoice> choice = ChooseTrash(dir);
    if (!choice) throw NoTrashError("no trash can take " + path);
    if (!choice->copy && RenameIntoTrash(dir, *choice, path)) return;
    if (choice->copy) {
        CopyIntoTrash(*state_, dir, *choice, path);
        return;
    }
    // The same device seen through another mount: the rename cannot cross, a copy can, to the
    // home trash (with the path as it is, absolute).
    dev_t homeDevice = 0;
    std::optional<Trash> home = HomeTrash(homeDevice);
    if (!home) throw NoTrashError("no trash can take " + path);
    const TrashChoice byCopy{std::move(*home), true, JoinHost(dir.hostDir(), dir.name())};
    CopyIntoTrash(*state_, dir, byCopy, path);
}

}  // namespace corvane
