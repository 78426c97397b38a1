#pragma once

// The read-ahead of a tree walk, and the removal of watches given up during it. Threads and who
// touches what:
//
// | what                               | worker threads                 | main thread (the cache) |
// |------------------------------------|--------------------------------|-------------------------|
// | pending (directories to read)      | pop the earliest, push children| -                       |
// | ready (listings read, with watch)  | push                           | Take moves all to local |
// | local (handed over, not yet asked) | -                              | Take pops, no lock      |
// | a result's listing, watch, files   | made, then owned by ready      | owned once taken        |
// | orphans (watches of reads not kept)| push                           | Take swaps out, removes |
// | reading (directories being read)   | add, remove when read          | Take waits for its own  |
// | descriptors of pending parents     | shared by the children's       | -                       |
// |                                    | requests, closed by the last   |                         |
// | the inotify descriptor             | add watches (IN_MASK_CREATE)   | owns it, reads reports  |
// | the working directory              | each its own, the one it       | the process's, untouched|
// |                                    | watches (entered to watch ".") |                         |
//
// Everything shared lives under the pool's one mutex. A result's watch is a WatchHandle: it is
// removed unless the cache takes it over (WatchHandle::release) or hands it to the reaper. The
// reaper's thread removes the watches the cache hands it, a batch at a time; the cache owns the
// inotify descriptor and ends both before it closes it.

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/DirectoryReader.h"
#include "platform/FileStatus.h"
#include "platform/Handles.h"

namespace corvane::host {

// Reads a tree on worker threads in the order a tree search goes (depth first, in listing order),
// the earliest unread directory first, so that most are read by the time the search asks. Only
// directories whose change time was old enough to tell a later change apart are kept; a kept
// listing is handed out once. On a local file system each directory is watched (a watch of its
// own, made for this read) before its entries are read, so a change after the read is reported
// like one in a listing the cache reads itself; the files the walk wants are then read through
// the directory's descriptor under that watch. The watches go to the cache with the results
// (Take, Finish); it adopts them or gives them up.
class DirectoryReadAhead {
public:
    struct Ahead {
        std::shared_ptr<Listing> listing;  // nullptr: not read (yet)
        WatchHandle watch;                 // the watch made for this read; empty: none
        // The details of the files wanted, read under that watch after the entries, in the
        // order of the entries (a file that could not be read is left out).
        std::vector<FileAhead> files;
    };

    DirectoryReadAhead(const std::string& hostRoot, const VirtualMounts& mounts, int inotify,
                       TreeWalkFiles files = {});
    ~DirectoryReadAhead() { Finish(); }
    DirectoryReadAhead(const DirectoryReadAhead&) = delete;
    DirectoryReadAhead& operator=(const DirectoryReadAhead&) = delete;

    // Stops the workers; the watches of what was read and not taken, for the cache to dispose of.
    // A worker in the middle of a large directory gives it up at its next batch of entries, so
    // a stop waits for no read longer than that.
    std::vector<WatchHandle> Finish();
    // What was read for hostDir, once; no listing when it was not read (yet), and then it is not
    // kept when read later. orphans: watches made for reads that are no longer kept.
    Ahead Take(const std::string& hostDir, std::vector<WatchHandle>& orphans);
    void WaitUntilIdle();
    // dir is the walk's root or lies below it: the only directories it may have read.
    bool Covers(std::string_view dir) const { return dir == root_ || IsBelow(root_, dir); }
    // No more files are read with their directories from now on (any thread).
    void StopReadingFiles() { readFiles_.store(false, std::memory_order_relaxed); }

private:
    static constexpr unsigned MaxThreads = 4;
    // Enough to stay ahead of a search; bounded, since a search may stop at any point.
    static constexpr std::size_t MaxReady = 2048;
    static constexpr std::size_t MaxReadyEntries = 262'144;

    using Descriptor = std::shared_ptr<const Fd>;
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

    // Main thread takes handed back to the workers' count at once.
    static constexpr std::size_t ReturnBatch = 64;

    bool Full() const { return kept_ >= MaxReady || keptEntries_ >= MaxReadyEntries; }
    void DropKept(std::vector<WatchHandle>& into);
    void Return(std::vector<WatchHandle>& orphans);
    void Work();
    static void GrowHeap();
    // Reads one directory, and the wanted files in it; its subdirectories go to children. The
    // listing is returned only when its change time is old enough to be trusted; the watch made
    // for it in any case.
    // ownDirectory: the thread has a working directory of its own, which it may change.
    Ahead Read(const Pending& p, std::unordered_map<dev_t, unsigned long>& fsTypes,
               std::vector<Pending>& children, bool ownDirectory);
    // The wanted files of a listing just read, through its directory's descriptor.
    void ReadFiles(Ahead& ahead, int dirFd) const;

    const std::string root_;
    const VirtualMounts& mounts_;
    const int inotify_;
    const TreeWalkFiles files_;
    // Descriptors of directories whose subdirectories are still to be read, so that those are
    // opened from them rather than by their whole path: an eighth of the process's limit, at
    // most 256.
    const long maxHeld_;
    std::mutex mutex_;
    std::condition_variable workers_;
    std::condition_variable idle_;
    std::vector<Pending> pending_;  // a heap, the earliest in the walk's order on top
    using Results = std::unordered_map<std::string, Ahead>;
    Results ready_;
    // Results handed to the main thread at its last take, touched by it alone (and by Finish,
    // after the workers ended).
    Results local_;
    // The map nodes of results taken, emptied, go back to the workers for the next results: a
    // node freed on the main thread would wait for the lock of the worker's heap, which that
    // worker takes at nearly every allocation. taken: the main thread's, since its last Return;
    // spare: the workers', under the lock.
    std::vector<Results::node_type> takenNodes_;
    std::vector<Results::node_type> spareNodes_;
    // The result of a read, in a spare node where there is one.
    void Store(std::string& path, Ahead& ahead);
    std::size_t kept_ = 0;         // results in ready_ and local_, as last counted
    std::size_t keptEntries_ = 0;  // their entries
    // Taken from local_ since the last count (main thread only).
    std::size_t returned_ = 0;
    std::size_t returnedEntries_ = 0;
    std::vector<WatchHandle> orphans_;       // watches of reads not kept
    std::unordered_set<std::string> taken_;  // asked for before it was read
    // Being read by a worker now (the path is the worker's own while it reads).
    std::unordered_set<std::string_view> reading_;
    std::condition_variable readDone_;  // a read ended, for a main thread waiting for it
    int mainWaiting_ = 0;
    int busy_ = 0;
    int waiting_ = 0;
    bool stop_ = false;
    std::atomic<bool> cancel_{false};    // stop_, read without the lock by a worker reading
    std::atomic<bool> readFiles_{true};  // the wanted files are read with each directory
    bool stalled_ = false;               // a worker waits for room in the store
    std::atomic<long> held_{0};
    std::vector<std::thread> threads_;
};

// Removes watches on a thread of its own, a batch at a time: a tree search gives up about as many
// watches as it reads directories, and each removal costs the system about as much as reading a
// small directory.
class WatchReaper {
public:
    WatchReaper();
    ~WatchReaper();
    WatchReaper(const WatchReaper&) = delete;
    WatchReaper& operator=(const WatchReaper&) = delete;

    // Takes the batch's watches (removed on the reaper's thread); batch is left empty.
    void Remove(std::vector<WatchHandle>& batch);

private:
    void Work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<WatchHandle> queue_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace corvane::host
