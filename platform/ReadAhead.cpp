#include "platform/ReadAhead.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>

namespace corvane::host {

DirectoryReadAhead::DirectoryReadAhead(const std::string& hostRoot, const VirtualMounts& mounts,
                                       int inotify, TreeWalkFiles files)
    : root_(hostRoot),
      mounts_(mounts),
      inotify_(inotify),
      files_(std::move(files)),
      maxHeld_(static_cast<long>(DescriptorShare(8, 2, 256))) {
    pending_.push_back(Pending{{}, hostRoot, nullptr});
    const unsigned cores = std::max(2U, UsableProcessors());
    // As many as there are processors, the main thread's own among them: it waits for the
    // workers often enough that one fewer leaves a processor idle (two processors: two workers).
    const unsigned threads = std::min(cores, MaxThreads);
    for (unsigned t = 0; t < threads; ++t) threads_.emplace_back([this] { Work(); });
}

std::vector<WatchHandle> DirectoryReadAhead::Finish() {
    cancel_.store(true, std::memory_order_relaxed);
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    workers_.notify_all();
    readDone_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    pending_.clear();  // closes the descriptors still held, while held_ is there
    std::vector<WatchHandle> left = std::move(orphans_);
    orphans_.clear();
    DropKept(left);
    return left;
}

// Every result not taken, on either side, its watch moved to into. Under the lock.
void DirectoryReadAhead::DropKept(std::vector<WatchHandle>& into) {
    for (auto* results : {&ready_, &local_}) {
        for (auto& [path, ahead] : *results) {
            if (ahead.watch) into.push_back(std::move(ahead.watch));
        }
        results->clear();
    }
    kept_ = 0;
    keptEntries_ = 0;
    returned_ = 0;
    returnedEntries_ = 0;
}

// Counts what the main thread took from its side as no longer kept, and hands it the watches of
// the reads not kept (added to orphans). Under the lock.
void DirectoryReadAhead::Return(std::vector<WatchHandle>& orphans) {
    for (WatchHandle& w : orphans_) orphans.push_back(std::move(w));
    orphans_.clear();
    kept_ -= returned_;
    keptEntries_ -= returnedEntries_;
    returned_ = 0;
    returnedEntries_ = 0;
    for (Results::node_type& node : takenNodes_) spareNodes_.push_back(std::move(node));
    takenNodes_.clear();
    // Workers held up by a full store go on once half of it is taken, not at every take.
    if (stalled_ && kept_ <= MaxReady / 2 && keptEntries_ <= MaxReadyEntries / 2) {
        stalled_ = false;
        workers_.notify_all();
    }
}

DirectoryReadAhead::Ahead DirectoryReadAhead::Take(const std::string& hostDir,
                                                   std::vector<WatchHandle>& orphans) {
    // Most directories a walk asks for were handed over with an earlier one: no lock for them,
    // until enough were taken to tell the workers there is room again.
    if (const auto it = local_.find(hostDir); it != local_.end()) {
        Results::node_type node = local_.extract(it);
        Ahead taken = std::move(node.mapped());
        takenNodes_.push_back(std::move(node));
        ++returned_;
        returnedEntries_ += taken.listing->entries.size();
        if (returned_ >= ReturnBatch) {
            std::lock_guard lock(mutex_);
            Return(orphans);
        }
        return taken;
    }
    std::unique_lock lock(mutex_);
    auto it = ready_.find(hostDir);
    // Being read now (a large directory, or the next of a chain): the worker's read is waited
    // for rather than made again.
    bool read = false;
    if (it == ready_.end() && reading_.count(hostDir) != 0) {
        ++mainWaiting_;
        readDone_.wait(lock, [&] { return stop_ || reading_.count(hostDir) == 0; });
        --mainWaiting_;
        it = ready_.find(hostDir);
        read = true;
    }
    Return(orphans);
    // Read, but not to be kept: the cache reads it itself.
    if (it == ready_.end() && read) return {};
    if (it == ready_.end()) {
        taken_.insert(hostDir);
        // Full, yet without what the walk asks for: the workers went elsewhere, and what they
        // keep would only hold them up.
        if (Full()) {
            DropKept(orphans);
            if (waiting_ > 0) workers_.notify_all();
        }
        return {};
    }
    Results::node_type node = ready_.extract(it);
    Ahead taken = std::move(node.mapped());
    takenNodes_.push_back(std::move(node));
    --kept_;
    keptEntries_ -= taken.listing->entries.size();
    // What else is ready goes to the main thread's side at once (the nodes move, nothing is
    // copied): the walk asks for it next.
    local_.merge(ready_);
    Return(orphans);
    return taken;
}

void DirectoryReadAhead::WaitUntilIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return busy_ == 0 && (pending_.empty() || Full()); });
}

