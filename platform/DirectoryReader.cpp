/*
 * Turns a host directory into a list of entries that can be looked up by DOS name.
 * OpenWithoutLinks yields a descriptor, ReadEntries appends the entries read from it and asks
 * VirtualMounts which subdirectories to hold back, and Listing::Index builds the hash table that
 * Listing::Find probes, so Find yields nothing until Index has run over the final entries.
 * DirIdentity records which state of the directory was read, so that a later status can be
 * compared with it. ReadEntries leaves its descriptor open for the caller to close.
 */
#include "platform/DirectoryReader.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <thread>

#include "platform/DosText.h"

namespace corvane::host {

namespace {

// File systems that hold no files of their own (statfs f_type).
constexpr std::array<unsigned long, 21> VirtualMagics = {
    0x9fa0,      // proc
    0x62656572,  // sysfs
    0x27e0eb,    // cgroup
    0x63677270,  // cgroup2
    0x64626720,  // debugfs
    0x74726163,  // tracefs
    0x73636673,  // securityfs
    0x6165676c,  // pstore
    0xcafe4a11,  // bpf
    0x62656570,  // configfs
    0x65735543,  // fusectl
    0x19800202,  // mqueue
    0x958458f6,  // hugetlbfs
    0x1cd1,      // devpts
    0x0187,      // autofs
    0x42494e4d,  // binfmt_misc
    0xde5e81e4,  // efivarfs
    0xf97cff8c,  // selinuxfs
    0x6e736673,  // nsfs
    0x67596969,  // rpc_pipefs
    0x43415d53,  // smackfs
};

// Local file systems, where inotify sees every change; elsewhere (network, FUSE) it may not.
constexpr std::array<unsigned long, 16> LocalMagics = {
    0xef53,      // ext2, ext3, ext4
    0x58465342,  // xfs
    0x9123683e,  // btrfs
    0x01021994,  // tmpfs
    0x858458f6,  // ramfs
    0xf2f52010,  // f2fs
    0x2fc12fc1,  // zfs
    0x794c7630,  // overlayfs
    0x3153464a,  // jfs
    0x52654973,  // reiserfs
    0xca451a4e,  // bcachefs
    0x4d44,      // vfat
    0x2011bab0,  // exfat
    0x5346544e,  // ntfs
    0x7366746e,  // ntfs3
    0x9660,      // iso9660
};

// Matched against the type field of mountinfo, not against statfs. devtmpfs is recognised by name
// alone: statfs commonly reports it with the number of tmpfs, which LocalMagics holds.
const std::array<const char*, 21> VirtualTypes = {
    "proc",       "sysfs",  "devtmpfs",    "cgroup",   "cgroup2",   "debugfs", "tracefs",
    "securityfs", "pstore", "bpf",         "configfs", "fusectl",   "mqueue",  "hugetlbfs",
    "devpts",     "autofs", "binfmt_misc", "efivarfs", "selinuxfs", "nsfs",    "rpc_pipefs",
};

template <std::size_t N>
bool Contains(const std::array<unsigned long, N>& magics, unsigned long type) {
    return std::find(magics.begin(), magics.end(), type) != magics.end();
}

// mountinfo writes blanks, tabs, newlines and backslashes of a path as octal escapes.
std::string UnescapeMountPath(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a backslash followed by three octal digits is decoded, so stoi cannot throw; other
        // text is copied as it stands. "/mnt/a\040b" gives "/mnt/a b", as octal 040 is 32, the
        // blank.
        if (text[i] == '\\' && i + 3 < text.size()) {
            const std::string digits = text.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(),
                            [](char c) { return c >= '0' && c <= '7'; })) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// One record as the getdents64 system call lays it out in the buffer. d_name runs on past its
// declared single byte to a NUL, so records differ in length and must be stepped over by d_reclen,
// never by sizeof.
struct LinuxDirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

EntryKind KindOfStat(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return EntryKind::File;
    if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
    return EntryKind::Other;
}

}  // namespace

std::int64_t Nanoseconds(const timespec& t) {
    // Widened before multiplying, so the product is computed in 64 bits even where time_t is
    // narrower; 2 s and 5 ns give 2,000,000,005.
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The clock to compare file times with; MonotonicNs counts from another origin and suits only
// measuring intervals.
std::int64_t RealTimeNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return Nanoseconds(now);
}

DirIdentity DirIdentity::Of(const struct stat& st, std::int64_t nowNs) {
    DirIdentity id;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.ctimeNs = Nanoseconds(st.st_ctim);
    // With the margin of 50,000,000 ns, a change time of 1,000,000,000 read at 1,050,000,000 is
    // not trusted, and one nanosecond later it is. Unchanged passes 0 as nowNs for the later
    // status, which is harmless because it consults only the stored identity's flag.
    id.trusted = id.ctimeNs + ChangeTimeMarginNs < nowNs;
    return id;
}

std::string JoinHostPath(const std::string& dir, std::string_view name) {
    std::string path = dir;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

FsKind KindOfFileSystem(unsigned long type) {
    if (Contains(VirtualMagics, type)) return FsKind::Virtual;
    if (Contains(LocalMagics, type)) return FsKind::Local;
    return FsKind::Other;
}

unsigned UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
    // Reached when the affinity call fails, as it does if the kernel's processor mask does not fit
    // cpu_set_t. hardware_concurrency may return 0 when the count is unknown, hence the floor of
    // 1.
    return std::max(1U, std::thread::hardware_concurrency());
}

// divisor must not be 0 and least must not exceed most, which std::clamp requires. A limit of 1024
// with divisor 4, least 16 and most 128 gives 256, cut to 128; an unlimited process gets most, and
// a failed query gets least.
std::size_t DescriptorShare(std::size_t divisor, std::size_t least, std::size_t most) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return least;
    const std::size_t all =
        limit.rlim_cur == RLIM_INFINITY ? most * divisor : static_cast<std::size_t>(limit.rlim_cur);
    return std::clamp<std::size_t>(all / divisor, least, most);
}

