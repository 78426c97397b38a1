// Directory listings by pattern and attribute mask, the enumeration of one listing, and the
// attributes of an entry (answered from the listing during a directory visit).

#include <fcntl.h>
#include <unistd.h>

#include "platform/HostPlatform.h"
#include "platform/HostState.h"

namespace corvane {

using namespace hostplatform;

namespace {

// A directory's text without the backslashes after it ("C:\A\" is "C:\A"; a root stays "C:").
std::string_view DirText(std::string_view dir) {
    while (dir.size() > 2 && dir.back() == '\\') dir.remove_suffix(1);
    return dir;
}

// The remembered directory's listing is what a resolution now would give: every listing on the
// way to it is watched, nothing was reported since, and its own listing is confirmed.
bool MemoCurrent(HostState& s) {
    const auto& m = s.memo;
    return m.valid && m.wayWatched && !s.cache.WayChangedSince(m.generation, m.host) &&
           s.cache.Confirm(m.listing, true);
}

// A name as it may stand in one directory: no path, no "." or "..", one the DOS view shows.
bool IsPlainName(std::string_view name) {
    return name != "." && name != ".." && name.find_first_of("\\/") == std::string_view::npos &&
           host::IsDosVisibleName(name);
}

// The name of path when it stands directly in the remembered directory; empty otherwise.
std::string_view NameInMemo(const HostState& s, std::string_view path) {
    const std::size_t n = s.memo.text.size();
    if (path.size() <= n + 1 || path[n] != '\\' || path.compare(0, n, s.memo.text) != 0) return {};
    const std::string_view name = path.substr(n + 1);
    return IsPlainName(name) ? name : std::string_view();
}

// The entry of a name in a listing, as a resolution of dir\name would find it: raises for an
// ambiguous or missing name.
const DirEntry& EntryOf(const host::Listing& listing, std::string_view name,
                        const std::string& path) {
    bool ambiguous = false;
    const DirEntry* entry = listing.Find(AsciiUpper(name), ambiguous);
    if (ambiguous) {
        Fail("ambiguous name: " + path + " (\"" + std::string(name) +
             "\" matches more than one entry)");
    }
    if (entry == nullptr) throw NotFoundError("file not found: " + path);
    return *entry;
}

// The attributes of a listed file or directory (the listing knows no write permission).
int AttributesOfEntry(const DirEntry& e) {
    int attr = e.kind == EntryKind::Directory ? AttrDirectory : 0;
    if (e.name.front() == '.') attr |= AttrHidden;
    return attr;
}

// The attributes of a listed entry; raises for one that is neither file nor directory.
int ListedEntryAttributes(const DirEntry& e, const std::string& path) {
    if (e.kind == EntryKind::Other) Fail("not a file or directory: " + path);
    return AttributesOfEntry(e);
}

// The entry of a name directly in the directory of the enumeration in progress, while nothing
// else was asked since its listing; nullptr when the path is not of that form. Raises for an
// ambiguous or missing name, as a resolution does.
const DirEntry* VisitEntry(HostState& s, const std::string& path) {
    const auto& m = s.memo;
    if (!m.valid || !m.visit || !s.enumerating || s.enumerationListing != m.listing.get()) {
        return nullptr;
    }
    // Answered from the listing only while it is what a resolution now would give: the names on
    // the way to it may have changed too (a twin differing in case), which only watches on the
    // whole way report.
    s.cache.Refresh();
    if (!MemoCurrent(s)) return nullptr;
    const std::string_view name = NameInMemo(s, path);
    if (name.empty()) return nullptr;
    return &EntryOf(*m.listing, name, path);
}

// Write permission of a resolved entry; a name of the remembered directory is checked relative
// to it, which spares the system the walk down the whole path for each name of a visit.
bool WritableName(HostState& s, const Resolved& r) {
    if (!r.viaMemo) return Writable(r.host);
    auto& m = s.memo;
    int fd = s.cache.DescriptorOf(m.listing.get());
    if (fd < 0) {
        if (!m.fd) m.fd.reset(open(m.host.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        fd = m.fd.get();
    }
    if (fd < 0) return Writable(r.host);
    // The effective ids, as an open for writing would use them (and no credential copy).
    return faccessat(fd, r.lastName.c_str(), W_OK, AT_EACCESS) == 0;
}

// "DIR\PATTERN" split into the directory (a path ParseDosPath reads) and the pattern.
std::pair<std::string, std::string> SplitSpec(const std::string& spec) {
    const auto slash = spec.rfind('\\');
    if (slash != std::string::npos) return {spec.substr(0, slash + 1), spec.substr(slash + 1)};
    if (spec.size() >= 2 && spec[1] == ':' && IsDriveLetter(spec[0])) {
        return {spec.substr(0, 2) + ".", spec.substr(2)};  // that drive's current directory
    }
    return {".", spec};
}

// The listing of the directory the previous listing call read, when dir names it by the same
// text and it is unchanged since (after the change reports were read); nullptr otherwise.
std::shared_ptr<const host::Listing> VisitListing(HostState& s, const std::string& dir,
                                                  bool refreshed) {
    auto& m = s.memo;
    // Its names hold only while the watches above it report nothing: they are read first.
    if (!m.valid || !m.visit || !IsAbsoluteDos(dir) || !refreshed) {
        return nullptr;
    }
    // The text still leads to this directory only while every listing on the way is watched;
    // otherwise it is resolved again.
    if (DirText(dir) != m.text || !MemoCurrent(s)) return nullptr;
    return m.listing;
}

// Keeps what a file listing of an absolute directory read and handed out, for the details of
// the files found there; a directory whose change time was too recent to tell a later change
// apart is not kept.
constexpr std::size_t MaxListedDirs = 1'000'000;
constexpr std::size_t MaxListedNames = 4'000'000;

void RecordListed(HostState& s, const std::string& dir,
                  const std::shared_ptr<const host::Listing>& kept,
                  const std::vector<const DirEntry*>& handedOut) {
    const host::Listing& listing = *kept;
    if (!IsAbsoluteDos(dir)) return;
    const std::string_view text = DirText(dir);
    if (s.listed.size() >= MaxListedDirs || s.listedNames + handedOut.size() > MaxListedNames) {
        s.listed.clear();
        s.listedNames = 0;
    }
    if (!listing.id.trusted) {
        if (const auto it = s.listed.find(text); it != s.listed.end()) {
            s.listedNames -= it->second.names.size();
            s.listed.erase(it);
        }
        return;
    }
    // A search lists a directory for one pattern: what the last listing handed out replaces
    // what an earlier one did.
    HostState::ListedDir& d = s.listed[std::string(text)];
    s.listedNames -= d.names.size();
    d = HostState::ListedDir{listing.hostPath, listing.id, {}, {}};
    d.upper.reserve(handedOut.size());
    d.names.reserve(handedOut.size());
    d.entries.reserve(handedOut.size());
    for (const DirEntry* e : handedOut) {
        d.upper.push_back(e->upper);
        d.names.push_back(e->name);
        d.entries.push_back(static_cast<std::uint32_t>(e - listing.entries.data()));
    }
    const auto& m = s.memo;
    if (m.valid && m.strong && m.listing == kept) {
        d.listing = kept;
        d.generation = m.generation;
    }
    s.listedNames += handedOut.size();
}

// The listing of a directory directly in the remembered one, found through its listing while
// every listing on the way is watched (a tree search going down); nullptr otherwise. Remembers
// the directory then, its text and paths grown in place.
std::shared_ptr<const host::Listing> ChildOfMemo(HostState& s, const std::string& dir) {
    auto& m = s.memo;
    if (!m.valid || !IsAbsoluteDos(dir)) return nullptr;
    const std::string_view text = DirText(dir);
    const std::string_view name = NameInMemo(s, text);
    if (name.empty() || !MemoCurrent(s)) return nullptr;
    // A directory on the way down is watched from now on: its subdirectories are then found
    // through it without asking it again.
    if (!s.cache.Watch(m.listing)) return nullptr;
    bool ambiguous = false;
    const DirEntry* e = m.listing->Find(AsciiUpper(name), ambiguous);
    if (ambiguous || e == nullptr || e->kind != EntryKind::Directory) return nullptr;
    // The remembered directory becomes the last step of the way down to the new one.
    HostState::WayStep up{m.text.size(), m.host.size(), m.dos.size(), m.listing, m.strong};
    if (m.host.back() != '/') m.host += '/';
    m.host += e->name;
    std::shared_ptr<const host::Listing> listing = s.cache.Get(m.host);
    if (!listing) {
        m.host.resize(up.hostSize);
        return nullptr;
    }
    m.text.append(text.substr(m.text.size()));
    m.dos += '\\';
    m.dos += e->upper;
    s.way.push_back(std::move(up));
    if (s.way.size() > HostState::MaxWaySteps) s.way.pop_front();
    const bool watched = listing->watched;
    RememberListing(s, listing, watched, true);
    m.visit = true;
    return listing;
}

// The listing of a directory directly in one of the directories the walk went down through to
// the remembered one (a tree search coming back up to a later sibling), found through that
// one's listing; nullptr otherwise. Each step was current when the walk went down from it to the
// next, and the remembered directory, below them all, is current now: so no way to a step has
// changed since, and a step's own listing is confirmed as the remembered one's would be.
std::shared_ptr<const host::Listing> ChildOfWay(HostState& s, const std::string& dir) {
    auto& m = s.memo;
    if (s.way.empty() || !m.valid || !IsAbsoluteDos(dir)) return nullptr;
    const std::string_view text = DirText(dir);
    const auto slash = text.rfind('\\');
    if (slash == std::string_view::npos) return nullptr;
    // The steps' texts are the remembered one's cut short: the parent is one of them only when
    // it begins the remembered text and ends where a step's does.
    const std::string_view parent = text.substr(0, slash);
    if (m.text.size() <= parent.size() || m.text[parent.size()] != '\\' ||
        m.text.compare(0, parent.size(), parent) != 0) {
        return nullptr;
    }
    std::size_t k = s.way.size();
    while (k > 0 && s.way[k - 1].textSize != parent.size()) --k;
    if (k == 0) return nullptr;
    if (!MemoCurrent(s)) {
        s.way.clear();
        return nullptr;
    }
    HostState::WayStep step = std::move(s.way[k - 1]);
    s.way.resize(k - 1);
    m.text.resize(step.textSize);
    m.host.resize(step.hostSize);
    m.dos.resize(step.dosSize);
    RememberListing(s, std::move(step.listing), step.strong, true);
    m.visit = false;
    return ChildOfMemo(s, dir);
}

std::vector<std::string> MatchingNames(HostState& s, const std::string& spec, int mask,
                                       bool enumeration, const host::Listing** from = nullptr) {
    const auto [dir, pattern] = SplitSpec(spec);
    if (!host::IsValidPattern(pattern)) Fail("invalid listing pattern: " + spec);
    std::vector<std::string> names;
    s.cache.BeginUnwatchedCall();
    std::shared_ptr<const host::Listing> listing = VisitListing(s, dir, false);
    if (!listing) {
        s.cache.Refresh();
        listing = VisitListing(s, dir, true);
        if (!listing) listing = ChildOfMemo(s, dir);
        if (!listing) listing = ChildOfWay(s, dir);
    }
    bool isRoot = false;
    if (listing) {
        isRoot = s.memo.dos.size() == 2;
    } else {
        s.memo.visit = false;
        const DosPath dp = ParseDosPath(s.drives, s.currentDrive, s.currentDirs, dir);
        // A root whose listing is at hand is ready; only otherwise is the drive asked.
        const host::Drive& drive = *FindDrive(s.drives, dp.letter);
        if (enumeration && !s.cache.Get(drive.root) && !RootReady(drive)) {
            Fail(std::string("drive not ready: ") + dp.letter + ":");
        }
        const Resolved r = ResolveDos(s, dp, spec);
        if (!r.exists || (r.kind != EntryKind::Directory && !r.linkToDirectory)) return names;
        listing = s.cache.Get(r.host);
        if (!listing) return names;  // unreadable: no names, as a missing directory
        isRoot = r.isRoot;
        if (IsAbsoluteDos(dir)) {
            Remember(s, std::string(DirText(dir)), r.letter, r.host, r.dos, listing,
                     r.watchedChain && listing->watched, r.watchedChain);
            s.memo.visit = true;
        }
    }
    if (from != nullptr) *from = listing.get();

    // Only hidden, system and directory entries must be asked for; a plain file always matches.
    const int extra = ~mask & (AttrHidden | AttrSystem | AttrDirectory);
    if ((mask & AttrDirectory) != 0 && !isRoot) {
        for (const char* dots : {".", ".."}) {
            if (host::WildcardMatches(pattern, dots)) names.emplace_back(dots);
        }
    }
    std::vector<const DirEntry*> handedOut;
    for (const DirEntry& e : listing->entries) {
        // Names the DOS view cannot tell apart cannot be addressed, so they are not offered.
        if (!e.unique) continue;
        int attr = 0;
        if (e.kind == EntryKind::Directory) {
            attr = AttrDirectory;
        } else if (e.kind != EntryKind::File) {
            continue;
        }
        if (e.name.front() == '.') attr |= AttrHidden;
        if ((attr & extra) != 0) continue;
        if (host::WildcardMatches(pattern, e.name)) {
            names.push_back(e.upper);
            if (!enumeration && e.kind == EntryKind::File) handedOut.push_back(&e);
        }
    }
    if (!enumeration) RecordListed(s, dir, listing, handedOut);
    return names;
}

}  // namespace

std::vector<std::string> HostPlatform::ListFiles(const std::string& spec, int mask) {
    const host::DirectoryCache::Operation operation(
        state_->cache, host::DirectoryCache::Operation::Kind::WalkStep);
    return MatchingNames(*state_, spec, mask, false);
}

std::string HostPlatform::FirstEntry(const std::string& spec, int mask) {
    const host::DirectoryCache::Operation operation(
        state_->cache, host::DirectoryCache::Operation::Kind::WalkStep);
    State& s = *state_;
    s.enumerating = false;
    s.enumerationListing = nullptr;
    s.enumeration = MatchingNames(s, spec, mask, true, &s.enumerationListing);
    s.enumerationPos = 0;
    s.enumerating = true;
    return NextEntry();
}

std::string HostPlatform::NextEntry() {
    State& s = *state_;
    if (!s.enumerating) Fail("no enumeration has been started");
    if (s.enumerationPos >= s.enumeration.size()) return {};
    return std::move(s.enumeration[s.enumerationPos++]);  // each name is handed out once
}

namespace {

// Watches every directory from the drive's root down to the one above hostDir, so that a walk
// started below the root finds each directory through the one above it, as from the root
// itself, instead of resolving its whole way again for every directory.
void WatchWayTo(HostState& s, char letter, const std::string& hostDir) {
    const host::Drive* drive = FindDrive(s.drives, letter);
    if (drive == nullptr) return;
    const std::string& root = drive->root;
    if (hostDir != root && !host::IsBelow(root, hostDir)) return;
    std::string at = root;
    for (std::size_t i = root.size(); i < hostDir.size();) {
        while (i < hostDir.size() && hostDir[i] == '/') ++i;
        std::size_t j = hostDir.find('/', i);
        if (j == std::string::npos) j = hostDir.size();
        if (i >= j) break;
        // Each listing is confirmed by the Get just before its watch (Watch asks that). Watched
        // for changes of names: that is what tells where the way leads (and such a watch costs
        // little in a directory of many names, such as /tmp or a home directory).
        const std::shared_ptr<const host::Listing> listing = s.cache.Get(at);
        if (!listing || !s.cache.Watch(listing, host::DirectoryCache::WatchFor::Names)) return;
        at = JoinHost(at, std::string_view(hostDir).substr(i, j - i));
        i = j;
    }
}

}  // namespace

void HostPlatform::BeginTreeWalk(const std::string& dir, const TreeWalkFiles& files) {
    const host::DirectoryCache::Operation operation(state_->cache);
    State& s = *state_;
    s.treeWalk = true;
    // Only a hint: a directory that cannot be resolved now is simply not read ahead.
    try {
        const Resolved r = ResolvePath(s, dir);
        if (r.exists && r.kind == EntryKind::Directory) {
            TreeWalkFiles wanted = files;
            std::erase_if(wanted.templates,
                          [](const std::string& t) { return !host::IsValidPattern(t); });
            // The workers start first: watching the way down from the drive's root may take
            // the main thread a while (a watch marks every name its directory has cached).
            s.cache.StartReadAhead(r.host, std::move(wanted));
            WatchWayTo(s, r.letter, r.host);
        }
    } catch (const PlatformError&) {
    }
}

void HostPlatform::EndTreeWalk() {
    state_->treeWalk = false;
    state_->cache.EndReadAhead();
}

void HostPlatform::WaitForTreeWalk() { state_->cache.WaitForReadAhead(); }

namespace {

int AttributesOf(const Resolved& r, const std::string& path) {
    if (!r.exists) throw NotFoundError("file not found: " + path);
    int attr = 0;
    if (r.kind == EntryKind::Directory) {
        attr = AttrDirectory;
    } else if (r.kind != EntryKind::File) {
        Fail("not a file or directory: " + path);
    }
    if (!r.isRoot && r.lastName.front() == '.') attr |= AttrHidden;
    return attr;
}

}  // namespace

int HostPlatform::FileAttributes(const std::string& path) {
    const host::DirectoryCache::Operation operation(state_->cache);
    const Resolved r = ResolvePath(*state_, path);
    int attr = AttributesOf(r, path);
    if (!WritableName(*state_, r)) attr |= AttrReadOnly;
    return attr;
}

int HostPlatform::ListedAttributes(const std::string& path) {
    const host::DirectoryCache::Operation operation(state_->cache);
    // An entry of the enumeration in progress is answered from its listing: no system call and
    // no new resolution for each name of a visit.
    if (const DirEntry* e = VisitEntry(*state_, path)) return ListedEntryAttributes(*e, path);
    return AttributesOf(ResolvePath(*state_, path), path);
}

std::vector<int> HostPlatform::ListedAttributesOf(const std::string& dir,
                                                  const std::vector<std::string>& names) {
    const host::DirectoryCache::Operation operation(
        state_->cache, host::DirectoryCache::Operation::Kind::WalkStep);
    State& s = *state_;
    // The directory is resolved now, once; each name is then looked up in its listing, as a
    // resolution of that name now would look it up (the same listings, confirmed the same way).
    std::shared_ptr<const host::Listing> listing;
    if (!names.empty()) {
        // The directory just listed, while every listing on the way to it is watched.
        s.cache.Refresh();
        if (s.memo.valid && DirText(dir) == s.memo.text && MemoCurrent(s)) {
            listing = s.memo.listing;
        } else {
            const Resolved r = ResolvePath(s, dir);
            if (r.exists && (r.kind == EntryKind::Directory || r.linkToDirectory)) {
                listing = s.cache.Get(r.host);
            }
        }
    }
    std::vector<int> attrs;
    attrs.reserve(names.size());
    std::string upper;
    // The names of an enumeration of this listing come in its order: each is first looked for
    // where the one before it was found (an entry the enumeration could hand out is a plain
    // name, so then it needs no other check).
    std::size_t cursor = 0;
    const auto handedOut = [](const DirEntry& e) { return e.unique && e.kind != EntryKind::Other; };
    for (const std::string& name : names) {
        if (listing) {
            const std::vector<DirEntry>& entries = listing->entries;
            while (cursor < entries.size() && !handedOut(entries[cursor])) ++cursor;
            if (cursor < entries.size() && entries[cursor].upper == name) {
                attrs.push_back(AttributesOfEntry(entries[cursor++]));
                continue;
            }
        }
        if (!listing || !IsPlainName(name)) {
            // The directory or the name gone since the enumeration: passed over.
            try {
                attrs.push_back(ListedAttributes(dir + "\\" + name));
            } catch (const NotFoundError&) {
                attrs.push_back(0);
            }
            continue;
        }
        // A visit asks for every entry of a directory: each name is put in upper case in one
        // buffer, and its path text is made only for a message.
        upper.assign(name);
        for (char& c : upper) c = host::AsciiUpper(c);
        bool ambiguous = false;
        const DirEntry* e = listing->Find(upper, ambiguous);
        if (e == nullptr && !ambiguous) {
            attrs.push_back(0);  // vanished since the enumeration: passed over
            continue;
        }
        if (e == nullptr || ambiguous || e->kind == EntryKind::Other) {
            const std::string path = dir + "\\" + name;
            ListedEntryAttributes(EntryOf(*listing, name, path), path);  // raises
        }
        attrs.push_back(AttributesOfEntry(*e));
        cursor = static_cast<std::size_t>(e - listing->entries.data()) + 1;
    }
    return attrs;
}

}  // namespace corvane
