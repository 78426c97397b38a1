#pragma once

// Reading host directories, without state: opening a path without following links, reading a
// directory's entries with getdents64, the DOS-name index of a listing, the identity a
// directory was read with, the kinds of file system (from the mount table and statfs). Any
// thread may call these; none keeps anything between calls.

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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

// A directory as it was read: its device, inode and change time. A later status with the same
// three shows the same entries and permissions (any change of them moves the change time), when
// the change time was old enough to tell a later change apart (trusted). The one comparison of
// directories the platform makes.
struct DirIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    std::int64_t ctimeNs = 0;
    bool trusted = false;

    // The identity st shows, read at nowNs.
    static DirIdentity Of(const struct stat& st, std::int64_t nowNs);
    // The same directory (device and inode), changed or not.
    bool SameDirectory(const struct stat& st) const { return st.st_dev == dev && st.st_ino == ino; }
    // Trusted, and now shows the same directory with the same change time.
    bool Unchanged(const DirIdentity& now) const {
        return trusted && now.dev == dev && now.ino == ino && now.ctimeNs == ctimeNs;
    }
    bool Unchanged(const struct stat& st) const { return Unchanged(Of(st, 0)); }
};

std::int64_t Nanoseconds(const timespec& t);
std::int64_t RealTimeNs();
std::int64_t MonotonicNs();

struct Listing {
    std::string hostPath;
    bool watched = false;           // kept current by kernel change reports alone (set once)
    DirIdentity id;                 // the directory as it was read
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
// entries; false when the directory cannot be read, or when cancel (if given) was set between
// two batches of entries.
bool ReadEntries(int fd, const std::string& hostDir, const VirtualMounts& mounts,
                 std::vector<DirEntry>& entries, const std::atomic<bool>* cancel = nullptr);

// A share of the descriptors the process may hold now: its limit divided by divisor, within
// [least, most].
std::size_t DescriptorShare(std::size_t divisor, std::size_t least, std::size_t most);

// The processors this process may run on now (its affinity, as taskset or a container set it),
// at least 1: the system's count alone would start threads for processors it may not use.
unsigned UsableProcessors();

// What a file system is, by its statfs f_type: one that holds no files of its own (proc, sysfs,
// ...), a local one where inotify sees every change, or another (network, FUSE).
enum class FsKind : std::uint8_t { Virtual, Local, Other };
FsKind KindOfFileSystem(unsigned long type);

// The changes a watch of a directory on the way to another reports: of names only, which is
// what tells where a path leads. No change of an entry itself (attributes, writes): a watch
// asking for those has the system mark every name the directory has cached, names long
// removed among them (tens of milliseconds for a busy /tmp or home directory), and then
// reports every write to every file in it.
inline constexpr std::uint32_t WayWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                              IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// The changes the watch of a directory read for its own sake reports: also its entries'
// attributes (permissions) and writes to its files.
inline constexpr std::uint32_t WatchMask = WayWatchMask | IN_ATTRIB | IN_MODIFY;

// dir, a slash, name.
std::string JoinHostPath(const std::string& dir, std::string_view name);

// path lies below the host directory dir (not dir itself), by their texts.
inline bool IsBelow(std::string_view dir, std::string_view path) {
    return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
           (dir.back() == '/' || path[dir.size()] == '/');
}

}  // namespace corvane::host
