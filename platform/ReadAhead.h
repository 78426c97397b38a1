#pragma once

// The read-ahead of a tree walk, and the removal of watches given up during it. Threads and who
// touches what:
//
// | what                               | worker threads                 | main thread (the cache) |
// |------------------------------------|--------------------------------|-------------------------|
// | pending (directories to read)      | pop the earliest, push children| -                       |
// | ready (listings read, with watch)  | push                           | Take pops               |
// | a result's listing and watch       | made, then owned by ready      | owned once taken        |
// | orphans (watches of reads not kept)| push                           | Take swaps out, removes |
// | descriptors of pending parents     | shared by the children's       | -                       |
// |                                    | requests, closed by the last   |                         |
// | the inotify descriptor             | add watches (IN_MASK_CREATE)   | owns it, reads reports  |
//
// Everything shared lives under the pool's one mutex. The reaper's thread removes the watches
// the cache hands it, a batch at a time; the cache owns the inotify descriptor and ends both
// before it closes it.

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/DirectoryReader.h"

namespace corvane::host {

// Reads a tree on worker threads in the order a tree search goes (depth first, in listing order),
// the earliest unread directory first, so that most are read by the time the search asks. Only
// directories whose change time was old enough to tell a later change apart are kept; a kept
// listing is handed out once. On a local file system each directory is watched (a watch of its
// own, made for this read) before its entries are read, so a change after the read is reported
// like one in a listing the cache reads itself. The watches belong to the cache, which removes
// those it does not adopt (handed back with Take and Finish).
class DirectoryReadAhead {
public:
    struct Ahead {
        std::shared_ptr<Listing> listing;  // nullptr: not read (yet)
        int wd = -1;                       // the watch made for this read; -1: none
    };

    DirectoryReadAhead(const std::string& hostRoot, const VirtualMounts& mounts, int inotify)
        : mounts_(mounts), inotify_(inotify) {
        pending_.push(Pending{{}, hostRoot, nullptr});
        const unsigned cores = std::max(2U, std::thread::hardware_concurrency());
        const unsigned threads = std::min(cores - 1, MaxThreads);
        for (unsigned t = 0; t < threads; ++t) threads_.emplace_back([this] { Work(); });
    }

    ~DirectoryReadAhead() { Finish(); }

    // Stops the workers; the watches of what was read and not taken, for the cache to remove.
    // A worker in the middle of a large directory gives it up at its next batch of entries, so
    // a stop waits for no read longer than that.
    std::vector<int> Finish() {
        cancel_.store(true, std::memory_order_relaxed);
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        workers_.notify_all();
        for (std::thread& t : threads_) t.join();
        threads_.clear();
        pending_ = {};  // closes the descriptors still held, while held_ is there
        std::vector<int> left = std::move(orphans_);
        orphans_.clear();
        for (auto& [path, ahead] : ready_) {
            if (ahead.wd >= 0) left.push_back(ahead.wd);
        }
        ready_.clear();
        readyEntries_ = 0;
        return left;
    }

    DirectoryReadAhead(const DirectoryReadAhead&) = delete;
    DirectoryReadAhead& operator=(const DirectoryReadAhead&) = delete;

    // What was read for hostDir, once; no listing when it was not read (yet), and then it is not
    // kept when read later. orphans: watches made for reads that are no longer kept.
    Ahead Take(const std::string& hostDir, std::vector<int>& orphans) {
        std::lock_guard lock(mutex_);
        orphans.swap(orphans_);
        orphans_.clear();
        const auto it = ready_.find(hostDir);
        if (it == ready_.end()) {
            taken_.insert(hostDir);
            // Full, yet without what the walk asks for: the workers went elsewhere, and what they
            // keep would only hold them up.
            if (ready_.size() >= MaxReady || readyEntries_ >= MaxReadyEntries) {
                for (auto& [path, ahead] : ready_) {
                    if (ahead.wd >= 0) orphans.push_back(ahead.wd);
                }
                ready_.clear();
                readyEntries_ = 0;
                if (waiting_ > 0) workers_.notify_all();
            }
            return {};
        }
        Ahead taken = std::move(it->second);
        ready_.erase(it);
        readyEntries_ -= taken.listing->entries.size();
        // Workers held up by a full store go on once half of it is taken, not at every take.
        if (stalled_ && ready_.size() <= MaxReady / 2 && readyEntries_ <= MaxReadyEntries / 2) {
            stalled_ = false;
            workers_.notify_all();
        }
        return taken;
    }

