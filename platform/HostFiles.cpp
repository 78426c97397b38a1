// Whole files: length, date, deletion, copying, identity, and the writing helpers (a new file
// beside the target renamed over it once complete) the text files share.

#include "platform/HostPlatform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <vector>

#include "platform/HostState.h"

namespace corvane::hostplatform {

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

TempFile::TempFile(const std::string& dir, const std::string& targetName) {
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

TempFile::~TempFile() { Discard(); }

void TempFile::Discard() {
    if (fd >= 0) close(fd);
    fd = -1;
    if (!path.empty()) unlink(path.c_str());
    path.clear();
}

void TempFile::Commit(const std::string& target, const std::string& dir) {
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

void RequireFile(const Resolved& r, const std::string& path) {
    if (!r.exists) Fail("file not found: " + path);
    if (r.kind != EntryKind::File) Fail("not a file: " + path);
}

bool Writable(const std::string& hostPath) {
    return faccessat(AT_FDCWD, hostPath.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace corvane::hostplatform

namespace corvane {

using namespace hostplatform;

bool HostPlatform::SameEntry(const std::string& a, const std::string& b) {
    const Resolved ra = ResolvePath(*state_, a);
    const Resolved rb = ResolvePath(*state_, b);
    if (!ra.exists || !rb.exists) return false;
    struct stat sa {
    }, sb{};
    if (stat(ra.host.c_str(), &sa) != 0 || stat(rb.host.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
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

}  // namespace corvane
