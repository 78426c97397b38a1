#pragma once

// Directory listings of the host, read once and kept while they are known to be current.
//
// A search visit asks for the same directory several times (files by pattern, then every entry,
// then each entry's attributes), and every DOS path is resolved component by component through
// its parents' listings. Each directory is read once with readdir. A listing asked for again is
// checked against the directory's identity and change time (through its parent's listing and
// its open descriptor while it is on the way to the directory last read, else by its path); one
// asked for often is, on local file systems, kept current by kernel change reports (inotify)
// from then on. In a tree walk the directories are read ahead on worker threads, each under a
// watch set before it is read; a listing whose watch has reported nothing is taken as it is,
// with its watch.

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

namespace corvane::host {

// Coarser than the kernel's file-time clock tick: a change time at least this old when a file or
// directory is read is told apart from any later change.
inline constexpr std::int64_t ChangeTimeMarginNs = 50'000'000;

enum class EntryKind : std::uint8_t {
    File,       // regular file, or a link to one
    Directory,  // a real directory (not a link) on a real file system
    Other,      // never listed: FIFO, socket, device, dangling link, virtual file system
};

struct DirEntry {
    std::string name;   // as on the host
    std::string upper;  // ASCII upper case: the DOS name
    ino_t ino = 0;      // as the directory read gave it
    EntryKind kind = EntryKind::Other;
    bool linkToDirectory = false;  // Other, yet a path may lead through it
    bool unique = true;            // no other entry has the same DOS name
};

// Opens a host path with no link anywhere on it (drive roots are canonical, so a path below one
// holds none unless one was put there), also a path longer than PATH_MAX; -1 with errno set.
int OpenWithoutLinks(const std::string& path, int flags);

struct Listing {
    std::string hostPath;
    bool watched = false;  // kept current by kernel change reports alone (set once)
    // The directory as it was read: a later status with the same identity and change time
    // shows the entries unchanged, when the change time was old enough to tell (trusted).
    dev_t dev = 0;
    ino_t ino = 0;
    std::int64_t ctimeNs = 0;
    bool trusted = false;
    std::vector<DirEntry> entries;  // names a DOS path can carry, in readdir order
    // Open-addressing table of the first entry of each DOS name (index + 1, 0: free); its
    // size is a power of two at least twice the entry count. One allocation per listing.
    std::vector<std::uint32_t> byUpper;

    // The entry with this DOS name; nullptr when none. ambiguous: more than one.
    const DirEntry* Find(std::string_view upper, bool& ambiguous) const;
    // Fills byUpper and the entries' unique flags.
    void Index();
};

// Mount points of virtual file systems (proc, sysfs, devtmpfs, cgroup, ...), from mountinfo.
// Only read once made, so threads may share one.
class VirtualMounts {
public:
    static VirtualMounts FromMountInfo(const std::string& mountInfoPath = "/proc/self/mountinfo");
    bool IsMountPoint(const std::string& parent, std::string_view name) const;
    void Add(const std::string& path);

private:
    std::unordered_set<std::string> mounts_;
    std::unordered_set<std::string> parents_;
};

// The entries of the open directory fd (host path hostDir), in readdir order, appended to
// entries; false when the directory cannot be read.
bool ReadEntries(int fd, const std::string& hostDir, const VirtualMounts& mounts,
                 std::vector<DirEntry>& entries);

// A share of the descriptors the process may hold now: its limit divided by divisor, within
// [least, most].
std::size_t DescriptorShare(std::size_t divisor, std::size_t least, std::size_t most);

class DirectoryReadAhead;
class WatchReaper;

class DirectoryCache {
public:
    // useWatches false: every listing is validated by identity and change time (as on file
    // systems where the kernel may not report changes).
    explicit DirectoryCache(VirtualMounts mounts, bool useWatches = true);
    ~DirectoryCache();
    DirectoryCache(const DirectoryCache&) = delete;
    DirectoryCache& operator=(const DirectoryCache&) = delete;

    // Drops what the kernel reported changed since the last call; call once per operation.
    void Refresh();
    // Starts an operation that uses no watched listing, so it need not ask for reports.
    void BeginUnwatchedCall();
    // The listing of a host directory, read now or kept; nullptr when it is missing or unreadable.
    std::shared_ptr<const Listing> Get(const std::string& hostDir);
    void Clear();
    // An open descriptor of the directory, while its listing is kept and it is the directory
    // last read or one above it; else -1.
    int DescriptorOf(const Listing* listing) const;
    // True when listing is still the kept listing of its directory and nothing changed in the
    // directory since (after Refresh). wayWatched: every directory above it is watched, so a
    // rename there would have been reported; then its own watch or descriptor tells. Else its
    // path's identity and change time as read.
    bool Confirm(const std::shared_ptr<const Listing>& listing, bool wayWatched = false);
    // Watches the kept listing of a directory from now on, when it is still current (after
    // Refresh) and its file system reports every change; true when it is watched then. Its path
    // must have been confirmed within this operation when it has a descriptor (Confirm).
    bool Watch(const std::shared_ptr<const Listing>& listing);

