// Whole files: length, date, deletion, copying, identity, and the writing helpers (a new file
// beside the target renamed over it once complete) the text files share.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <random>
#include <vector>

#include "platform/HostPlatform.h"
#include "platform/HostState.h"

namespace corvane::hostplatform {

// Acts on whole files named by DOS paths. Deleting, copying and identity go through ActingDir,
// which walks down from the drive's root and holds the parent directory open, so that the calls
// after it name one entry relative to that descriptor. Length and date use the ordinary path
// resolution instead. A copy streams the source into a TempFileAt beside the target, and Commit
// renames it into place; if anything raises before that, its destructor removes the partial file.
// Where the caller passes an expected status, it is compared with the one just read before the
// file is deleted or copied.
void WriteAll(int fd, const char* data, std::size_t size, const std::string& what) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            // Interrupted before a byte was written: the same bytes are tried again.
            if (errno == EINTR) continue;
            FailErrno(what, errno);
        }
        // Nothing written without an error would repeat this loop forever, so it is reported as a
        // full disk.
        if (n == 0) FailErrno(what, ENOSPC);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// The type is checked on the open descriptor, so the file checked is the file read. O_NONBLOCK
// keeps the open from waiting for a writer when the name is a FIFO, and is dropped again once the
// file is known to be regular. The caller owns the descriptor returned.
int OpenRegularForReading(const ActingDir& dir, const std::string& path, struct stat& st) {
    // A link to a file is read as the file: reading changes nothing.
    const int fd =
        openat(dir.fd(), dir.name().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) FailErrno("cannot open " + path, errno);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        Fail("not a regular file: " + path);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

namespace {

// The one entry of a directory whose name is name ignoring ASCII case, read from the directory
// as it is now; nothing when there is none. A directory that may be entered but not read is
// asked for the name as given.
std::optional<std::string> FindName(int dirFd, const std::string& name, const std::string& path) {
    // Opened anew because dirFd may be an O_PATH descriptor, which cannot be read, and because
    // closedir closes the one it was given; dirFd stays the caller's.
    const int readable = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0) {
        struct stat st {};
        if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
        return std::nullopt;
    }
    DIR* d = fdopendir(readable);
    if (d == nullptr) {
        close(readable);
        FailErrno("cannot read the directory of " + path, errno);
    }
    const std::string upper = AsciiUpper(name);
    std::optional<std::string> found;
    bool ambiguous = false;
    while (const dirent* e = readdir(d)) {
        const std::string_view entry = e->d_name;
        // Changing ASCII case keeps the length, so names of another length are dropped before the
        // costlier comparison.
        if (entry == "." || entry == ".." || entry.size() != upper.size()) continue;
        if (!host::IsDosVisibleName(entry) || AsciiUpper(std::string(entry)) != upper) continue;
        // The scan goes on after a match to find a twin: with both "Readme" and "README" present,
        // either spelling raises.
        if (found) ambiguous = true;
        found = std::string(entry);
    }
    closedir(d);
    if (ambiguous) {
        Fail("ambiguous name: " + path + " (\"" + name + "\" matches more than one entry)");
    }
    return found;
}

}  // namespace

// Leaves fd_ open on the directory that holds the last component. For "C:\A\b.txt" the root and
// then A are opened, and only b.txt is looked up by name.
ActingDir::ActingDir(HostState& s, const std::string& dosPath) {
    ++s.calls;  // a status read before no longer holds
    s.memo.visit = false;
    const DosPath dp = ParseDosPath(s.drives, s.currentDrive, s.currentDirs, dosPath);
    if (dp.components.empty()) Fail("not a file: " + dosPath);
    const host::Drive& drive = *FindDrive(s.drives, dp.letter);
    // The drive's own root is the one place a link may lead: a drive table entry is one.
    fd_ = open(drive.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) FailErrno(std::string("drive not ready: ") + dp.letter + ":", errno);
    dosDir_ = std::string{dp.letter, ':'};
    hostDir_ = drive.root;
    for (std::size_t i = 0; i + 1 < dp.components.size(); ++i) {
        const std::optional<std::string> found = FindName(fd_, dp.components[i], dosPath);
        if (!found) Fail("path not found: " + dosPath);
        // O_NOFOLLOW with O_DIRECTORY: a link in the way is no directory.
        const int next = openat(fd_, found->c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // Saved first, since close may change errno.
            const int err = errno;
            close(fd_);
            fd_ = -1;
            if (err == ENOTDIR || err == ELOOP || err == ENOENT) Fail("path not found: " + dosPath);
            FailErrno("cannot open the directory of " + dosPath, err);
        }
        // The parent is let go only once its child is open, because the child is opened relative
        // to it.
        close(fd_);
        fd_ = next;
        dosDir_ += "\\" + AsciiUpper(*found);
        hostDir_ = JoinHost(hostDir_, *found);
    }
    try {
        const std::optional<std::string> found = FindName(fd_, dp.components.back(), dosPath);
        // A missing last name is no error here: it is kept as given, so that a copy or a new
        // directory can be created under it.
        name_ = found ? *found : dp.components.back();
    } catch (...) {
        // A constructor that throws runs no destructor, so the descriptor is closed by hand.
        close(fd_);
        fd_ = -1;
        throw;
    }
    // The status is that of the entry itself: a link is seen as a link, and RequireRegular refuses
    // it.
    exists_ = fstatat(fd_, name_.c_str(), &st_, AT_SYMLINK_NOFOLLOW) == 0;
}