// The listings read are kept, so the heap of a worker's thread only grows while it reads; the
// C library grows such a heap by the page, one mprotect each (some 7,000 for a tree of 200,000
// files). Blocks taken and given back at once grow it in a few steps; their pages are not
// touched, so the memory is not used until listings fill it.
void DirectoryReadAhead::GrowHeap() {
    constexpr std::size_t Block = 64 * 1024;  // below the size the library maps apart
    constexpr std::size_t Blocks = 256;
    std::vector<void*> blocks(Blocks, nullptr);
    for (void*& b : blocks) b = ::operator new(Block, std::nothrow);
    for (void* b : blocks) ::operator delete(b);
}

void DirectoryReadAhead::Work() {
    // A working directory of its own: a directory is then watched by the name "." once
    // entered, which the system finds at once, rather than by its descriptor's name under
    // /proc, which costs it a walk through that file system at every directory.
    const bool ownDirectory = unshare(CLONE_FS) == 0;
    GrowHeap();
    std::unordered_map<dev_t, unsigned long> fsTypes;
    // One hold of the lock a directory: its results go in and the next request comes out
    // together, so workers meet at the lock half as often.
    std::unique_lock lock(mutex_);
    for (;;) {
        ++waiting_;
        workers_.wait(lock, [this] {
            if (!pending_.empty() && Full()) stalled_ = true;
            return stop_ || (!pending_.empty() && !Full()) || (pending_.empty() && busy_ == 0);
        });
        --waiting_;
        if (stop_ || pending_.empty()) {
            idle_.notify_all();
            workers_.notify_all();
            return;
        }
        // The earliest in the walk's order, moved out of the heap (nothing copied).
        std::pop_heap(pending_.begin(), pending_.end(), Later{});
        Pending next = std::move(pending_.back());
        pending_.pop_back();
        ++busy_;
        reading_.insert(next.path);
        lock.unlock();
        std::vector<Pending> children;
        Ahead ahead = Read(next, fsTypes, children, ownDirectory);
        next.parent.reset();  // the last request of its parent closes it here, not under the lock
        lock.lock();
        --busy_;
        reading_.erase(next.path);
        if (mainWaiting_ > 0) readDone_.notify_all();
        // A directory is read once: a path asked for before its read needs no mark after it
        // (in a deep chain the marks would otherwise hold every path of the walk).
        const auto taken = taken_.find(next.path);
        if (taken != taken_.end()) {
            taken_.erase(taken);
            if (ahead.watch) orphans_.push_back(std::move(ahead.watch));
        } else if (ahead.listing) {
            ++kept_;
            keptEntries_ += ahead.listing->entries.size();
            Store(next.path, ahead);
        } else if (ahead.watch) {
            orphans_.push_back(std::move(ahead.watch));
        }
        for (Pending& child : children) {
            pending_.push_back(std::move(child));
            std::push_heap(pending_.begin(), pending_.end(), Later{});
        }
        // As many waiting workers as there is new work for, not all of them at every read. Also
        // the last read of all wakes them: they end then.
        if (waiting_ > 0) {
            if (children.size() >= static_cast<std::size_t>(waiting_) ||
                (pending_.empty() && busy_ == 0)) {
                workers_.notify_all();
            } else {
                for (std::size_t n = 0; n < children.size(); ++n) workers_.notify_one();
            }
        }
        if (busy_ == 0) idle_.notify_all();
    }
}

void DirectoryReadAhead::Store(std::string& path, Ahead& ahead) {
    if (spareNodes_.empty()) {
        ready_.insert_or_assign(std::move(path), std::move(ahead));
        return;
    }
    Results::node_type node = std::move(spareNodes_.back());
    spareNodes_.pop_back();
    // The spare node's path goes with the request, freed by this worker.
    node.key().swap(path);
    node.mapped() = std::move(ahead);
    auto placed = ready_.insert(std::move(node));
    if (!placed.inserted) {
        placed.position->second = std::move(placed.node.mapped());
        spareNodes_.push_back(std::move(placed.node));
    }
}