    // A tree walk is about to ask for the directories under hostRoot one by one: they are read
    // ahead on worker threads. A listing read ahead is used only where its own watch has reported
    // nothing since and its parent, confirmed now, names it; or where the directory, opened when
    // it is asked for, shows the identity and change time it had then. Ends with EndReadAhead, a
    // new start, or the cache.
    void StartReadAhead(const std::string& hostRoot);
    void EndReadAhead();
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
        std::string path;
        const Node* node = nullptr;
    };
    struct Node {
        std::shared_ptr<Listing> listing;
        std::list<Recent>::iterator lru;
        int wd = -1;  // inotify watch, -1: validated by identity and change time instead
        dev_t dev = 0;
        ino_t ino = 0;
        std::int64_t ctimeNs = 0;
        bool trusted = false;  // the change time was old enough to tell a later change apart
        bool local = false;    // on a file system where a watch sees every change
        int fd = -1;           // kept open while on the way to the directory last read
        int uses = 0;          // times asked for again while not watched
        bool stale = false;    // watched, and its watch reported a change of its names
    };

    std::shared_ptr<Listing> Read(const std::string& hostDir, Node& node, bool watch);
    std::shared_ptr<Listing> ReadAgain(const std::string& hostDir, Node& node);
    void NoteWayChange(const std::string& hostDir, std::string_view name);
    // Opens and reads the directory; ahead: what was read ahead for it, used when the directory
    // shows the identity and change time it was read with.
    std::shared_ptr<Listing> ReadFromDisk(const std::string& hostDir, Node& node, bool watch,
                                          std::shared_ptr<Listing> ahead);
    bool StillCurrent(const std::string& hostDir, const Node& node) const;
    // The node's listing is the one confirmed within the current operation.
    void Confirmed(const Node& node);
    bool SameAsRead(const Node& node) const;
    bool ReachedFromConfirmedParent(const std::string& hostDir, const Node& node) const;
    bool NamedByConfirmedParent(const std::string& hostDir, dev_t dev, ino_t ino) const;
    void KeepDescriptor(const std::string& hostDir, Node& node, int fd);
    void CloseDescriptor(const std::string& hostDir);
    void ShedDescriptors();
    void UpdateDescriptorShare();
    // wayChanged with a name: the entries of that DOS name changed; without: the directory.
    void Invalidate(const std::string& hostDir, bool wayChanged = true, std::string_view name = {});
    void InvalidateTree(const std::string& hostDir);
    bool MayLeadOn(const std::string& hostDir, std::string_view name) const;
    void Erase(std::unordered_map<std::string, Node>::iterator it, bool wayChanged = true,
               std::string_view name = {});
    void ResetWatches();
    // Every watch is removed through here, so a listing read ahead that carries it is not
    // taken for watched.
    void RemoveWatch(int wd);
    void ReleaseWatch(int wd);
    void DisposeAheadWatches(const std::vector<int>& wds);
    const std::string* EvictionVictim(const std::string& justRead);

    VirtualMounts mounts_;
    bool useWatches_ = true;
    int inotify_ = -1;
    std::unordered_map<std::string, Node> nodes_;
    std::set<std::string_view> ordered_;  // the keys of nodes_, in order: a subtree lies together
    std::unordered_map<int, std::vector<std::string>> watched_;  // watch -> directories
    std::list<Recent> lru_;                                      // most recent first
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
    std::deque<std::string> open_;  // directories whose descriptor is kept, top first
    std::size_t maxOpen_ = 64;      // at most this many
    // The listing last confirmed or read since Refresh, that is within the current operation.
    std::string confirmedPath_;
    std::shared_ptr<const Listing> confirmed_;
    dev_t confirmedDev_ = 0;
    struct FsType {
        unsigned long type = 0;    // statfs f_type
        std::int64_t askedNs = 0;  // 0: never
    };
    std::unordered_map<dev_t, FsType> fsTypes_;
    std::unique_ptr<DirectoryReadAhead> readAhead_;
    // Watches that reported, or were removed, while the read-ahead ran: a listing read ahead
    // under one of them is opened and checked again.
    std::unordered_set<int> aheadSeen_;
    bool refreshed_ = false;  // the change reports were read within the current operation
    std::unique_ptr<WatchReaper> reaper_;
    std::vector<int> toRemove_;  // watches given up in a tree walk, not yet handed to the reaper
};

}  // namespace corvane::host
