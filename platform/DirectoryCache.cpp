#include "platform/DirectoryCache.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <queue>
#include <thread>

#include "platform/DosText.h"
#include "platform/Handles.h"

namespace corvane::host {

namespace {

// Enough for the directories of a large search's detail pass, well below the watch limits.
constexpr std::size_t MaxListings = 4096;
constexpr std::size_t MaxEntries = 1'000'000;
constexpr std::int64_t FsTypeLifeNs = 1'000'000'000;
constexpr int UsesBeforeWatch = 16;
constexpr std::size_t RemovalBatch = 256;

constexpr std::uint32_t WatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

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

const std::array<const char*, 21> VirtualTypes = {
    "proc",       "sysfs",  "devtmpfs",    "cgroup",   "cgroup2",   "debugfs", "tracefs",
    "securityfs", "pstore", "bpf",         "configfs", "fusectl",   "mqueue",  "hugetlbfs",
    "devpts",     "autofs", "binfmt_misc", "efivarfs", "selinuxfs", "nsfs",    "rpc_pipefs",
};

template <std::size_t N>
bool Contains(const std::array<unsigned long, N>& magics, unsigned long type) {
    return std::find(magics.begin(), magics.end(), type) != magics.end();
}

std::int64_t Nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::string JoinHost(const std::string& dir, std::string_view name) {
    std::string path = dir;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

// mountinfo writes blanks, tabs, newlines and backslashes of a path as octal escapes.
std::string UnescapeMountPath(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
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

std::size_t DescriptorShare(std::size_t divisor, std::size_t least, std::size_t most) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return least;
    const std::size_t all =
        limit.rlim_cur == RLIM_INFINITY ? most * divisor : static_cast<std::size_t>(limit.rlim_cur);
    return std::clamp<std::size_t>(all / divisor, least, most);
}

// A path longer than the system takes in one piece, opened one name at a time from the root.
int OpenByComponents(const std::string& path, int flags) {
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
    if (errno == ENAMETOOLONG && !path.empty() && path.front() == '/') {
        return OpenByComponents(path, flags | O_NOFOLLOW);
    }
    // Kernels without openat2 check the last name alone (O_NOFOLLOW).
    if (errno == ENOSYS || errno == EPERM) return open(path.c_str(), flags);
    return -1;
}

bool ReadEntries(int fd, const std::string& hostDir, const VirtualMounts& mounts,
                 std::vector<DirEntry>& entries) {
    // getdents64 straight on the descriptor: opendir would add a stat and fcntl calls per
    // directory, and the descriptor stays open for permission checks of the names read.
    alignas(8) char buf[32768];
    for (;;) {
        const long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        // A record takes at least 24 bytes; most directories come in one read. The room grows
        // geometrically: an exact reserve per read would copy a large directory's entries once
        // for every read of it.
        const std::size_t wanted = entries.size() + static_cast<std::size_t>(n) / 24;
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
    parents_.insert(slash == 0 ? std::string("/") : path.substr(0, slash));
}

bool VirtualMounts::IsMountPoint(const std::string& parent, std::string_view name) const {
    if (parents_.find(parent) == parents_.end()) return false;
    return mounts_.find(JoinHost(parent, name)) != mounts_.end();
}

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
    std::vector<int> Finish() {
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
            if (ahead.listing && taken_.find(next.path) == taken_.end()) {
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
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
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
            ok = ok && !Contains(VirtualMagics, type->second);
            // Watched before it is read, through the descriptor read: a new watch only
            // (IN_MASK_CREATE), so that it is this read's own and no other listing's.
            if (ok && inotify_ >= 0 && Contains(LocalMagics, type->second)) {
                const std::string through = "/proc/self/fd/" + std::to_string(fd);
                ahead.wd = std::max(
                    -1, inotify_add_watch(inotify_, through.c_str(), WatchMask | IN_MASK_CREATE));
            }
            ok = ok && faccessat(fd, ".", X_OK, AT_EACCESS) == 0 &&
                 ReadEntries(fd, p.path, mounts_, listing->entries);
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
            children.push_back(Pending{std::move(order), JoinHost(p.path, e.name), self});
        }
        if (!self) close(fd);
        listing->hostPath = p.path;
        listing->dev = st.st_dev;
        listing->ino = st.st_ino;
        listing->ctimeNs = Nanoseconds(st.st_ctim);
        listing->trusted = listing->ctimeNs + ChangeTimeMarginNs < Nanoseconds(now);
        if (!listing->trusted) return ahead;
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
    bool stalled_ = false;  // a worker waits for room in the store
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

DirectoryCache::DirectoryCache(VirtualMounts mounts, bool useWatches)
    : mounts_(std::move(mounts)), useWatches_(useWatches) {
    if (useWatches_) inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    UpdateDescriptorShare();
}

// A quarter of what the process may hold: each directory on the way is then confirmed and
// entered through its own descriptor, not by walking its whole path again, and the rest of the
// program (the in-use check, copies, deletions) still finds most of them free. Asked again at
// each tree walk, since the limit may change.
void DirectoryCache::UpdateDescriptorShare() {
    maxOpen_ = DescriptorShare(4, 4, 4096);
    while (open_.size() > maxOpen_) CloseDescriptor(open_.front());
}

DirectoryCache::~DirectoryCache() {
    readAhead_.reset();
    reaper_.reset();
    if (inotify_ >= 0) close(inotify_);
    for (auto& [path, node] : nodes_) {
        if (node.fd >= 0) close(node.fd);
    }
}

int DirectoryCache::DescriptorOf(const Listing* listing) const {
    if (listing == nullptr) return -1;
    const auto it = nodes_.find(listing->hostPath);
    return it != nodes_.end() && it->second.listing.get() == listing ? it->second.fd : -1;
}

// Descriptors are kept for the directory just read and those above it that are still open: a
// tree search goes down one path at a time, and these are the directories it comes back to.
void DirectoryCache::KeepDescriptor(const std::string& hostDir, Node& node, int fd) {
    while (!open_.empty()) {
        const std::string& top = open_.back();
        const bool above = hostDir.size() > top.size() &&
                           hostDir.compare(0, top.size(), top) == 0 &&
                           (top.back() == '/' || hostDir[top.size()] == '/');
        if (above) break;
        const auto it = nodes_.find(top);
        if (it != nodes_.end() && it->second.fd >= 0) {
            close(it->second.fd);
            it->second.fd = -1;
        }
        open_.pop_back();
    }
    if (fd < 0) return;  // taken from the read-ahead, not opened here
    node.fd = fd;
    open_.push_back(hostDir);
    // Past the share of descriptors the cache may hold, the highest one is given up, not the
    // new one: the deepest directories on the way keep theirs, so a chain deeper than the share
    // is still entered from each directory's parent, one name at a time.
    if (open_.size() > maxOpen_) CloseDescriptor(open_.front());
}

void DirectoryCache::CloseDescriptor(const std::string& hostDir) {
    const auto it = nodes_.find(hostDir);
    if (it != nodes_.end() && it->second.fd >= 0) {
        close(it->second.fd);
        it->second.fd = -1;
    }
    open_.erase(std::remove(open_.begin(), open_.end(), hostDir), open_.end());
}

// Every descriptor the cache keeps, given back when the process has run out of them: the cache
// only saves work with them, and the rest of the program needs them to work at all.
void DirectoryCache::ShedDescriptors() {
    while (!open_.empty()) CloseDescriptor(open_.front());
}

void DirectoryCache::StartReadAhead(const std::string& hostRoot) {
    EndReadAhead();
    UpdateDescriptorShare();
    readAhead_ = std::make_unique<DirectoryReadAhead>(hostRoot, mounts_, inotify_);
}

void DirectoryCache::EndReadAhead() {
    if (!readAhead_) return;
    const std::vector<int> left = readAhead_->Finish();
    DisposeAheadWatches(left);
    readAhead_.reset();
    aheadSeen_.clear();
    if (!toRemove_.empty()) reaper_->Remove(toRemove_);
}

void DirectoryCache::RemoveWatch(int wd) {
    if (!readAhead_) {
        inotify_rm_watch(inotify_, wd);
        return;
    }
    // A listing read ahead may carry the same watch (the main thread asked for a watch of the
    // same directory and was given it): it no longer reports.
    aheadSeen_.insert(wd);
    // During a tree walk, removed on the reaper's thread, a batch at a time. Until then it may
    // still be given out for the same directory; its removal then is reported (IN_IGNORED) like
    // a change, so what was kept under it is read again.
    if (!reaper_) reaper_ = std::make_unique<WatchReaper>(inotify_);
    toRemove_.push_back(wd);
    if (toRemove_.size() >= RemovalBatch) reaper_->Remove(toRemove_);
}

// A watch set and not kept: one a kept directory holds stays (asked for a watch of a directory
// already watched, the system gives the same one).
void DirectoryCache::ReleaseWatch(int wd) {
    if (wd >= 0 && watched_.find(wd) == watched_.end()) RemoveWatch(wd);
}

// Watches made for reads ahead that were not adopted.
void DirectoryCache::DisposeAheadWatches(const std::vector<int>& wds) {
    for (const int wd : wds) ReleaseWatch(wd);
}

void DirectoryCache::WaitForReadAhead() {
    if (readAhead_) readAhead_->WaitUntilIdle();
}

void DirectoryCache::ResetWatches() {
    // The read-ahead and the reaper use this descriptor: they end before the descriptor does
    // (which removes every watch).
    if (readAhead_) {
        readAhead_.reset();
        aheadSeen_.clear();
    }
    reaper_.reset();
    toRemove_.clear();
    if (inotify_ >= 0) close(inotify_);
    inotify_ = useWatches_ ? inotify_init1(IN_NONBLOCK | IN_CLOEXEC) : -1;
}

void DirectoryCache::Clear() {
    ++generation_;
    changes_.clear();
    for (auto& [path, node] : nodes_) {
        if (node.fd >= 0) close(node.fd);
    }
    open_.clear();
    confirmed_.reset();
    confirmedPath_.clear();
    ordered_.clear();
    nodes_.clear();
    watched_.clear();
    lru_.clear();
    entryCount_ = 0;
    ResetWatches();
}

void DirectoryCache::BeginUnwatchedCall() {
    confirmed_.reset();
    confirmedPath_.clear();
    refreshed_ = false;
}

void DirectoryCache::Refresh() {
    BeginUnwatchedCall();
    // Nothing watched, nothing to drop (reports of removed watches are ignored anyway).
    if (inotify_ < 0 || (watched_.empty() && !readAhead_)) return;
    alignas(inotify_event) char buf[16384];
    for (;;) {
        const ssize_t n = read(inotify_, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t off = 0; off < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
            off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            if ((ev->mask & IN_Q_OVERFLOW) != 0) {
                Clear();
                return;
            }
            // A listing read ahead with this watch is no longer what the directory holds.
            if (readAhead_) aheadSeen_.insert(ev->wd);
            const auto it = watched_.find(ev->wd);
            if (it == watched_.end()) continue;
            const std::vector<std::string> dirs = it->second;
            // A report that names an entry changed the directory's own names and what lies
            // under that one entry (renamed, removed, its permissions changed); the rest of the
            // tree below keeps its listings. One of the directory itself drops all below it.
            const bool named = ev->len > 0 && ev->name[0] != '\0';
            for (const std::string& d : dirs) {
                const auto node = nodes_.find(d);
                if (named && node != nodes_.end()) {
                    // Its names are read again when next asked for, under the same watch, which
                    // keeps guarding the ways through it. Only a change of a directory's name
                    // (or of a name beside it that reads the same in upper case) may change
                    // where a path leads.
                    if (MayLeadOn(d, ev->name)) NoteWayChange(d, ev->name);
                    node->second.stale = true;
                    if (confirmed_ == node->second.listing) {
                        confirmed_.reset();
                        confirmedPath_.clear();
                    }
                    InvalidateTree(JoinHost(d, ev->name));
                } else {
                    InvalidateTree(d);
                }
            }
        }
    }
    refreshed_ = true;
}

// The kept listing of hostDir has a directory (or a link to one) by the DOS name of name: a
// change of name may change where a path through hostDir leads.
bool DirectoryCache::MayLeadOn(const std::string& hostDir, std::string_view name) const {
    const auto it = nodes_.find(hostDir);
    if (it == nodes_.end()) return false;
    bool ambiguous = false;
    const DirEntry* e = it->second.listing->Find(AsciiUpper(name), ambiguous);
    return e != nullptr && (ambiguous || e->kind == EntryKind::Directory || e->linkToDirectory);
}

bool DirectoryCache::WayChangedSince(std::uint64_t generation, const std::string& hostDir) const {
    if (generation == generation_) return false;
    if (changes_.empty() || changes_.front().generation > generation + 1) return true;
    for (auto c = changes_.rbegin(); c != changes_.rend() && c->generation > generation; ++c) {
        const std::string& d = c->dir;
        const bool below = hostDir.size() > d.size() && hostDir.compare(0, d.size(), d) == 0 &&
                           (d.back() == '/' || hostDir[d.size()] == '/');
        if (hostDir == d) {
            if (c->upperName.empty()) return true;
            continue;  // a name in the directory itself: its own listing is confirmed apart
        }
        if (!below) continue;
        if (c->upperName.empty()) return true;
        const std::size_t from = d.back() == '/' ? d.size() : d.size() + 1;
        const std::size_t to = std::min(hostDir.find('/', from), hostDir.size());
        const std::string_view next = std::string_view(hostDir).substr(from, to - from);
        if (next.size() == c->upperName.size() &&
            std::equal(next.begin(), next.end(), c->upperName.begin(),
                       [](char a, char b) { return AsciiUpper(a) == b; })) {
            return true;
        }
    }
    return false;
}

void DirectoryCache::NoteWayChange(const std::string& hostDir, std::string_view name) {
    ++generation_;
    changes_.push_back(WayChange{generation_, hostDir, AsciiUpper(name)});
    if (changes_.size() > MaxWayChanges) changes_.pop_front();
}

void DirectoryCache::Erase(std::unordered_map<std::string, Node>::iterator it, bool wayChanged,
                           std::string_view name) {
    Node& node = it->second;
    // Only names resolved through watched listings are held beyond one call; they hold while
    // no directory name on their way changes (a listing itself is confirmed when it is used).
    if (node.wd >= 0 && wayChanged) NoteWayChange(it->first, name);
    if (node.fd >= 0) {
        close(node.fd);
        open_.erase(std::remove(open_.begin(), open_.end(), it->first), open_.end());
    }
    if (confirmed_ == node.listing) {
        confirmed_.reset();
        confirmedPath_.clear();
    }
    lru_.erase(node.lru);
    ordered_.erase(it->first);
    entryCount_ -= node.listing->entries.size();
    if (node.wd >= 0) {
        const auto w = watched_.find(node.wd);
        if (w != watched_.end()) {
            auto& dirs = w->second;
            dirs.erase(std::remove(dirs.begin(), dirs.end(), it->first), dirs.end());
            if (dirs.empty()) {
                watched_.erase(w);
                RemoveWatch(node.wd);
            }
        }
    }
    nodes_.erase(it);
}

void DirectoryCache::Invalidate(const std::string& hostDir, bool wayChanged,
                                std::string_view name) {
    const auto it = nodes_.find(hostDir);
    if (it != nodes_.end()) Erase(it, wayChanged, name);
}

// A change in a directory may rename or remove a directory below it, so every listing kept for
// a path under it is dropped too.
void DirectoryCache::InvalidateTree(const std::string& hostDir) {
    // The paths below it lie together in the ordered index: only those are looked at.
    const std::string prefix = hostDir == "/" ? hostDir : hostDir + "/";
    std::vector<std::string> doomed;
    if (nodes_.find(hostDir) != nodes_.end()) doomed.push_back(hostDir);
    for (auto it = ordered_.lower_bound(prefix);
         it != ordered_.end() && it->compare(0, prefix.size(), prefix) == 0; ++it) {
        doomed.emplace_back(*it);
    }
    for (const std::string& path : doomed) Invalidate(path);
}

bool DirectoryCache::StillCurrent(const std::string& hostDir, const Node& node) const {
    if (!node.trusted) return false;
    struct stat st {};
    return stat(hostDir.c_str(), &st) == 0 && st.st_dev == node.dev && st.st_ino == node.ino &&
           Nanoseconds(st.st_ctim) == node.ctimeNs;
}

bool DirectoryCache::SameAsRead(const Node& node) const {
    struct stat st {};
    return node.trusted && fstat(node.fd, &st) == 0 && st.st_dev == node.dev &&
           st.st_ino == node.ino && Nanoseconds(st.st_ctim) == node.ctimeNs;
}

// The directory's path still leads to the directory its descriptor holds when its parent was
// confirmed within this operation and still names it by the same inode.
bool DirectoryCache::ReachedFromConfirmedParent(const std::string& hostDir,
                                                const Node& node) const {
    return node.fd >= 0 && NamedByConfirmedParent(hostDir, node.dev, node.ino);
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
    confirmedPath_ = node.listing->hostPath;
    confirmed_ = node.listing;
    confirmedDev_ = node.dev;
}

bool DirectoryCache::Watch(const std::shared_ptr<const Listing>& listing) {
    if (!listing) return false;
    const auto found = nodes_.find(listing->hostPath);
    if (found == nodes_.end() || found->second.listing != listing || found->second.stale) {
        return false;
    }
    Node& node = found->second;
    if (node.wd >= 0) return true;
    if (inotify_ < 0 || !node.local || !node.trusted) return false;
    // The watch is set before the check, so no change after the check goes unreported. A
    // directory with its descriptor at hand (one on the way down, just confirmed) is watched and
    // checked through it, without walking its whole path again.
    const std::string through =
        node.fd >= 0 ? "/proc/self/fd/" + std::to_string(node.fd) : listing->hostPath;
    const int wd = inotify_add_watch(inotify_, through.c_str(), WatchMask);
    if (wd < 0) return false;
    if (!(node.fd >= 0 ? SameAsRead(node) : StillCurrent(listing->hostPath, node))) {
        ReleaseWatch(wd);
        return false;
    }
    node.wd = wd;
    node.listing->watched = true;
    watched_[wd].push_back(listing->hostPath);
    return true;
}

bool DirectoryCache::Confirm(const std::shared_ptr<const Listing>& listing, bool wayWatched) {
    if (!listing) return false;
    const auto found = nodes_.find(listing->hostPath);
    if (found == nodes_.end() || found->second.listing != listing || found->second.stale) {
        return false;
    }
    const Node& node = found->second;
    if (node.wd >= 0 && wayWatched) {
        Confirmed(node);
        return true;
    }
    if (!node.trusted) return false;
    // Its own descriptor tells that the directory itself is unchanged; that its path still
    // leads to it only the watches above it tell (a rename there is reported), else the path
    // is asked.
    if (!(wayWatched && node.fd >= 0 ? SameAsRead(node) : StillCurrent(listing->hostPath, node))) {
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
// the bound then are only the directories on that one way. nullptr: none to evict.
const std::string* DirectoryCache::EvictionVictim(const std::string& justRead) {
    const auto above = [&justRead](const std::string& path) {
        return justRead.size() > path.size() &&
               (path.back() == '/' || justRead[path.size()] == '/') &&
               justRead.compare(0, path.size(), path) == 0;
    };
    constexpr int Looks = 64;
    if (++evictions_ % 4 != 0) {
        int looked = 0;
        for (auto it = std::next(lru_.begin()); it != lru_.end() && looked < Looks;
             ++it, ++looked) {
            if (it->node->wd >= 0 || it->node->fd >= 0 || above(it->path)) continue;
            return &it->path;
        }
    }
    int looked = 0;
    for (auto it = lru_.rbegin(); it != lru_.rend() && looked < Looks; ++it, ++looked) {
        if (it->path != justRead && !above(it->path)) return &it->path;
    }
    return nullptr;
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
            current = node.fd >= 0 && ReachedFromConfirmedParent(hostDir, node)
                          ? SameAsRead(node)
                          : StillCurrent(hostDir, node);
        } else if (!current) {
            // A directory on the way to many others (a tree search's upper levels) is worth a
            // watch. The watch is set before the check, so no change after the check goes
            // unreported.
            const int wd = inotify_ >= 0 && node.local && node.trusted
                               ? inotify_add_watch(inotify_, hostDir.c_str(), WatchMask)
                               : -1;
            current = StillCurrent(hostDir, node);
            if (current && wd >= 0) {
                node.wd = wd;
                node.listing->watched = true;
                watched_[wd].push_back(hostDir);
            } else {
                ReleaseWatch(wd);
            }
        }
        if (current) {
            ++counters_.hits;
            lru_.splice(lru_.begin(), lru_, node.lru);
            confirmedPath_ = hostDir;
            confirmed_ = node.listing;
            confirmedDev_ = node.dev;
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
    lru_.push_front(Recent{hostDir, nullptr});
    node.lru = lru_.begin();
    node.listing = listing;
    entryCount_ += listing->entries.size();
    if (node.wd >= 0) watched_[node.wd].push_back(hostDir);
    const int fd = node.fd;
    node.fd = -1;
    const auto placed = nodes_.emplace(hostDir, std::move(node)).first;
    ordered_.insert(placed->first);
    Node& kept = placed->second;
    kept.lru->node = &kept;
    KeepDescriptor(hostDir, kept, fd);
    confirmedPath_ = hostDir;
    confirmed_ = listing;
    confirmedDev_ = kept.dev;
    while (nodes_.size() > MaxListings || (entryCount_ > MaxEntries && nodes_.size() > 1)) {
        const std::string* victim = EvictionVictim(hostDir);
        if (victim == nullptr) break;
        Erase(nodes_.find(*victim));
    }
    return listing;
}

// A watched directory whose watch reported a change of its names is read again in place: the
// watch has been there since before the first read, so it stays, and so do the listings kept
// below it. nullptr when it is not the same directory any more (then it is dropped).
std::shared_ptr<Listing> DirectoryCache::ReadAgain(const std::string& hostDir, Node& node) {
    if (node.wd < 0) return nullptr;
    Fd own;
    int fd = node.fd;
    if (fd < 0) {
        own.reset(OpenWithoutLinks(hostDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        fd = own.get();
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_dev != node.dev || st.st_ino != node.ino ||
        lseek(fd, 0, SEEK_SET) != 0) {
        return nullptr;
    }
    auto listing = std::make_shared<Listing>();
    if (!ReadEntries(fd, hostDir, mounts_, listing->entries)) return nullptr;
    listing->Index();
    listing->hostPath = hostDir;
    listing->watched = true;
    listing->dev = st.st_dev;
    listing->ino = st.st_ino;
    listing->ctimeNs = Nanoseconds(st.st_ctim);
    listing->trusted = listing->ctimeNs + ChangeTimeMarginNs < Nanoseconds(now);
    node.ctimeNs = listing->ctimeNs;
    node.trusted = listing->trusted;
    entryCount_ -= node.listing->entries.size();
    entryCount_ += listing->entries.size();
    node.listing = listing;
    node.stale = false;
    ++counters_.reads;
    lru_.splice(lru_.begin(), lru_, node.lru);
    Confirmed(node);
    return listing;
}

std::shared_ptr<Listing> DirectoryCache::Read(const std::string& hostDir, Node& node, bool watch) {
    DirectoryReadAhead::Ahead ahead;
    if (readAhead_) {
        std::vector<int> orphans;
        ahead = readAhead_->Take(hostDir, orphans);
        DisposeAheadWatches(orphans);
    }
    // Read ahead under a watch of its own that has reported nothing since (the reports were read
    // within this operation), and named by its parent as confirmed now: the directory as it is,
    // without opening it again. Its watch is adopted.
    if (ahead.listing && ahead.wd >= 0 && refreshed_ &&
        aheadSeen_.find(ahead.wd) == aheadSeen_.end() &&
        NamedByConfirmedParent(hostDir, ahead.listing->dev, ahead.listing->ino)) {
        node.wd = ahead.wd;
        node.dev = ahead.listing->dev;
        node.ino = ahead.listing->ino;
        node.ctimeNs = ahead.listing->ctimeNs;
        node.trusted = ahead.listing->trusted;
        node.local = true;
        ++counters_.readAhead;
        return std::move(ahead.listing);
    }
    std::shared_ptr<Listing> listing = ReadFromDisk(hostDir, node, watch, std::move(ahead.listing));
    // The watch made for the read ahead is not taken on (the main thread's own watch of the same
    // directory is the same watch).
    if (ahead.wd != node.wd) ReleaseWatch(ahead.wd);
    return listing;
}

std::shared_ptr<Listing> DirectoryCache::ReadFromDisk(const std::string& hostDir, Node& node,
                                                      bool watch, std::shared_ptr<Listing> ahead) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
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
    int fd = -1;
    // Below a parent confirmed within this call, the name is opened from the parent's
    // descriptor, as find does: the system need not walk the whole path again.
    if (const auto slash = hostDir.rfind('/');
        confirmed_ && slash != std::string::npos && slash > 0 &&
        std::string_view(hostDir).substr(0, slash) == confirmedPath_) {
        const auto parent = nodes_.find(confirmedPath_);
        if (parent != nodes_.end() && parent->second.fd >= 0) {
            fd = openat(parent->second.fd, hostDir.c_str() + slash + 1, OpenFlags);
        }
    }
    if (fd < 0) fd = OpenWithoutLinks(hostDir, OpenFlags);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE) && !open_.empty()) {
        ShedDescriptors();
        fd = OpenWithoutLinks(hostDir, OpenFlags);
    }
    if (fd < 0) {
        dropWatch();
        return nullptr;
    }
    // Identity and change time: what an unwatched listing is checked against when reused.
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        dropWatch();
        return nullptr;
    }
    node.dev = st.st_dev;
    node.ino = st.st_ino;
    node.ctimeNs = Nanoseconds(st.st_ctim);
    node.trusted = node.ctimeNs + ChangeTimeMarginNs < Nanoseconds(now);
    // Read ahead while the directory had the identity and change time it has now: the same
    // entries, and the same permissions (a change of mode, owner or access list changes the
    // change time), which the read-ahead found to let it be entered.
    if (ahead && !(node.trusted && ahead->dev == node.dev && ahead->ino == node.ino &&
                   ahead->ctimeNs == node.ctimeNs)) {
        ahead.reset();
    }
    // A directory whose names may be read but that may not be entered (r--) gives names that
    // lead nowhere: it counts as one that cannot be read.
    if (!ahead && faccessat(fd, ".", X_OK, AT_EACCESS) != 0) {
        close(fd);
        dropWatch();
        return nullptr;
    }
    // One file system per device number: its type is asked once a second, not for every
    // directory (a device number freed by an unmount may come back with another mount).
    FsType& fsType = fsTypes_[st.st_dev];
    if (fsType.askedNs == 0 || Nanoseconds(now) - fsType.askedNs > FsTypeLifeNs) {
        struct statfs fsInfo {};
        if (fstatfs(fd, &fsInfo) != 0) {
            close(fd);
            dropWatch();
            return nullptr;
        }
        fsType.type = static_cast<unsigned long>(fsInfo.f_type);
        fsType.askedNs = Nanoseconds(now);
    }
    auto listing = std::make_shared<Listing>();
    listing->hostPath = hostDir;
    listing->dev = node.dev;
    listing->ino = node.ino;
    listing->ctimeNs = node.ctimeNs;
    listing->trusted = node.trusted;
    const unsigned long type = fsType.type;
    node.local = Contains(LocalMagics, type);
    if (!node.local) dropWatch();
    if (Contains(VirtualMagics, type)) {
        close(fd);
        return listing;
    }

    if (ahead) {
        listing->entries = std::move(ahead->entries);
        listing->byUpper = std::move(ahead->byUpper);
        ++counters_.readAhead;
        node.fd = fd;
        return listing;
    }
    const bool failed = !ReadEntries(fd, hostDir, mounts_, listing->entries);
    if (failed) {
        close(fd);
        dropWatch();
        return nullptr;
    }
    node.fd = fd;
    listing->Index();
    return listing;
}

}  // namespace corvane::host
