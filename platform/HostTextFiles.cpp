// Text files by handle: opening, reading and writing lines, and replacing a whole file.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/HostPlatform.h"
#include "platform/HostState.h"

namespace corvane {

using namespace hostplatform;

namespace {

// The text files read here are the program's own (the settings: a few dozen short lines). A file
// that goes on far beyond that (a huge or sparse file put in its place) is read up to this bound
// and ends there, so a start never waits on it.
constexpr std::uint64_t MaxTextBytes = 16 << 20;

// Fills the read buffer; false at the end of the file (or at the bound).
bool Fill(TextFile& f) {
    if (f.eof) return false;
    if (f.read >= MaxTextBytes) {
        f.eof = true;
        return false;
    }
    char chunk[65536];
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, MaxTextBytes - f.read));
    ssize_t n;
    do {
        n = read(f.fd, chunk, want);
    } while (n < 0 && errno == EINTR);
    if (n < 0) FailErrno("cannot read a text file", errno);
    if (n == 0) {
        f.eof = true;
        return false;
    }
    f.read += static_cast<std::uint64_t>(n);
    // What was handed out is dropped once it is most of the buffer: each byte moves at most
    // a few times, however long the line.
    if (f.pos > f.buffer.size() / 2) {
        f.buffer.erase(0, f.pos);
        f.scanned -= f.pos;
        f.pos = 0;
    }
    f.buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
}

}  // namespace

int HostPlatform::OpenTextFile(const std::string& path, TextMode mode) {
    const host::DirectoryCache::Operation operation(state_->cache);
    State& s = *state_;
    const ActingDir dir(s, path);
    TextFile f;
    f.mode = mode;
    if (mode == TextMode::Read) {
        if (!dir.exists()) Fail("file not found: " + path);
        struct stat st {};
        f.fd = OpenRegularForReading(dir, path, st);
    } else {
        if (dir.exists() && !S_ISREG(dir.status().st_mode)) Fail("not a file: " + path);
        // O_NOFOLLOW: a link put in the file's place is not written through.
        const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW |
                          (mode == TextMode::Append ? O_APPEND : 0);
        f.fd = openat(dir.fd(), dir.name().c_str(), flags, 0666);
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
        // Only what was not looked at before is searched: a long line costs its length once.
        const auto nl = f.buffer.find('\n', std::max(f.pos, f.scanned));
        if (nl != std::string::npos) {
            std::string line = f.buffer.substr(f.pos, nl - f.pos);
            f.pos = nl + 1;
            f.scanned = f.pos;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        f.scanned = f.buffer.size();
        if (!Fill(f)) break;
    }
    if (f.pos >= f.buffer.size()) Fail("input past end of file");
    std::string line = f.buffer.substr(f.pos);  // a last line without its line end
    f.pos = f.buffer.size();
    f.scanned = f.pos;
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
    f.scanned = 0;
    f.read = 0;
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
    const host::DirectoryCache::Operation operation(state_->cache);
    const ActingDir dir(*state_, path);
    if (dir.exists() && !S_ISREG(dir.status().st_mode)) Fail("not a file: " + path);
    if (dir.exists() && !dir.Writable()) Fail("file is read-only: " + path);
    std::string content;
    for (const std::string& line : lines) content += line + "\r\n";
    TempFileAt out(dir);
    WriteAll(out.fd, content.data(), content.size(), "cannot write " + path);
    if (dir.exists()) fchmod(out.fd, dir.status().st_mode & 0777);
    out.Commit();
}

}  // namespace corvane
