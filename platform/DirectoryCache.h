#pragma once

// Directory listings of the host, read once and kept while they are known to be current. Used by
// the main thread only (the read-ahead's workers hand it results through their own queues).
//
// THE FRESHNESS RULE. A kept listing answers for its directory only when one of these holds, the
// change reports having been read within the current operation (Refresh):
//   1. Watched: its inotify watch was set before its entries were read and has reported nothing
//      since (a report naming an entry marks it stale: it is read again, under the same watch).
//      Where a path leads through it holds while no watched directory on that way reported a
//      change of a directory's name (WayChangedSince); a watch given up counts as such a change.
//      A directory watched only as a step of the way down to a walk's start reports changes of
//      names only (WatchFor::Names): Refresh also asks it for the identity it was read with
//      (2), which a change of its permissions moves, and drops all below it when it shows
//      another.
//   2. Unchanged: its directory, asked now, shows the identity it was read with (DirIdentity:
//      device, inode and a change time old enough to tell a later change apart), by its open
//      descriptor when its parent's listing, confirmed in this operation, still names that
//      inode, else by its path.
//   3. Read ahead: read on a worker under a watch of its own (set before the read) that has
//      reported nothing, and named by its parent as confirmed now; else opened and shown
//      unchanged since the worker read it (2).
//   4. Files read ahead: the details of a file read by the worker after the entries, under the
//      same watch, answer while rule 1 holds for the listing and the watch has reported no
//      write to any of its files since (watches report writes as well as changes of names).
// Anything else is read again. A listing whose change time was too recent is never trusted.
// Within a tree walk, a step of the walk (Operation::Kind::WalkStep) may answer from reports
// read within the walk up to a set age before it (SetWalkReportsAge): what changed since then
// changed while the walk ran, which a walk may or may not see anyway. No other operation does.
//
// WHO OWNS WHAT
// | resource                          | owner                          | released by              |
// |-----------------------------------|--------------------------------|--------------------------|
// | kept listings (nodes_, lru_,      | the cache, main thread         | Erase (eviction, change  |
// | ordered_)                         |                                | reports, Clear)          |
// | a kept directory's descriptor     | its Node (fd), listed in open_,| KeepDescriptor, at most  |
// |                                   | the deepest on the way         | a quarter of the limit   |
// | a kept directory's watch          | watched_ (wd -> directories)   | RemoveWatch (the reaper  |
// |                                   |                                | during a walk)           |
// | the inotify descriptor            | the cache                      | ResetWatches, ~cache,    |
// |                                   |                                | after the threads end    |
// | a read-ahead result (listing and  | the pool's ready queue, until  | Take (adopted or handed  |
// | its watch)                        | Take hands it to the cache     | back), Finish            |
// | the pool's pending requests and   | the pool (workers)             | the last request naming  |
// | their parents' descriptors        |                                | a parent closes it       |
// | watches given up during a walk    | the reaper's queue             | the reaper's thread      |
// | a remembered directory's listing  | HostState::memo (shared)       | the next Remember        |
//
// Every platform entry point starts an operation (Operation below): the change reports are read
// at most once in it, before the first kept listing answers.

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/DirectoryReader.h"
#include "platform/FileStatus.h"
#include "platform/Handles.h"

namespace corvane::host {

class DirectoryReadAhead;
class WatchReaper;

class DirectoryCache {
public:
    // useWatches false: every listing is validated by identity and change time (as on file
    // systems where the kernel may not report changes).
    // maxListings: the listings kept (more only on the way to the one read last); 0: a share of
    // the watches the system allows.
    explicit DirectoryCache(VirtualMounts mounts, bool useWatches = true,
                            std::size_t maxListings = 0);
    ~DirectoryCache();
    DirectoryCache(const DirectoryCache&) = delete;
    DirectoryCache& operator=(const DirectoryCache&) = delete;

    // One platform operation, constructed by each entry point: what was confirmed before it
    // does not count in it, and the change reports are read at most once within it (by the
    // first Refresh). Operations nest: an inner one is part of the outer.
    class Operation {
    public:
        // WalkStep: a listing call of the tree walk under way (see the freshness rule).
        enum class Kind : std::uint8_t { Any, WalkStep };
        explicit Operation(DirectoryCache& cache, Kind kind = Kind::Any) : cache_(cache) {
            if (cache_.operations_++ == 0) cache_.StartOperation(kind);
        }
        ~Operation() { --cache_.operations_; }
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

    private:
        DirectoryCache& cache_;
    };

