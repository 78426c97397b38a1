// The directory cache's change reports: the watches it sets and gives up, the reports it reads
// once per operation, and what they drop (see the freshness rule in DirectoryCache.h).

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>

#include "platform/DirectoryCache.h"
#include "platform/DosText.h"
#include "platform/ReadAhead.h"

namespace corvane::host {

namespace {

// Watches handed to the reaper at once.
constexpr std::size_t RemovalBatch = 256;

}  // namespace

void DirectoryCache::StartReadAhead(const std::string& hostRoot, TreeWalkFiles files) {
    EndReadAhead();
    UpdateDescriptorShare();
    // The files read ahead are kept for the walk's own details step only: a walk of a million
    // files would otherwise leave their details behind with the listings.
    for (auto& [path, node] : nodes_) std::vector<FileAhead>().swap(node.files);
    filesAhead_ = 0;
    reportsReadNs_ = 0;  // the walk's first step reads them
    readAhead_ =
        std::make_unique<DirectoryReadAhead>(hostRoot, mounts_, inotify_, std::move(files));
}

void DirectoryCache::EndReadAhead() {
    if (!readAhead_) return;
    std::vector<WatchHandle> left = readAhead_->Finish();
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
    MarkAheadSeen(wd);
    // During a tree walk, removed on the reaper's thread, a batch at a time. Until then it may
    // still be given out for the same directory; its removal then is reported (IN_IGNORED) like
    // a change, so what was kept under it is read again.
    if (!reaper_) reaper_ = std::make_unique<WatchReaper>();
    toRemove_.emplace_back(inotify_, wd);
    if (toRemove_.size() >= RemovalBatch) reaper_->Remove(toRemove_);
}

// A watch set and not kept: one a kept directory holds stays (asked for a watch of a directory
// already watched, the system gives the same one).
void DirectoryCache::ReleaseWatch(int wd) {
    if (wd >= 0 && watched_.find(wd) == watched_.end()) RemoveWatch(wd);
}

// Watches made for reads ahead that were not adopted: removed unless a kept listing holds the
// same watch.
void DirectoryCache::DisposeAheadWatches(std::vector<WatchHandle>& watches) {
    for (WatchHandle& w : watches) ReleaseWatch(w.release());
    watches.clear();
}

// Watch numbers grow from 1 within one inotify instance: one bit each.
void DirectoryCache::MarkAheadSeen(int wd) {
    if (wd < 0) return;
    const auto at = static_cast<std::size_t>(wd);
    if (at >= aheadSeen_.size()) aheadSeen_.resize(std::max(at + 1, aheadSeen_.size() * 2));
    aheadSeen_[at] = true;
}

bool DirectoryCache::AheadSeen(int wd) const {
    return wd >= 0 && static_cast<std::size_t>(wd) < aheadSeen_.size() &&
           aheadSeen_[static_cast<std::size_t>(wd)];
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

void DirectoryCache::UseWatches(bool use) {
    useWatches_ = use;
    Clear();
}

void DirectoryCache::Clear() {
    ++generation_;
    changes_.clear();
    open_.clear();
    confirmed_.reset();
    confirmedPath_ = {};
    ordered_.clear();
    lastNode_ = nullptr;
    way_.clear();
    nodes_.clear();
    watched_.clear();
    namesOnly_.clear();
    lru_.clear();
    entryCount_ = 0;
    ResetWatches();
}

void DirectoryCache::StartOperation(Operation::Kind kind) {
    confirmed_.reset();
    confirmedPath_ = {};
    refreshed_ = kind == Operation::Kind::WalkStep && readAhead_ && reportsReadNs_ != 0 &&
                 MonotonicNs() - reportsReadNs_ < walkReportsAgeNs_;
}

void DirectoryCache::BeginUnwatchedCall() {
    if (operations_ == 0) StartOperation();
}

void DirectoryCache::Refresh() {
    if (operations_ > 0 && refreshed_) return;
    StartOperation();
    // Nothing watched, nothing to drop (reports of removed watches are ignored anyway).
    if (inotify_ < 0 || (watched_.empty() && !readAhead_)) return;
    if (readAhead_) reportsReadNs_ = MonotonicNs();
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
            if (readAhead_) MarkAheadSeen(ev->wd);
            const auto it = watched_.find(ev->wd);
            if (it == watched_.end()) continue;
            // Copies: what follows may drop these directories' nodes, and their keys with them.
            const std::vector<std::string> dirs(it->second.begin(), it->second.end());
            // A file written to: its names stand, only the details read with them do not.
            if ((ev->mask & (IN_ALL_EVENTS | IN_IGNORED | IN_UNMOUNT)) == IN_MODIFY) {
                for (const std::string& d : dirs) {
                    if (const auto node = nodes_.find(d); node != nodes_.end()) {
                        node->second.files.clear();
                    }
                }
                continue;
            }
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
                        confirmedPath_ = {};
                    }
                    InvalidateTree(JoinHostPath(d, ev->name));
                } else {
                    InvalidateTree(d);
                }
            }
        }
    }
    CheckNamesOnly();
    refreshed_ = true;
}

// A directory watched for its names only reports no change of itself: it shows the identity it
// was read with, or what lies below it may no longer be reached (its permissions changed).
void DirectoryCache::CheckNamesOnly() {
    for (std::size_t n = 0; n < namesOnly_.size();) {
        const auto it = nodes_.find(namesOnly_[n]);
        if (it == nodes_.end() || StillCurrent(it->first, it->second)) {
            ++n;
            continue;
        }
        // Its node leaves namesOnly_, and so may others below it: looked through again.
        InvalidateTree(std::string(namesOnly_[n]));
        n = 0;
    }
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
        const bool below = IsBelow(d, hostDir);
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

void DirectoryCache::NoteWayChange(std::string hostDir, std::string_view name) {
    ++generation_;
    changes_.push_back(WayChange{generation_, std::move(hostDir), AsciiUpper(name)});
    if (changes_.size() > MaxWayChanges) changes_.pop_front();
}

void DirectoryCache::Erase(NodeMap::iterator it, bool wayChanged, std::string_view name) {
    Node& node = it->second;
    // Only names resolved through watched listings are held beyond one call; they hold while
    // no directory name on their way changes (a listing itself is confirmed when it is used).
    if (node.fd) {
        node.fd.reset();
        open_.erase(std::remove(open_.begin(), open_.end(), it->first), open_.end());
    }
    if (confirmed_ == node.listing) {
        confirmed_.reset();
        confirmedPath_ = {};
    }
    if (lastNode_ == &node) lastNode_ = nullptr;
    if (node.onWay) way_.erase(std::find(way_.begin(), way_.end(), &node));
    lru_.erase(node.lru);
    if (node.namesOnly) std::erase(namesOnly_, *node.place);
    ordered_.erase(node.place);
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
    // The path itself goes to the change noted, not a copy of it.
    auto gone = nodes_.extract(it);
    if (gone.mapped().wd >= 0 && wayChanged) NoteWayChange(std::move(gone.key()), name);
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

}  // namespace corvane::host