ActingDir::~ActingDir() {
    if (fd_ >= 0) close(fd_);
}

void ActingDir::RequireRegular(const std::string& path) const {
    if (!exists_) Fail("file not found: " + path);
    if (!S_ISREG(st_.st_mode)) Fail("not a file: " + path);
}

bool ActingDir::Writable() const { return faccessat(fd_, name_.c_str(), W_OK, AT_EACCESS) == 0; }

TempFileAt::TempFileAt(const ActingDir& d, mode_t mode) : dir(d) {
    static std::mt19937 names{std::random_device{}()};
    // Cutting the name short leaves room for the suffix and up to six digits within the system's
    // limit on name length.
    const std::string stem = "." + TruncateUtf8(dir.name(), 200) + ".corvane-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = stem + std::to_string(names() % 1000000);
        // O_EXCL makes the call fail when the name is taken, so an existing file is never written
        // to; another number is tried then, up to 100 times.
        fd = openat(dir.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    mode);
        if (fd >= 0) return;
        if (errno != EEXIST) {
            name.clear();
            FailErrno("cannot create a file in " + dir.dosDir(), errno);
        }
    }
    name.clear();
    Fail("cannot create a file in " + dir.dosDir());
}

TempFileAt::~TempFileAt() { Discard(); }

// An empty name means there is no file left to remove. Commit clears it after the rename, so the
// destructor then leaves the target alone; a second call does nothing.
void TempFileAt::Discard() {
    if (fd >= 0) close(fd);
    fd = -1;
    if (!name.empty()) unlinkat(dir.fd(), name.c_str(), 0);
    name.clear();
}

// The data is synced before the rename, so that the target's name does not come to stand for
// contents not yet on disk. Until the rename succeeds the old target is untouched, and a failure
// leaves name set for the destructor to clean up.
void TempFileAt::Commit() {
    const std::string target = dir.dosPath();
    if (fsync(fd) != 0) FailErrno("cannot write " + target, errno);
    const int fdToClose = fd;
    // Given up before close is called: even when close fails, Discard must not close the number
    // again, as it may belong to another file by then.
    fd = -1;
    if (close(fdToClose) != 0) FailErrno("cannot write " + target, errno);
    if (renameat(dir.fd(), name.c_str(), dir.fd(), dir.name().c_str()) != 0) {
        FailErrno("cannot replace " + target, errno);
    }
    name.clear();
    // The directory is opened for reading because an O_PATH descriptor cannot be synced.
    const int d = openat(dir.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        fsync(d);  // the rename is done; this only makes it durable sooner
        close(d);
    }
}

void RequireFile(const Resolved& r, const std::string& path) {
    if (!r.exists) throw NotFoundError("file not found: " + path);
    if (r.kind != EntryKind::File) Fail("not a file: " + path);
}

bool Writable(const std::string& hostPath) {
    return faccessat(AT_FDCWD, hostPath.c_str(), W_OK, AT_EACCESS) == 0;
}