    // How old the reports may be that a walk step answers from (0: every step reads them).
    void SetWalkReportsAge(std::int64_t ns) { walkReportsAgeNs_ = ns; }
    // Drops what the kernel reported changed since the last call. Within an operation, only
    // the first call reads the reports.
    void Refresh();
    // Starts an operation that uses no watched listing, so it need not ask for reports (within
    // an Operation, that one started it already).
    void BeginUnwatchedCall();
    // The listing of a host directory, read now or kept; nullptr when it is missing or unreadable.
    std::shared_ptr<const Listing> Get(const std::string& hostDir);
    void Clear();
    // Whether kernel change reports are used from now on; what is kept is dropped.
    void UseWatches(bool use);
    // An open descriptor of the directory, while its listing is kept and it is the directory
    // last read or one above it; else -1.
    int DescriptorOf(const Listing* listing);
    // True when listing is still the kept listing of its directory and nothing changed in the
    // directory since (after Refresh). wayWatched: every directory above it is watched, so a
    // rename there would have been reported; then its own watch or descriptor tells. Else its
    // path's identity and change time as read.
    bool Confirm(const std::shared_ptr<const Listing>& listing, bool wayWatched = false);
    // What a watch set by Watch reports: every change (WatchMask), or changes of names only
    // (WayWatchMask), for a directory only on the way to the ones a walk reads.
    enum class WatchFor : std::uint8_t { Everything, Names };
    // Watches the kept listing of a directory from now on, when it is still current (after
    // Refresh) and its file system reports every change; true when it is watched then. Its path
    // must have been confirmed within this operation when it has a descriptor (Confirm). One
    // watched already stays watched as it is.
    bool Watch(const std::shared_ptr<const Listing>& listing, WatchFor what = WatchFor::Everything);

    // A tree walk is about to ask for the directories under hostRoot one by one: they are read
    // ahead on worker threads. A listing read ahead is used only where its own watch has reported
    // nothing since and its parent, confirmed now, names it; or where the directory, opened when
    // it is asked for, shows the identity and change time it had then. Ends with EndReadAhead, a
    // new start, or the cache.
    // files: those whose details are read with each directory (FileAheadOf).
    void StartReadAhead(const std::string& hostRoot, TreeWalkFiles files = {});
    void EndReadAhead();
    // The details of the file at entry of listing as the read-ahead read them with it, while
    // listing is the kept listing of its directory, watched, and its watch has reported no
    // change of its names or files since (after Refresh); with the version block if version.
    // nullptr otherwise.
    const FileDetailResult* FileAheadOf(const Listing* listing, std::uint32_t entry, bool version);
    // Some listing took files read ahead with it since the walk began (false: FileAheadOf finds
    // none).
    bool HasFilesAhead() const { return filesAhead_ > 0; }
    // Until the read-ahead has read all it may now (for tests).
    void WaitForReadAhead();

    struct Counters {
        std::uint64_t reads = 0;      // directories read with readdir
        std::uint64_t hits = 0;       // listings served from the cache
        std::uint64_t readAhead = 0;  // of the reads, those answered by the read-ahead
    };
    const Counters& counters() const { return counters_; }
    // Changes whenever a watched listing is dropped for a reason that may change where a path
    // leads (not for a file added or removed): names resolved through watched listings hold
    // while it stays the same and the listing they came from is still kept (Confirm).
    std::uint64_t generation() const { return generation_; }
    // Something dropped since generation may have changed where a path to hostDir leads (a
    // directory on its way, or a name on its way). Recent changes are kept; older than those,
    // every way counts as changed.
    bool WayChangedSince(std::uint64_t generation, const std::string& hostDir) const;

private:
    struct Node;
    // A kept directory in recency order, with its node (the map's nodes stay where they are).
    struct Recent {
        std::string_view path;  // the key of nodes_
        const Node* node = nullptr;
    };
    struct Node {
        std::shared_ptr<Listing> listing;
        std::list<Recent>::iterator lru;
        std::set<std::string_view>::iterator place;  // in ordered_
        int wd = -1;         // inotify watch, -1: validated by identity and change time instead
        DirIdentity id;      // as read (or read again)
        bool local = false;  // on a file system where a watch sees every change
        Fd fd;               // kept open while on the way to the directory last read
        int uses = 0;        // times asked for again while not watched
        bool stale = false;  // watched, and its watch reported a change of its names
        bool onWay = false;  // in way_
        // Its watch reports changes of names only (Watch for Names): Refresh asks the directory
        // itself (in namesOnly_).
        bool namesOnly = false;
        // Details of its files read ahead with the listing under its watch, by entry; dropped
        // when the watch reports a file written, the listing is read again, or the next walk
        // starts.
        std::vector<FileAhead> files;
    };