// Each wanted file of the listing, from the directory's descriptor while the watch set before its
// entries were read guards it; one that cannot be read now is left to the details step.
void DirectoryReadAhead::ReadFiles(Ahead& ahead, int dirFd) const {
    const std::vector<DirEntry>& entries = ahead.listing->entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const DirEntry& e = entries[i];
        if (e.kind != EntryKind::File || !Wanted(files_, e.name)) continue;
        FileAhead file;
        file.entry = static_cast<std::uint32_t>(i);
        file.version = files_.versioned && files_.versioned(e.upper);
        if (!ReadFileStatus(dirFd, e.name.c_str(), file.version, file.details, true)) return;
        if (file.details.ok) ahead.files.push_back(std::move(file));
        if (cancel_.load(std::memory_order_relaxed)) return;
    }
}

DirectoryReadAhead::Ahead DirectoryReadAhead::Read(
    const Pending& p, std::unordered_map<dev_t, unsigned long>& fsTypes,
    std::vector<Pending>& children, bool ownDirectory) {
    constexpr int OpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    const std::int64_t now = RealTimeNs();
    Fd fd;
    if (p.parent) {
        const auto slash = p.path.rfind('/');
        fd.reset(openat(p.parent->get(), p.path.c_str() + slash + 1, OpenFlags));
    } else {
        fd.reset(OpenWithoutLinks(p.path, OpenFlags));
    }
    if (!fd) return {};
    struct stat st {};
    Ahead ahead;
    auto listing = std::make_shared<Listing>();
    bool ok = fstat(fd.get(), &st) == 0;
    if (ok) {
        auto type = fsTypes.find(st.st_dev);
        if (type == fsTypes.end()) {
            struct statfs fsInfo {};
            ok = fstatfs(fd.get(), &fsInfo) == 0;
            if (ok) type = fsTypes.emplace(st.st_dev, fsInfo.f_type).first;
        }
        ok = ok && KindOfFileSystem(type->second) != FsKind::Virtual;
        // Watched before it is read, through the descriptor read: a new watch only
        // (IN_MASK_CREATE), so that it is this read's own and no other listing's.
        if (ok && inotify_ >= 0 && KindOfFileSystem(type->second) == FsKind::Local) {
            constexpr std::uint32_t Mask = WatchMask | IN_MASK_CREATE;
            const int wd =
                ownDirectory && fchdir(fd.get()) == 0
                    ? inotify_add_watch(inotify_, ".", Mask)
                    : inotify_add_watch(
                          inotify_, ("/proc/self/fd/" + std::to_string(fd.get())).c_str(), Mask);
            if (wd >= 0) ahead.watch = WatchHandle(inotify_, wd);
        }
        ok = ok && faccessat(fd.get(), ".", X_OK, AT_EACCESS) == 0 &&
             ReadEntries(fd.get(), p.path, mounts_, listing->entries, &cancel_);
    }
    if (!ok) return ahead;
    // The subdirectories are opened from this one's descriptor while the share allows.
    Descriptor self;
    const int dirFd = fd.get();  // open until the end, as fd or as self
    const bool parent =
        std::any_of(listing->entries.begin(), listing->entries.end(),
                    [](const DirEntry& e) { return e.kind == EntryKind::Directory; });
    if (parent && held_.fetch_add(1) < maxHeld_) {
        self = Descriptor(new Fd(std::move(fd)), [this](const Fd* d) {
            delete d;
            held_.fetch_sub(1);
        });
    } else if (parent) {
        held_.fetch_sub(1);
    }
    std::uint32_t place = 0;
    for (const DirEntry& e : listing->entries) {
        if (e.kind != EntryKind::Directory) continue;
        std::vector<std::uint32_t> order = p.order;
        order.push_back(place++);
        children.push_back(Pending{std::move(order), JoinHostPath(p.path, e.name), self});
    }
    listing->hostPath = p.path;
    listing->id = DirIdentity::Of(st, now);
    if (!listing->id.trusted || cancel_.load(std::memory_order_relaxed)) return ahead;
    listing->Index();
    ahead.listing = std::move(listing);
    // Files are read only where the watch will tell of a change to them after this.
    if (ahead.watch && !files_.templates.empty() && readFiles_.load(std::memory_order_relaxed)) {
        ReadFiles(ahead, dirFd);
    }
    return ahead;
}

WatchReaper::WatchReaper() : thread_([this] { Work(); }) {}

// What is still queued is removed by its handles here.
WatchReaper::~WatchReaper() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void WatchReaper::Remove(std::vector<WatchHandle>& batch) {
    {
        std::lock_guard lock(mutex_);
        for (WatchHandle& w : batch) queue_.push_back(std::move(w));
    }
    batch.clear();
    wake_.notify_one();
}

void WatchReaper::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        std::vector<WatchHandle> batch;
        batch.swap(queue_);
        lock.unlock();
        batch.clear();  // each handle removes its watch
        lock.lock();
    }
}

}  // namespace corvane::host