// A path longer than the system takes in one piece, opened one name at a time from the root.
int OpenByComponents(const std::string& path, int flags) {
    // Each step resolves one short name relative to the directory before it, so the whole path
    // never reaches the kernel at once. The directories on the way are opened with O_PATH, which
    // needs no read permission on them, and O_NOFOLLOW with O_DIRECTORY makes a link among them
    // fail.
    int fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::size_t i = 1;
    while (fd >= 0 && i < path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        const std::string name = path.substr(i, j - i);
        i = j + 1;
        if (name.empty()) continue;
        const bool last = i >= path.size();
        const int next =
            openat(fd, name.c_str(), last ? flags : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // close may overwrite errno, and the caller needs the reason openat failed. Closing the
        // parent here also keeps no more than two descriptors open at a time.
        const int err = errno;
        close(fd);
        errno = err;
        fd = next;
    }
    return fd;
}

int OpenWithoutLinks(const std::string& path, int flags) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // The walk by components starts at the root, so a relative path cannot take it. A single name
    // that is too long fails there again with the same error.
    if (errno == ENAMETOOLONG && !path.empty() && path.front() == '/') {
        return OpenByComponents(path, flags | O_NOFOLLOW);
    }
    // Kernels without openat2 check the last name alone (O_NOFOLLOW).
    if (errno == ENOSYS || errno == EPERM) return open(path.c_str(), flags);
    return -1;
}

bool ReadEntries(int fd, const std::string& hostDir, const VirtualMounts& mounts,
                 std::vector<DirEntry>& entries, const std::atomic<bool>* cancel) {
    // getdents64 straight on the descriptor: opendir would add a stat and fcntl calls per
    // directory, and the descriptor stays open for permission checks of the names read.
    alignas(8) char buf[32768];
    for (;;) {
        // Checked before each batch, the first included. On false, entries keeps what earlier
        // batches appended, so the caller must not take it for a complete listing.
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return false;
        const long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        // Room for this read's records, counted first: most directories come in one read, and
        // their listings are kept. Beyond that the room grows geometrically: an exact reserve
        // per read would copy a large directory's entries once for every read of it.
        std::size_t records = 0;
        // This count includes names skipped below, so it is an upper bound. With 100 entries in a
        // capacity of 100 and 40 more records, room is made for max(140, 200) = 200.
        for (long off = 0; off < n; ++records) {
            off += reinterpret_cast<const LinuxDirent64*>(buf + off)->d_reclen;
        }
        const std::size_t wanted = entries.size() + records;
        if (wanted > entries.capacity()) entries.reserve(std::max(wanted, 2 * entries.capacity()));
        for (long off = 0; off < n;) {
            const auto* e = reinterpret_cast<const LinuxDirent64*>(buf + off);
            off += e->d_reclen;
            const std::string_view name = e->d_name;
            if (name == "." || name == ".." || !IsDosVisibleName(name)) continue;
            DirEntry entry;
            entry.name = name;
            entry.ino = e->d_ino;
            entry.upper = AsciiUpper(name);
            unsigned char dtype = e->d_type;
            struct stat est {};
            // Some file systems leave the type out of their records. The status is then taken
            // without following links, so a link still reaches the DT_LNK case; a name that
            // vanished meanwhile is dropped. DT_FIFO merely stands for every remaining type and
            // ends up as Other.
            if (dtype == DT_UNKNOWN) {
                if (fstatat(fd, e->d_name, &est, AT_SYMLINK_NOFOLLOW) != 0) continue;
                entry.ino = est.st_ino;
                dtype = S_ISLNK(est.st_mode)   ? DT_LNK
                        : S_ISDIR(est.st_mode) ? DT_DIR
                        : S_ISREG(est.st_mode) ? DT_REG
                                               : DT_FIFO;
            }
            switch (dtype) {
                case DT_REG:
                    entry.kind = EntryKind::File;
                    break;
                case DT_DIR:
                    entry.kind = mounts.IsMountPoint(hostDir, name) ? EntryKind::Other
                                                                    : EntryKind::Directory;
                    break;
                case DT_LNK:
                    // This status follows the link. If it fails, as for a dangling link, the entry
                    // stays Other with linkToDirectory false.
                    if (fstatat(fd, e->d_name, &est, 0) == 0) {
                        const EntryKind target = KindOfStat(est);
                        entry.kind = target == EntryKind::File ? EntryKind::File : EntryKind::Other;
                        entry.linkToDirectory = target == EntryKind::Directory;
                    }
                    break;
                default:
                    break;
            }
            entries.push_back(std::move(entry));
        }
    }
}