    Node* NodeOf(const Listing* listing);
    std::shared_ptr<Listing> Read(const std::string& hostDir, Node& node, bool watch);
    std::shared_ptr<Listing> ReadAgain(const std::string& hostDir, Node& node);
    // The node takes on the watch made for a read ahead of it, and the files read with it.
    void TakeOn(Node& node, WatchHandle& watch, std::vector<FileAhead>& files);
    void NoteWayChange(std::string hostDir, std::string_view name);
    // Opens and reads the directory; ahead: what was read ahead for it, used (usedAhead) when
    // the directory shows the identity and change time it was read with.
    std::shared_ptr<Listing> ReadFromDisk(const std::string& hostDir, Node& node, bool watch,
                                          std::shared_ptr<Listing> ahead, bool& usedAhead);
    bool StillCurrent(const std::string& hostDir, const Node& node) const;
    // The node's listing is the one confirmed within the current operation.
    void Confirmed(const Node& node);
    bool SameAsRead(const Node& node) const;
    bool ReachedFromConfirmedParent(const std::string& hostDir, const Node& node) const;
    bool NamedByConfirmedParent(const std::string& hostDir, dev_t dev, ino_t ino) const;
    // key: the directory's key in nodes_.
    void KeepDescriptor(std::string_view key, Node& node, Fd fd);
    void CloseOldestDescriptor();
    void ShedDescriptors();
    void UpdateDescriptorShare();
    // wayChanged with a name: the entries of that DOS name changed; without: the directory.
    void Invalidate(const std::string& hostDir, bool wayChanged = true, std::string_view name = {});
    void InvalidateTree(const std::string& hostDir);
    bool MayLeadOn(const std::string& hostDir, std::string_view name) const;
    // Paths are looked up as they stand (a view), never copied for a lookup.
    struct PathHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view path) const {
            return std::hash<std::string_view>{}(path);
        }
    };
    using NodeMap = std::unordered_map<std::string, Node, PathHash, std::equal_to<>>;
    void Erase(NodeMap::iterator it, bool wayChanged = true, std::string_view name = {});
    void ResetWatches();
    // Every watch is removed through here, so a listing read ahead that carries it is not
    // taken for watched.
    void RemoveWatch(int wd);
    void ReleaseWatch(int wd);
    void DisposeAheadWatches(std::vector<WatchHandle>& watches);
    std::string_view EvictionVictim();

    VirtualMounts mounts_;
    bool useWatches_ = true;
    std::size_t maxListings_;  // kept listings, at most (more only on the way to the last)
    int inotify_ = -1;
    NodeMap nodes_;
    Node* lastNode_ = nullptr;  // the one NodeOf found last
    // The kept directories on the way to the one asked for last, top first: never evicted.
    std::vector<Node*> way_;
    void EnterWay(const std::string& hostDir, Node& node);
    std::set<std::string_view> ordered_;  // the keys of nodes_, in order: a subtree lies together
    // Watch -> directories, by their keys in nodes_ (a directory leaves here before it leaves
    // nodes_).
    std::unordered_map<int, std::vector<std::string_view>> watched_;
    // The keys of the nodes watched for names only, asked themselves at each Refresh.
    std::vector<std::string_view> namesOnly_;
    void CheckNamesOnly();
    std::list<Recent> lru_;  // most recent first
    std::size_t entryCount_ = 0;
    Counters counters_;
    std::uint64_t generation_ = 0;
    struct WayChange {
        std::uint64_t generation = 0;
        std::string dir;        // the directory whose listing was dropped
        std::string upperName;  // the DOS name changed in it; empty: the directory itself
    };
    static constexpr std::size_t MaxWayChanges = 256;
    std::deque<WayChange> changes_;  // the latest generations' changes, oldest first
    std::uint64_t evictions_ = 0;
    std::deque<std::string_view> open_;  // keys of those whose descriptor is kept, top first
    std::size_t maxOpen_ = 64;           // at most this many
    // The listing last confirmed or read since Refresh, that is within the current operation.
    std::string_view confirmedPath_;  // confirmed_'s own path
    std::shared_ptr<const Listing> confirmed_;
    dev_t confirmedDev_ = 0;
    struct FsType {
        unsigned long type = 0;    // statfs f_type
        std::int64_t askedNs = 0;  // 0: never
    };
    std::unordered_map<dev_t, FsType> fsTypes_;
    std::unique_ptr<DirectoryReadAhead> readAhead_;
    std::size_t filesAhead_ = 0;  // listings that took files read ahead since the walk began
    // Watches that reported, or were removed, while the read-ahead ran: a listing read ahead
    // under one of them is opened and checked again.
    std::vector<bool> aheadSeen_;  // by watch number
    void MarkAheadSeen(int wd);
    bool AheadSeen(int wd) const;
    bool refreshed_ = false;  // the change reports were read within the current operation
    int operations_ = 0;      // Operations open now (nested)
    // A walk step reads the reports once this long has passed since they were last read: a
    // walk asks for a directory every few microseconds, and each read is a system call.
    std::int64_t walkReportsAgeNs_ = 0;
    std::int64_t reportsReadNs_ = 0;  // monotonic; 0: not read since the walk began
    void StartOperation(Operation::Kind kind = Operation::Kind::Any);
    std::unique_ptr<WatchReaper> reaper_;
    std::vector<WatchHandle> toRemove_;  // given up in a tree walk, not yet handed to the reaper
};

}  // namespace corvane::host