// The date is in nanoseconds: 5 s and 7 ns give 5'000'000'007.
ListedFile ListedOfStatus(const struct stat& st) {
    return ListedFile{
        FileIdentity{static_cast<std::uint64_t>(st.st_dev), st.st_ino},
        static_cast<std::int64_t>(st.st_size),
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

void RequireExpected(const struct stat& st, const ListedFile* expected, const std::string& path) {
    // A null or unknown expectation accepts any file.
    if (expected != nullptr && expected->Known() && !(ListedOfStatus(st) == *expected)) {
        throw FileChangedError("not the file expected: " + path);
    }
}

}  // namespace corvane::hostplatform

namespace corvane {

using namespace hostplatform;

bool HostPlatform::SameEntry(const std::string& a, const std::string& b) {
    const host::DirectoryCache::Operation operation(state_->cache);
    const Resolved ra = ResolvePath(*state_, a);
    const Resolved rb = ResolvePath(*state_, b);
    if (!ra.exists || !rb.exists) return false;
    struct stat sa {
    }, sb{};
    if (stat(ra.host.c_str(), &sa) != 0 || stat(rb.host.c_str(), &sb) != 0) return false;
    // An inode number is unique only within its device, so both are compared. Since stat follows
    // links, a link and its target are the same entry, as are two hard links.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::optional<FileIdentity> HostPlatform::IdentityOf(const std::string& path) {
    const host::DirectoryCache::Operation operation(state_->cache);
    const ActingDir dir(*state_, path);
    struct stat st {};
    // The flags of 0 follow a link, so a link to a file has that file's identity, whereas
    // ListedFileOf gives nothing for it.
    if (fstatat(dir.fd(), dir.name().c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), st.st_ino};
}

std::optional<ListedFile> HostPlatform::ListedFileOf(const std::string& path) {
    const host::DirectoryCache::Operation operation(state_->cache);
    const ActingDir dir(*state_, path);
    if (!dir.exists() || !S_ISREG(dir.status().st_mode)) return std::nullopt;
    return ListedOfStatus(dir.status());
}

std::int64_t HostPlatform::FileLength(const std::string& path) {
    const host::DirectoryCache::Operation operation(state_->cache);
    const Resolved r = ResolvePath(*state_, path);
    RequireFile(r, path);
    struct stat st {};
    // The resolution may rest on a listing read earlier, so the status is asked for anew and its
    // type checked again.
    if (StatName(*state_, r, st) != 0) FailErrno("cannot read " + path, errno);
    if (!S_ISREG(st.st_mode)) Fail("not a file: " + path);
    return static_cast<std::int64_t>(st.st_size);
}

DateTime HostPlatform::FileStamp(const std::string& path) {
    const host::DirectoryCache::Operation operation(state_->cache);
    const Resolved r = ResolvePath(*state_, path);
    RequireFile(r, path);
    struct stat st {};
    if (StatName(*state_, r, st) != 0) FailErrno("cannot read " + path, errno);
    return ToDateTime(st.st_mtime);
}

void HostPlatform::DeleteFile(const std::string& path, const ListedFile* expected) {
    const host::DirectoryCache::Operation operation(state_->cache);
    const ActingDir dir(*state_, path);
    dir.RequireRegular(path);
    RequireExpected(dir.status(), ExpectationFor(path, expected), path);
    // Removing a name needs write permission on the directory, not on the file, so only this check
    // protects a read-only file.
    if (!dir.Writable()) Fail("file is read-only: " + path);
    // unlinkat without AT_REMOVEDIR never removes a directory, also if one took the file's
    // place meanwhile; a link put there is removed itself, never what it points to.
    if (unlinkat(dir.fd(), dir.name().c_str(), 0) != 0) FailErrno("cannot delete " + path, errno);
}

ListedFile HostPlatform::CopyFile(const std::string& source, const std::string& target,
                                  const ListedFile* expected) {
    const host::DirectoryCache::Operation operation(state_->cache);
    State& s = *state_;
    const ActingDir src(s, source);
    if (!src.exists()) Fail("file not found: " + source);
    const ActingDir dst(s, target);
    if (dst.exists() && !S_ISREG(dst.status().st_mode)) Fail("not a file: " + target);
    // The rename would replace a read-only target too, so it is refused before anything is
    // written.
    if (dst.exists() && !dst.Writable()) Fail("file is read-only: " + target);

    struct stat st {};
    const int in = OpenRegularForReading(src, source, st);
    try {
        RequireExpected(st, ExpectationFor(source, expected), source);
        // Only the user may read the copy until it is complete: the source may be private.
        TempFileAt out(dst, 0600);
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
            // With a limit of 10, 8 bytes written and 5 read, 13 exceeds 10: 2 more are written,
            // then the copy fails as on a full disk. A negative limit turns this off.
            const bool injected = s.failCopyAfter >= 0 && written + n > s.failCopyAfter;
            if (injected) chunk = static_cast<std::size_t>(s.failCopyAfter - written);
            WriteAll(out.fd, buffer.data(), chunk, "cannot write " + target);
            written += static_cast<std::int64_t>(chunk);
            if (injected) FailErrno("cannot write " + target, ENOSPC);
        }
        // Called after the last byte but before the source is checked again, so a change the hook
        // makes to the source is noticed.
        if (s.copyWritten) s.copyWritten();
        // Written beside a source that changed meanwhile, the copy is of neither version.
        struct stat after {};
        if (fstat(in, &after) != 0 || !(ListedOfStatus(after) == ListedOfStatus(st))) {
            throw FileChangedError("changed while it was copied: " + source);
        }
        // The copy keeps the source's permissions (read-only stays read-only) and its date.
        fchmod(out.fd, st.st_mode & 0777);
        // Set after the last write, which would move the date again, and before Commit, so the
        // file has its date when it takes the target's name.
        const timespec times[2] = {st.st_atim, st.st_mtim};
        futimens(out.fd, times);
        out.Commit();
    } catch (...) {
        close(in);
        throw;
    }
    close(in);
    // Describes the source as it was when opened, not the new file, whose identity differs.
    return ListedOfStatus(st);
}

// The limit holds for every later copy until it is set again.
void HostPlatform::FailCopyWritesAfter(std::int64_t bytes) { state_->failCopyAfter = bytes; }

void HostPlatform::OnCopyWritten(std::function<void()> hook) {
    state_->copyWritten = std::move(hook);
}

}  // namespace corvane
