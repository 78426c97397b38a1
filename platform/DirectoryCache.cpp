#include "platform/DirectoryCache.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "platform/DosText.h"
#include "platform/Handles.h"
#include "platform/ReadAhead.h"

namespace corvane::host {

namespace {

// Each kept listing may hold a watch: an eighth of what the system lets a user watch, so that
// other programs keep most of it, between 4,096 and 16,384 listings (a tree of 10,000
// directories, searched again, is then read from what is kept; the kernel's default since 5.11
// is about 1 % of memory's worth of watches, before that 8,192).
std::size_t ListingShare() {
    std::ifstream limit("/proc/sys/fs/inotify/max_user_watches");
    std::size_t watches = 0;
    if (!(limit >> watches)) watches = 0;
    return std::clamp<std::size_t>(watches / 8, 4096, 16384);
}
constexpr std::size_t MaxEntries = 1'000'000;
constexpr std::int64_t FsTypeLifeNs = 1'000'000'000;
constexpr int UsesBeforeWatch = 16;

}  // namespace

DirectoryCache::DirectoryCache(VirtualMounts mounts, bool useWatches, std::size_t maxListings)
    : mounts_(std::move(mounts)),
      useWatches_(useWatches),
      maxListings_(maxListings != 0 ? maxListings : ListingShare()) {
    if (useWatches_) inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    UpdateDescriptorShare();
}

// A quarter of what the process may hold: each directory on the way is then confirmed and
// entered through its own descriptor, not by walking its whole path again, and the rest of the
// program (the in-use check, copies, deletions) still finds most of them free. Asked again at
// each tree walk, since the limit may change.
void DirectoryCache::UpdateDescriptorShare() {
    maxOpen_ = DescriptorShare(4, 4, 4096);
    while (open_.size() > maxOpen_) CloseOldestDescriptor();
}

DirectoryCache::~DirectoryCache() {
    readAhead_.reset();
    reaper_.reset();
    if (inotify_ >= 0) close(inotify_);
    nodes_.clear();  // their descriptors
}

// The node whose listing this is (not one read again since); nullptr when it is not kept. The
// node asked for last is remembered: a visit asks for the same listing several times.
DirectoryCache::Node* DirectoryCache::NodeOf(const Listing* listing) {
    if (listing == nullptr) return nullptr;
    if (lastNode_ != nullptr && lastNode_->listing.get() == listing) return lastNode_;
    const auto it = nodes_.find(listing->hostPath);
    if (it == nodes_.end() || it->second.listing.get() != listing) return nullptr;
    lastNode_ = &it->second;
    return lastNode_;
}

int DirectoryCache::DescriptorOf(const Listing* listing) {
    const Node* node = NodeOf(listing);
    return node != nullptr ? node->fd.get() : -1;
}

// Descriptors are kept for the directory just read and those above it that are still open: a
// tree search goes down one path at a time, and these are the directories it comes back to.
void DirectoryCache::KeepDescriptor(std::string_view key, Node& node, Fd fd) {
    while (!open_.empty()) {
        const std::string_view top = open_.back();
        if (IsBelow(top, key)) break;
        const auto it = nodes_.find(top);
        if (it != nodes_.end()) it->second.fd.reset();
        open_.pop_back();
    }
    if (!fd) return;  // taken from the read-ahead, not opened here
    node.fd = std::move(fd);
    open_.push_back(key);
    // Past the share of descriptors the cache may hold, the highest one is given up, not the
    // new one: the deepest directories on the way keep theirs, so a chain deeper than the share
    // is still entered from each directory's parent, one name at a time.
    if (open_.size() > maxOpen_) CloseOldestDescriptor();
}

// The descriptor of the highest directory on the way is given up first.
void DirectoryCache::CloseOldestDescriptor() {
    const auto it = nodes_.find(open_.front());
    if (it != nodes_.end()) it->second.fd.reset();
    open_.pop_front();
}

// Every descriptor the cache keeps, given back when the process has run out of them: the cache
// only saves work with them, and the rest of the program needs them to work at all.
void DirectoryCache::ShedDescriptors() {
    while (!open_.empty()) CloseOldestDescriptor();
}

bool DirectoryCache::StillCurrent(const std::string& hostDir, const Node& node) const {
    struct stat st {};
    return node.id.trusted && stat(hostDir.c_str(), &st) == 0 && node.id.Unchanged(st);
}

bool DirectoryCache::SameAsRead(const Node& node) const {
    struct stat st {};
    return node.id.trusted && fstat(node.fd.get(), &st) == 0 && node.id.Unchanged(st);
}

// The directory's path still leads to the directory its descriptor holds when its parent was
// confirmed within this operation and still names it by the same inode.
bool DirectoryCache::ReachedFromConfirmedParent(const std::string& hostDir,
                                                const Node& node) const {
    return node.fd && NamedByConfirmedParent(hostDir, node.id.dev, node.id.ino);
}

// The directory's name in its parent, confirmed within this operation, leads to this inode.
bool DirectoryCache::NamedByConfirmedParent(const std::string& hostDir, dev_t dev,
                                            ino_t ino) const {
    if (!confirmed_ || dev != confirmedDev_) return false;
    const auto slash = hostDir.rfind('/');
    if (slash == std::string::npos || slash + 1 >= hostDir.size()) return false;
    const std::string_view parent =
        slash == 0 ? std::string_view("/") : std::string_view(hostDir).substr(0, slash);
    if (parent != confirmedPath_) return false;
    const std::string_view name = std::string_view(hostDir).substr(slash + 1);
    bool ambiguous = false;
    const DirEntry* e = confirmed_->Find(AsciiUpper(name), ambiguous);
    return e != nullptr && !ambiguous && e->name == name && e->kind == EntryKind::Directory &&
           e->ino == ino;
}

void DirectoryCache::Confirmed(const Node& node) {
    confirmed_ = node.listing;
    confirmedPath_ = confirmed_->hostPath;
    confirmedDev_ = node.id.dev;
}

bool DirectoryCache::Watch(const std::shared_ptr<const Listing>& listing, WatchFor what) {
    Node* found = NodeOf(listing.get());
    if (found == nullptr || found->stale) return false;
    Node& node = *found;
    if (node.wd >= 0) return true;
    if (inotify_ < 0 || !node.local || !node.id.trusted) return false;
    // The watch is set before the check, so no change after the check goes unreported. A
    // directory with its descriptor at hand (one on the way down, just confirmed) is watched and
    // checked through it, without walking its whole path again.
    const std::string through =
        node.fd ? "/proc/self/fd/" + std::to_string(node.fd.get()) : listing->hostPath;
    // Names only are added to what the directory's watch reports already (the same directory
    // reached by another path may be watched for everything).
    const bool names = what == WatchFor::Names;
    const int wd = inotify_add_watch(inotify_, through.c_str(),
                                     names ? WayWatchMask | IN_MASK_ADD : WatchMask);
    if (wd < 0) return false;
    if (!(node.fd ? SameAsRead(node) : StillCurrent(listing->hostPath, node))) {
        ReleaseWatch(wd);
        return false;
    }
    node.wd = wd;
    node.namesOnly = names;
    if (names) namesOnly_.push_back(*node.place);
    node.listing->watched = true;
    watched_[wd].push_back(*node.place);
    return true;
}

const FileDetailResult* DirectoryCache::FileAheadOf(const Listing* listing, std::uint32_t entry,
                                                    bool version) {
    const Node* node = NodeOf(listing);
    if (node == nullptr || node->wd < 0 || node->namesOnly || node->stale || !refreshed_) {
        return nullptr;
    }
    const auto it =
        std::lower_bound(node->files.begin(), node->files.end(), entry,
                         [](const FileAhead& f, std::uint32_t e) { return f.entry < e; });
    if (it == node->files.end() || it->entry != entry || (version && !it->version)) return nullptr;
    return &it->details;
}

bool DirectoryCache::Confirm(const std::shared_ptr<const Listing>& listing, bool wayWatched) {
    const Node* found = NodeOf(listing.get());
    if (found == nullptr || found->stale) return false;
    const Node& node = *found;
    if (node.wd >= 0 && wayWatched) {
        Confirmed(node);
        return true;
    }
    if (!node.id.trusted) return false;
    // Its own descriptor tells that the directory itself is unchanged; that its path still
    // leads to it only the watches above it tell (a rename there is reported), else the path
    // is asked.
    if (!(wayWatched && node.fd ? SameAsRead(node) : StillCurrent(listing->hostPath, node))) {
        return false;
    }
    Confirmed(node);
    return true;
}

// A tree search reads more directories than are kept, in the same order each time: evicting the
// least recent listing would drop each one just before it is asked for again. The listing used
// last outside the way to the directory just read (a finished sibling) goes instead, so what is
// kept stays for the next search; every fourth eviction still takes the least recent, so a
// search elsewhere replaces it in time.
//
// No directory above the one just read is evicted: the walk's way through it is guarded by its
// watch, and dropping it would send every later directory of the walk back to a resolution from
// the drive's root (a chain deeper than the cache holds would cost its depth squared). Kept above
// the bound then are only the directories on that one way (marked onWay, the one just read
// among them). Empty: none to evict.
std::string_view DirectoryCache::EvictionVictim() {
    constexpr int Looks = 64;
    if (++evictions_ % 4 != 0) {
        int looked = 0;
        for (auto it = std::next(lru_.begin()); it != lru_.end() && looked < Looks;
             ++it, ++looked) {
            // A finished sibling is watched too when the read-ahead read it: only the way and
            // the directories holding descriptors (the way's lower part) stay.
            if (it->node->fd || it->node->onWay) continue;
            return it->path;
        }
    }
    int looked = 0;
    for (auto it = lru_.rbegin(); it != lru_.rend() && looked < Looks; ++it, ++looked) {
        if (!it->node->onWay) return it->path;
    }
    return {};
}

// The kept directories from the top down to the one asked for last: those still above hostDir
// stay, the rest leave the way, and hostDir's own node ends it.
void DirectoryCache::EnterWay(const std::string& hostDir, Node& node) {
    while (!way_.empty() && way_.back() != &node &&
           !IsBelow(way_.back()->listing->hostPath, hostDir)) {
        way_.back()->onWay = false;
        way_.pop_back();
    }
    if (!way_.empty() && way_.back() == &node) return;
    node.onWay = true;
    way_.push_back(&node);
}

std::shared_ptr<const Listing> DirectoryCache::Get(const std::string& hostDir) {
    bool reused = false;
    const auto found = nodes_.find(hostDir);
    if (found != nodes_.end() && found->second.stale) {
        if (std::shared_ptr<Listing> listing = ReadAgain(hostDir, found->second)) return listing;
    }
    if (found != nodes_.end()) {
        Node& node = found->second;
        bool current = node.wd >= 0 && !node.stale;
        if (!current && ++node.uses < UsesBeforeWatch) {
            // Checked by its parent's listing and its own descriptor where it has one, else by
            // its status.
            current = node.fd && ReachedFromConfirmedParent(hostDir, node)
                          ? SameAsRead(node)
                          : StillCurrent(hostDir, node);
        } else if (!current) {
            // A directory on the way to many others (a tree search's upper levels) is worth a
            // watch. The watch is set before the check, so no change after the check goes
            // unreported.
            const int wd = inotify_ >= 0 && node.local && node.id.trusted
                               ? inotify_add_watch(inotify_, hostDir.c_str(), WatchMask)
                               : -1;
            current = StillCurrent(hostDir, node);
            if (current && wd >= 0) {
                node.wd = wd;
                node.listing->watched = true;
                watched_[wd].push_back(found->first);
            } else {
                ReleaseWatch(wd);
            }
        }
        if (current) {
            ++counters_.hits;
            lru_.splice(lru_.begin(), lru_, node.lru);
            Confirmed(node);
            EnterWay(hostDir, node);
            return node.listing;
        }
        // What was kept below it may now lie elsewhere (a directory renamed and another made
        // in its place), also where it is watched itself: it is read again when asked for.
        InvalidateTree(hostDir);
        reused = true;
    }
    Node node;
    std::shared_ptr<Listing> listing = Read(hostDir, node, reused);
    if (!listing) return nullptr;
    ++counters_.reads;
    listing->watched = node.wd >= 0;
    node.listing = listing;
    entryCount_ += listing->entries.size();
    Fd fd = std::move(node.fd);
    const auto placed = nodes_.emplace(hostDir, std::move(node)).first;
    Node& kept = placed->second;
    if (kept.wd >= 0) watched_[kept.wd].push_back(placed->first);
    // The recency list and the ordered index name the directory by the map's own key. A walk
    // asks for a directory below one it asked for just before: its place in the order is most
    // often right after that one's, which spares comparing its long path with a dozen others.
    auto after = ordered_.end();
    constexpr int Looks = 64;
    int looked = 0;
    for (auto w = way_.rbegin(); w != way_.rend() && looked < Looks; ++w, ++looked) {
        if (IsBelow(*(*w)->place, hostDir)) {
            after = std::next((*w)->place);
            break;
        }
    }
    kept.place = ordered_.insert(after, placed->first);
    lru_.push_front(Recent{placed->first, &kept});
    kept.lru = lru_.begin();
    KeepDescriptor(placed->first, kept, std::move(fd));
    Confirmed(kept);
    EnterWay(hostDir, kept);
    while (nodes_.size() > maxListings_ || (entryCount_ > MaxEntries && nodes_.size() > 1)) {
        // A walk larger than what is kept drops most of its listings, and the files read with
        // them, before its details are asked for: its files are no longer read ahead.
        if (readAhead_) readAhead_->StopReadingFiles();
        const std::string_view victim = EvictionVictim();
        if (victim.empty()) break;
        Erase(nodes_.find(victim));
    }
    return listing;
}

// A watched directory whose watch reported a change of its names is read again in place: the
// watch has been there since before the first read, so it stays, and so do the listings kept
// below it. nullptr when it is not the same directory any more (then it is dropped).
std::shared_ptr<Listing> DirectoryCache::ReadAgain(const std::string& hostDir, Node& node) {
    if (node.wd < 0) return nullptr;
    Fd own;
    int fd = node.fd.get();
    if (fd < 0) {
        own.reset(OpenWithoutLinks(hostDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        fd = own.get();
    }
    const std::int64_t now = RealTimeNs();
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !node.id.SameDirectory(st) ||
        lseek(fd, 0, SEEK_SET) != 0) {
        return nullptr;
    }
    auto listing = std::make_shared<Listing>();
    if (!ReadEntries(fd, hostDir, mounts_, listing->entries)) return nullptr;
    listing->Index();
    listing->hostPath = hostDir;
    listing->watched = true;
    listing->id = DirIdentity::Of(st, now);
    node.id = listing->id;
    entryCount_ -= node.listing->entries.size();
    entryCount_ += listing->entries.size();
    node.listing = listing;
    node.stale = false;
    node.files.clear();
    ++counters_.reads;
    lru_.splice(lru_.begin(), lru_, node.lru);
    Confirmed(node);
    return listing;
}

std::shared_ptr<Listing> DirectoryCache::Read(const std::string& hostDir, Node& node, bool watch) {
    DirectoryReadAhead::Ahead ahead;
    if (readAhead_ && readAhead_->Covers(hostDir)) {
        std::vector<WatchHandle> orphans;
        ahead = readAhead_->Take(hostDir, orphans);
        DisposeAheadWatches(orphans);
    }
    // Read ahead under a watch of its own that has reported nothing since (the reports were read
    // within this operation), and named by its parent as confirmed now: the directory as it is,
    // without opening it again. Its watch is adopted.
    if (ahead.listing && ahead.watch && refreshed_ && !AheadSeen(ahead.watch.get()) &&
        NamedByConfirmedParent(hostDir, ahead.listing->id.dev, ahead.listing->id.ino)) {
        node.id = ahead.listing->id;
        node.local = true;
        TakeOn(node, ahead.watch, ahead.files);
        ++counters_.readAhead;
        return std::move(ahead.listing);
    }
    bool usedAhead = false;
    std::shared_ptr<Listing> listing =
        ReadFromDisk(hostDir, node, watch, std::move(ahead.listing), usedAhead);
    // Read ahead under a watch that has reported nothing since, and shown unchanged now through
    // its path (a drive's root, which no parent names): that watch has guarded it since before
    // its entries were read, so it is taken on, and the files read with it stand. Given up, the
    // system could hand the same watch to the main thread's next watch of this directory, and
    // its removal would then drop all that is kept below.
    if (listing && usedAhead && node.wd < 0 && node.local && ahead.watch && refreshed_ &&
        !AheadSeen(ahead.watch.get())) {
        TakeOn(node, ahead.watch, ahead.files);
    }
    // Otherwise the watch made for the read ahead is not taken on (the main thread's own watch
    // of the same directory is the same watch).
    if (const int wd = ahead.watch.release(); wd != node.wd) ReleaseWatch(wd);
    return listing;
}

void DirectoryCache::TakeOn(Node& node, WatchHandle& watch, std::vector<FileAhead>& files) {
    node.wd = watch.release();
    node.files = std::move(files);
    if (!node.files.empty()) ++filesAhead_;
}

std::shared_ptr<Listing> DirectoryCache::ReadFromDisk(const std::string& hostDir, Node& node,
                                                      bool watch, std::shared_ptr<Listing> ahead,
                                                      bool& usedAhead) {
    const std::int64_t now = RealTimeNs();
    // The watch is set before the directory is opened, so every change after the read below is
    // reported; a directory put in its place meanwhile shows as a move or removal of this one.
    if (watch && inotify_ >= 0) node.wd = inotify_add_watch(inotify_, hostDir.c_str(), WatchMask);
    const auto dropWatch = [&] {
        ReleaseWatch(node.wd);
        node.wd = -1;
    };
    // A directory is never entered through a link, also when a link took its place after its
    // parent was listed: O_NOFOLLOW for the last name, no link anywhere on a whole path.
    constexpr int OpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    Fd fd;  // until the node takes it
    // Below a parent confirmed within this call, the name is opened from the parent's
    // descriptor, as find does: the system need not walk the whole path again.
    if (const auto slash = hostDir.rfind('/');
        confirmed_ && slash != std::string::npos && slash > 0 &&
        std::string_view(hostDir).substr(0, slash) == confirmedPath_) {
        const auto parent = nodes_.find(confirmedPath_);
        if (parent != nodes_.end() && parent->second.fd) {
            fd.reset(openat(parent->second.fd.get(), hostDir.c_str() + slash + 1, OpenFlags));
        }
    }
    if (!fd) fd.reset(OpenWithoutLinks(hostDir, OpenFlags));
    if (!fd && (errno == EMFILE || errno == ENFILE) && !open_.empty()) {
        ShedDescriptors();
        fd.reset(OpenWithoutLinks(hostDir, OpenFlags));
    }
    if (!fd) {
        dropWatch();
        return nullptr;
    }
    // Identity and change time: what an unwatched listing is checked against when reused.
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) {
        dropWatch();
        return nullptr;
    }
    node.id = DirIdentity::Of(st, now);
    // Read ahead while the directory had the identity and change time it has now: the same
    // entries, and the same permissions (a change of mode, owner or access list changes the
    // change time), which the read-ahead found to let it be entered.
    if (ahead && !(node.id.trusted && ahead->id.Unchanged(node.id))) {
        ahead.reset();
    }
    // A directory whose names may be read but that may not be entered (r--) gives names that
    // lead nowhere: it counts as one that cannot be read.
    if (!ahead && faccessat(fd.get(), ".", X_OK, AT_EACCESS) != 0) {
        dropWatch();
        return nullptr;
    }
    // One file system per device number: its type is asked once a second, not for every
    // directory (a device number freed by an unmount may come back with another mount).
    FsType& fsType = fsTypes_[st.st_dev];
    if (fsType.askedNs == 0 || now - fsType.askedNs > FsTypeLifeNs) {
        struct statfs fsInfo {};
        if (fstatfs(fd.get(), &fsInfo) != 0) {
            dropWatch();
            return nullptr;
        }
        fsType.type = static_cast<unsigned long>(fsInfo.f_type);
        fsType.askedNs = now;
    }
    auto listing = std::make_shared<Listing>();
    listing->hostPath = hostDir;
    listing->id = node.id;
    const unsigned long type = fsType.type;
    node.local = KindOfFileSystem(type) == FsKind::Local;
    if (!node.local) dropWatch();
    if (KindOfFileSystem(type) == FsKind::Virtual) return listing;

    if (ahead) {
        listing->entries = std::move(ahead->entries);
        listing->byUpper = std::move(ahead->byUpper);
        usedAhead = true;
        ++counters_.readAhead;
        node.fd = std::move(fd);
        return listing;
    }
    if (!ReadEntries(fd.get(), hostDir, mounts_, listing->entries)) {
        dropWatch();
        return nullptr;
    }
    node.fd = std::move(fd);
    listing->Index();
    return listing;
}

}  // namespace corvane::host