    void WaitUntilIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return busy_ == 0 && (pending_.empty() || Full()); });
    }

private:
    static constexpr unsigned MaxThreads = 4;
    // Enough to stay ahead of a search; bounded, since a search may stop at any point.
    static constexpr std::size_t MaxReady = 2048;
    static constexpr std::size_t MaxReadyEntries = 262'144;
    // Descriptors of directories whose subdirectories are still to be read, so that those are
    // opened from them rather than by their whole path.
    // An eighth of the process's limit, at most 256.
    const long maxHeld_ = static_cast<long>(DescriptorShare(8, 2, 256));

    using Descriptor = std::shared_ptr<const int>;
    struct Pending {
        std::vector<std::uint32_t> order;  // the place of each name on the way in its listing
        std::string path;
        Descriptor parent;  // null: opened by its whole path
    };
    // Later in the search's order: a directory comes after the ones above it, before the ones
    // below its later siblings.
    struct Later {
        bool operator()(const Pending& a, const Pending& b) const { return a.order > b.order; }
    };

    bool Full() const { return ready_.size() >= MaxReady || readyEntries_ >= MaxReadyEntries; }

    void Work() {
        std::unordered_map<dev_t, unsigned long> fsTypes;
        for (;;) {
            Pending next;
            {
                std::unique_lock lock(mutex_);
                ++waiting_;
                workers_.wait(lock, [this] {
                    if (!pending_.empty() && Full()) stalled_ = true;
                    return stop_ || (!pending_.empty() && !Full()) ||
                           (pending_.empty() && busy_ == 0);
                });
                --waiting_;
                if (stop_ || pending_.empty()) {
                    idle_.notify_all();
                    workers_.notify_all();
                    return;
                }
                next = pending_.top();
                pending_.pop();
                ++busy_;
            }
            std::vector<Pending> children;
            Ahead ahead = Read(next, fsTypes, children);
            std::lock_guard lock(mutex_);
            --busy_;
            // A directory is read once: a path asked for before its read needs no mark after it
            // (in a deep chain the marks would otherwise hold every path of the walk).
            const auto taken = taken_.find(next.path);
            if (taken != taken_.end()) {
                taken_.erase(taken);
                if (ahead.wd >= 0) orphans_.push_back(ahead.wd);
            } else if (ahead.listing) {
                readyEntries_ += ahead.listing->entries.size();
                ready_[next.path] = std::move(ahead);
            } else if (ahead.wd >= 0) {
                orphans_.push_back(ahead.wd);
            }
            for (Pending& child : children) pending_.push(std::move(child));
            if (waiting_ > 0) workers_.notify_all();
            if (busy_ == 0) idle_.notify_all();
        }
    }

    // Reads one directory; its subdirectories go to children. The listing is returned only when
    // its change time is old enough to be trusted; the watch made for it in any case.
    Ahead Read(const Pending& p, std::unordered_map<dev_t, unsigned long>& fsTypes,
               std::vector<Pending>& children) {
        constexpr int OpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        const std::int64_t now = RealTimeNs();
        int fd = -1;
        if (p.parent) {
            const auto slash = p.path.rfind('/');
            fd = openat(*p.parent, p.path.c_str() + slash + 1, OpenFlags);
        } else {
            fd = OpenWithoutLinks(p.path, OpenFlags);
        }
        if (fd < 0) return {};
        struct stat st {};
        Ahead ahead;
        auto listing = std::make_shared<Listing>();
        bool ok = fstat(fd, &st) == 0;
        if (ok) {
            auto type = fsTypes.find(st.st_dev);
            if (type == fsTypes.end()) {
                struct statfs fsInfo {};
                ok = fstatfs(fd, &fsInfo) == 0;
                if (ok) type = fsTypes.emplace(st.st_dev, fsInfo.f_type).first;
            }
            ok = ok && KindOfFileSystem(type->second) != FsKind::Virtual;
            // Watched before it is read, through the descriptor read: a new watch only
            // (IN_MASK_CREATE), so that it is this read's own and no other listing's.
            if (ok && inotify_ >= 0 && KindOfFileSystem(type->second) == FsKind::Local) {
                const std::string through = "/proc/self/fd/" + std::to_string(fd);
                ahead.wd = std::max(
                    -1, inotify_add_watch(inotify_, through.c_str(), WatchMask | IN_MASK_CREATE));
            }
            ok = ok && faccessat(fd, ".", X_OK, AT_EACCESS) == 0 &&
                 ReadEntries(fd, p.path, mounts_, listing->entries, &cancel_);
        }
        if (!ok) {
            close(fd);
            return ahead;
        }
        Descriptor self;
        bool held = false;
        std::uint32_t place = 0;
        for (const DirEntry& e : listing->entries) {
            if (e.kind != EntryKind::Directory) continue;
            std::vector<std::uint32_t> order = p.order;
            order.push_back(place++);
            if (!held) {
                held = true;
                if (held_.fetch_add(1) < maxHeld_) {
                    self = Descriptor(new int(fd), [this](const int* d) {
                        close(*d);
                        held_.fetch_sub(1);
                        delete d;
                    });
                } else {
                    held_.fetch_sub(1);
                }
            }
            children.push_back(Pending{std::move(order), JoinHostPath(p.path, e.name), self});
        }
        if (!self) close(fd);
        listing->hostPath = p.path;
        listing->id = DirIdentity::Of(st, now);
        if (!listing->id.trusted || cancel_.load(std::memory_order_relaxed)) return ahead;
        listing->Index();
        ahead.listing = std::move(listing);
        return ahead;
    }

    const VirtualMounts& mounts_;
    const int inotify_;
    std::mutex mutex_;
    std::condition_variable workers_;
    std::condition_variable idle_;
    std::priority_queue<Pending, std::vector<Pending>, Later> pending_;
    std::unordered_map<std::string, Ahead> ready_;
    std::size_t readyEntries_ = 0;
    std::vector<int> orphans_;               // watches of reads not kept
    std::unordered_set<std::string> taken_;  // asked for before it was read
    int busy_ = 0;
    int waiting_ = 0;
    bool stop_ = false;
    std::atomic<bool> cancel_{false};  // stop_, read without the lock by a worker reading
    bool stalled_ = false;             // a worker waits for room in the store
    std::atomic<long> held_{0};
    std::vector<std::thread> threads_;
};

// Removes watches on a thread of its own, a batch at a time: a tree search gives up about as many
// watches as it reads directories, and each removal costs the system about as much as reading a
// small directory.
class WatchReaper {
public:
    explicit WatchReaper(int inotify) : inotify_(inotify), thread_([this] { Work(); }) {}

    ~WatchReaper() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    WatchReaper(const WatchReaper&) = delete;
    WatchReaper& operator=(const WatchReaper&) = delete;

    void Remove(std::vector<int>& batch) {
        {
            std::lock_guard lock(mutex_);
            queue_.insert(queue_.end(), batch.begin(), batch.end());
        }
        batch.clear();
        wake_.notify_one();
    }

private:
    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_) return;  // the descriptor's end removes whatever is left
            std::vector<int> batch;
            batch.swap(queue_);
            lock.unlock();
            for (const int wd : batch) inotify_rm_watch(inotify_, wd);
            lock.lock();
        }
    }

    const int inotify_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<int> queue_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace corvane::host
