#pragma once

// Owners of the kernel handles the platform keeps: a descriptor or an inotify watch is closed or
// removed by the one owner that holds it, never by hand. Move-only; an empty owner holds -1.

#include <sys/inotify.h>
#include <unistd.h>

#include <utility>

namespace corvane::host {

// An open file descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// A watch of an inotify instance (which the owner does not own and must outlive it).
class WatchHandle {
public:
    WatchHandle() = default;
    WatchHandle(int inotify, int wd) : inotify_(inotify), wd_(wd) {}
    ~WatchHandle() { reset(); }
    WatchHandle(WatchHandle&& other) noexcept
        : inotify_(other.inotify_), wd_(std::exchange(other.wd_, -1)) {}
    WatchHandle& operator=(WatchHandle&& other) noexcept {
        if (this != &other) {
            reset();
            inotify_ = other.inotify_;
            wd_ = std::exchange(other.wd_, -1);
        }
        return *this;
    }
    WatchHandle(const WatchHandle&) = delete;
    WatchHandle& operator=(const WatchHandle&) = delete;

    int get() const { return wd_; }
    explicit operator bool() const { return wd_ >= 0; }
    // Gives the watch up without removing it (the cache then answers for it).
    int release() { return std::exchange(wd_, -1); }
    void reset() {
        if (wd_ >= 0 && inotify_ >= 0) inotify_rm_watch(inotify_, wd_);
        wd_ = -1;
    }

private:
    int inotify_ = -1;
    int wd_ = -1;
};

}  // namespace corvane::host