const DirEntry* Listing::Find(std::string_view upper, bool& ambiguous) const {
    ambiguous = false;
    if (byUpper.empty()) return nullptr;
    const std::size_t mask = byUpper.size() - 1;
    // Linear probing from the hash's home slot, wrapping through the mask. It must hash and step
    // exactly as Index does; at least half the slots are free, so a missing name ends at a 0.
    for (std::size_t i = std::hash<std::string_view>{}(upper)&mask;; i = (i + 1) & mask) {
        const std::uint32_t slot = byUpper[i];
        if (slot == 0) return nullptr;
        const DirEntry& e = entries[slot - 1];
        if (e.upper == upper) {
            ambiguous = !e.unique;
            return &e;
        }
    }
}

void Listing::Index() {
    // Five entries need at least 10 slots and get 16. A power of two lets the mask replace a
    // division, and the minimum of 8 gives even an empty listing a table that Find can probe.
    std::size_t size = 8;
    while (size < 2 * entries.size()) size *= 2;
    byUpper.assign(size, 0);
    const std::size_t mask = size - 1;
    for (std::uint32_t n = 0; n < entries.size(); ++n) {
        DirEntry& e = entries[n];
        for (std::size_t i = std::hash<std::string_view>{}(e.upper) & mask;; i = (i + 1) & mask) {
            std::uint32_t& slot = byUpper[i];
            if (slot == 0) {
                slot = n + 1;
                break;
            }
            DirEntry& first = entries[slot - 1];
            // A later entry with the same DOS name gets no slot of its own: both are marked, and
            // Find returns the first one with ambiguous set. A third such entry meets the same
            // first one and is marked too.
            if (first.upper == e.upper) {
                first.unique = false;
                e.unique = false;
                break;
            }
        }
    }
}

VirtualMounts VirtualMounts::FromMountInfo(const std::string& mountInfoPath) {
    VirtualMounts mounts;
    std::ifstream in(mountInfoPath);
    std::string line;
    while (std::getline(in, line)) {
        // id parent major:minor root mount-point options [optional...] - type source options
        std::vector<std::string> fields;
        std::size_t i = 0;
        while (i < line.size()) {
            std::size_t j = line.find(' ', i);
            if (j == std::string::npos) j = line.size();
            fields.push_back(line.substr(i, j - i));
            i = j + 1;
        }
        // The number of optional fields varies, so the type is found by the lone "-" before it. In
        // "22 1 0:20 / /proc rw - proc proc rw" fields[4] is "/proc" and the field after the dash
        // is "proc".
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 5 || dash == fields.end() || dash + 1 == fields.end()) continue;
        const std::string& type = *(dash + 1);
        if (std::find_if(VirtualTypes.begin(), VirtualTypes.end(),
                         [&](const char* t) { return type == t; }) != VirtualTypes.end()) {
            mounts.Add(UnescapeMountPath(fields[4]));
        }
    }
    return mounts;
}

void VirtualMounts::Add(const std::string& path) {
    if (path.empty() || path == "/") return;
    mounts_.insert(path);
    const auto slash = path.rfind('/');
    // "/sys/kernel/debug" records the parent "/sys/kernel", and "/proc" records "/". IsMountPoint
    // compares these texts exactly, so its parent must come without a trailing slash unless it is
    // the root.
    parents_.insert(slash == 0 ? std::string("/") : path.substr(0, slash));
}

bool VirtualMounts::IsMountPoint(const std::string& parent, std::string_view name) const {
    // Most directories hold no such mount, and this lookup spares them building a joined path for
    // every subdirectory read.
    if (parents_.find(parent) == parents_.end()) return false;
    return mounts_.find(JoinHostPath(parent, name)) != mounts_.end();
}

}  // namespace corvane::host
