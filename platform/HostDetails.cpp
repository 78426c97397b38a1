// The details of the files a search found (status and version block), read from the
// directories the search listed: each directory, and each one on the way down to it, is opened
// once and shown unchanged since it was listed (same identity, same change time), so its names
// still lead where they led; then every file is asked relative to its directory's descriptor, on
// several threads. Anything not shown current this way is asked as the single calls ask it.

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <numeric>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/DetailsIndex.h"
#include "platform/FileStatus.h"
#include "platform/Handles.h"
#include "platform/HostPlatform.h"
#include "platform/HostState.h"
#include "platform/VersionResource.h"

namespace corvane {

using namespace hostplatform;

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool UnderThreadSanitizer = true;
#else
constexpr bool UnderThreadSanitizer = false;
#endif

// Runs work(0..n-1) on a few threads; small batches stay on the calling thread. ownDescriptors:
// the threads it starts open and close descriptors of their own only, in descriptor tables of
// their own (a copy of the process's), so that they do not wait for each other on the one table:
// what they open is not seen by the rest of the process.
template <typename Work>
void ParallelFor(std::size_t n, const Work& work, bool ownDescriptors = false) {
    constexpr std::size_t PerThread = 64;
    // Threads sharing the one table stop gaining beyond a few.
    const std::size_t most = ownDescriptors ? 16 : 8;
    // The processors the process may use now (taskset, a container), one system call.
    const std::size_t cores = host::UsableProcessors();
    const std::size_t wanted = std::min<std::size_t>({cores, most, n / PerThread + 1});
    if (wanted <= 1) {
        for (std::size_t i = 0; i < n; ++i) work(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    auto run = [&] {
        constexpr std::size_t Step = 16;
        for (std::size_t from; (from = next.fetch_add(Step)) < n;) {
            for (std::size_t i = from; i < std::min(n, from + Step); ++i) work(i);
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(wanted - 1);
    for (std::size_t t = 1; t < wanted; ++t) {
        threads.emplace_back([&] {
            // Without a table of its own the thread still works, only slower. ThreadSanitizer
            // takes a descriptor number for one file in every thread, so there they share it.
            if (ownDescriptors && !UnderThreadSanitizer) unshare(CLONE_FILES);
            run();
        });
    }
    run();
    for (std::thread& t : threads) t.join();
}

// A directory of the group, listed or not, and as it is now: its descriptor when it is the one
// listed, unchanged. Verify sets fd and current on a worker thread; a worker that reads fd (of
// the directory above its own) has waited for it, and the last one done with a directory only
// on the way closes it (the counts of ReadGroupDetails).
struct Check {
    HostState::ListedDir* listed = nullptr;  // none: never listed, its files are asked alone
    bool needed = false;                     // files are read in it (else it is only on the way)
    host::Fd fd{};
    bool current = false;
    std::size_t above = SIZE_MAX;  // the check of the directory that holds it; none for a root
    std::size_t depth = 0;         // the checks above it
    int onTheWay = -1;             // it and every directory above it current: 1, not: 0
    std::size_t cursor = 0;        // the position in its listing after the name found last
    bool anchored = false;         // shown current with its way by a group before: not checked
    std::string_view text;         // its DOS path, as the requests give it
};

// Opens the directory of check n as it is now and tells whether it is the one listed. Below a
// directory checked already (done), it is opened by its one name from that directory's
// descriptor, so a deep directory costs no more than one near the root; a directory below one
// not shown current is not opened at all (its files are asked alone anyway).
void Verify(std::vector<Check>& checks, std::size_t n, std::vector<std::atomic<bool>>& done) {
    Check& c = checks[n];
    const std::string& host = c.listed->host;
    int above = -1;
    std::string_view name;
    bool open = true;
    if (c.above != SIZE_MAX && checks[c.above].listed != nullptr) {
        done[c.above].wait(false);
        const Check& up = checks[c.above];
        const std::string& upHost = up.listed->host;
        const std::size_t slash = host.rfind('/');
        open = up.current;
        const bool below = slash != std::string::npos &&
                           ((slash == 0 && upHost == "/") ||
                            (slash == upHost.size() && host.compare(0, slash, upHost) == 0));
        if (below) {
            above = up.fd.get();
            name = std::string_view(host).substr(slash + 1);
        }
    }
    if (open) {
        // The name is the last of host, so its end is host's end: it is zero-terminated.
        c.fd = host::Fd(
            above >= 0 ? openat(above, name.data(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                       : host::OpenWithoutLinks(host, O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (c.fd) {
        struct stat st {};
        c.current = fstat(c.fd.get(), &st) == 0 && c.listed->id.Unchanged(st);
        if (!c.current) c.fd.reset();
    }
    done[n].store(true, std::memory_order_release);
    done[n].notify_all();
}

// The directory of check n and every listed one above it are shown current. The way starts at
// the highest listed directory of an unbroken run (a search started below a drive's root lists
// nothing above its start): that one was opened by its whole path, without links, so its path
// leads to it whatever lies above. way: room for the walk, kept between calls.
bool OnTheWay(std::vector<Check>& checks, std::size_t n, std::vector<std::size_t>& way) {
    way.clear();
    std::size_t at = n;
    while (at != SIZE_MAX && checks[at].listed != nullptr && checks[at].onTheWay < 0) {
        way.push_back(at);
        at = checks[at].above;
    }
    bool current = at == SIZE_MAX || checks[at].listed == nullptr || checks[at].onTheWay == 1;
    for (auto it = way.rbegin(); it != way.rend(); ++it) {
        current = current && checks[*it].current;
        checks[*it].onTheWay = current ? 1 : 0;
    }
    return checks[n].onTheWay == 1;
}

}  // namespace

struct HostPlatform::GroupAnchor {
    std::string text;  // the directory's text, as the requests give it
    HostState::ListedDir* listed = nullptr;
    host::Fd fd;  // empty: no anchor
};

std::vector<FileDetailResult> HostPlatform::ReadFileDetails(
    const std::vector<FileDetailRequest>& requests) {
    const host::DirectoryCache::Operation operation(state_->cache);
    std::vector<FileDetailResult> results(requests.size());
    const std::vector<std::size_t> rest = AnswerReadAhead(requests, results);
    if (rest.size() == requests.size()) return ReadListedDetails(requests);
    std::vector<FileDetailRequest> asked;
    asked.reserve(rest.size());
    for (const std::size_t i : rest) asked.push_back(requests[i]);
    std::vector<FileDetailResult> read = ReadListedDetails(asked);
    for (std::size_t n = 0; n < rest.size(); ++n) results[rest[n]] = std::move(read[n]);
    return results;
}

// A file's details read with its directory answer while that directory's listing is the one the
// search listed it from, still kept and watched with its whole way, and its watch has told of no
// change to its names or files since (the cache's rule for files read ahead).
std::vector<std::size_t> HostPlatform::AnswerReadAhead(
    const std::vector<FileDetailRequest>& requests, std::vector<FileDetailResult>& results) {
    State& s = *state_;
    std::vector<std::size_t> rest;
    s.cache.Refresh();
    if (!s.cache.HasFilesAhead()) {
        rest.resize(requests.size());
        std::iota(rest.begin(), rest.end(), std::size_t{0});
        return rest;
    }
    const std::string* dir = nullptr;  // the directory of the requests before
    HostState::ListedDir* listed = nullptr;
    std::shared_ptr<const host::Listing> listing;
    std::size_t cursor = 0;  // in listed's names, after the one found last
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const FileDetailRequest& q = requests[i];
        if (dir == nullptr || (q.dir != dir && *q.dir != *dir)) {
            dir = q.dir;
            const auto rec = s.listed.find(*q.dir);
            listed = rec == s.listed.end() ? nullptr : &rec->second;
            listing = listed != nullptr ? listed->listing.lock() : nullptr;
            if (listing && s.cache.WayChangedSince(listed->generation, listed->host)) {
                listing.reset();
            }
            cursor = 0;
        }
        const FileDetailResult* ahead = nullptr;
        if (listing) {
            const std::size_t found = FindListedName(*listed, *q.name, cursor);
            if (found != SIZE_MAX) {
                ahead = s.cache.FileAheadOf(listing.get(), listed->entries[found], q.version);
            }
        }
        if (ahead == nullptr) {
            rest.push_back(i);
            continue;
        }
        results[i] = *ahead;
        if (!q.version) results[i].versionBlock.clear();
        ++s.detailsReadAhead;
        ++s.detailsFromListings;
    }
    return rest;
}

std::vector<FileDetailResult> HostPlatform::ReadListedDetails(
    const std::vector<FileDetailRequest>& requests) {
    // The directories whose files are read hold a descriptor each while they are read: as many
    // at once as a share of the process's limit allows, the rest in later groups. The requests
    // are taken in the order of their directories' paths, so that a group's directories lie
    // together and each group goes on below the last directory of the one before (its anchor),
    // without checking the way down to it again: a chain deeper than the share of descriptors
    // is checked once, not once for each group.
    const std::size_t most = host::DescriptorShare(4, 8, 4096);
    std::vector<std::size_t> order(requests.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return requests[a].dir != requests[b].dir && *requests[a].dir < *requests[b].dir;
    });
    std::vector<FileDetailRequest> sorted;
    sorted.reserve(requests.size());
    for (const std::size_t i : order) sorted.push_back(requests[i]);
    std::vector<FileDetailResult> read(requests.size());
    const std::span<const FileDetailRequest> all(sorted);
    GroupAnchor anchor;
    std::size_t from = 0;
    while (from < sorted.size()) {
        std::size_t to = from;
        std::size_t dirs = 0;
        const std::string* last = nullptr;
        for (; to < sorted.size(); ++to) {
            if (last == nullptr || *sorted[to].dir != *last) {
                if (dirs == most) break;
                ++dirs;
                last = sorted[to].dir;
            }
        }
        ReadGroupDetails(all.subspan(from, to - from),
                         std::span<FileDetailResult>(read).subspan(from, to - from), anchor);
        from = to;
    }
    std::vector<FileDetailResult> results(requests.size());
    for (std::size_t n = 0; n < order.size(); ++n) results[order[n]] = std::move(read[n]);
    return results;
}

void HostPlatform::ReadGroupDetails(std::span<const FileDetailRequest> requests,
                                    std::span<FileDetailResult> results, GroupAnchor& anchor) {
    State& s = *state_;

    // The directories to check: each one asked for and every one above it, each once; each
    // knows the one above it, so a deep directory's way is walked once for all its files.
    std::vector<Check> checks;
    checks.reserve(2 * requests.size());
    TextIndex checkOf;
    checkOf.Reset(2 * requests.size());
    auto checkFor = [&](std::string_view text) -> std::size_t {
        const std::size_t made = checks.size();
        std::size_t first = SIZE_MAX;  // the check of text
        std::size_t below = SIZE_MAX;  // the check made last, waiting for the one above it
        for (std::string_view up = text;;) {
            const auto [at, added] = checkOf.Emplace(up, checks.size());
            const bool anchored = added && anchor.fd && up == anchor.text;
            if (anchored) {
                // Shown current, its way too, within this operation: the way above it is not
                // walked again.
                Check c;
                c.listed = anchor.listed;
                c.text = up;
                c.fd = std::move(anchor.fd);
                c.current = true;
                c.onTheWay = 1;
                c.anchored = true;
                checks.push_back(std::move(c));
            } else if (added) {
                const auto rec = s.listed.find(up);
                Check c;
                c.listed = rec == s.listed.end() ? nullptr : &rec->second;
                c.text = up;
                checks.push_back(std::move(c));
            }
            if (below != SIZE_MAX) checks[below].above = at;
            if (first == SIZE_MAX) first = at;
            if (!added || anchored) break;
            below = at;
            const auto slash = up.rfind('\\');
            if (up.size() <= 2 || slash == std::string_view::npos || slash < 2) break;
            up = up.substr(0, slash);
        }
        // The checks made here, each held by the next one or by one made before.
        for (std::size_t c = checks.size(); c-- > made;) {
            checks[c].depth = checks[c].above == SIZE_MAX ? 0 : checks[checks[c].above].depth + 1;
        }
        // Files are read only in a listed directory.
        checks[first].needed = checks[first].listed != nullptr;
        return first;
    };
    // Requests of one directory often come one after another.
    std::vector<std::size_t> checkOfRequest(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const bool asBefore = i > 0 && (requests[i].dir == requests[i - 1].dir ||
                                        *requests[i].dir == *requests[i - 1].dir);
        checkOfRequest[i] = asBefore ? checkOfRequest[i - 1] : checkFor(*requests[i].dir);
    }
    // Each directory after the one above it: a thread that comes to a directory before the one
    // above it is checked waits for it, and that one was handed out earlier. The depth is the
    // requests' (a drive's root on the file system's, "/", is as deep there as "/A" below it).
    std::vector<std::pair<std::size_t, std::size_t>> byDepth;  // depth, check
    byDepth.reserve(checks.size());
    for (std::size_t c = 0; c < checks.size(); ++c) {
        if (checks[c].listed != nullptr && !checks[c].anchored) {
            byDepth.emplace_back(checks[c].depth, c);
        }
    }
    std::stable_sort(byDepth.begin(), byDepth.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::atomic<bool>> done(checks.size());
    for (std::size_t c = 0; c < checks.size(); ++c) {
        if (checks[c].anchored) done[c].store(true, std::memory_order_relaxed);
    }
    // A directory only on the way is closed once every directory below it is checked, so that a
    // deep way does not hold a descriptor for each of its levels at once.
    // Counts the directory's own check and each one below it; the last to finish closes it.
    std::vector<std::atomic<int>> below(checks.size());
    for (const auto& [depth, c] : byDepth) {
        below[c].fetch_add(1, std::memory_order_relaxed);
        if (checks[c].above != SIZE_MAX && checks[checks[c].above].listed != nullptr) {
            below[checks[c].above].fetch_add(1, std::memory_order_relaxed);
        }
    }
    const auto release = [&](std::size_t c) {
        if (!checks[c].needed) checks[c].fd.reset();
    };
    ParallelFor(byDepth.size(), [&](std::size_t n) {
        const std::size_t c = byDepth[n].second;
        Verify(checks, c, done);
        if (below[c].fetch_sub(1, std::memory_order_acq_rel) == 1) release(c);
        const std::size_t up = checks[c].above;
        if (up != SIZE_MAX && checks[up].listed != nullptr &&
            below[up].fetch_sub(1, std::memory_order_acq_rel) == 1) {
            release(up);
        }
    });
    // Only the directories whose files are read keep their descriptors.
    for (Check& c : checks) {
        if (!c.needed) c.fd.reset();
    }
    // The highest listed directory of a run was opened by its host path: whether its DOS path
    // still leads there (no name above it changed or got a twin of another case) the
    // resolution tells.
    for (Check& c : checks) {
        if (c.listed == nullptr || !c.current || c.anchored ||
            (c.above != SIZE_MAX && checks[c.above].listed != nullptr)) {
            continue;
        }
        try {
            const Resolved r = ResolvePath(s, std::string(c.text));
            c.current = r.exists && r.kind == EntryKind::Directory && r.host == c.listed->host;
        } catch (const PlatformError&) {
            c.current = false;
        }
        if (!c.current) c.fd.reset();
    }

    // Each file by its host name in a directory shown current; the rest as the single calls.
    struct Work {
        std::size_t request;
        int dirFd;
        const std::string* name;
    };
    std::vector<Work> work;
    work.reserve(requests.size());
    std::vector<std::size_t> single;
    std::vector<std::size_t> way;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        Check& c = checks[checkOfRequest[i]];
        std::size_t found = SIZE_MAX;
        if (c.needed && OnTheWay(checks, checkOfRequest[i], way)) {
            found = FindListedName(*c.listed, *requests[i].name, c.cursor);
        }
        if (found != SIZE_MAX) {
            work.push_back({i, c.fd.get(), &c.listed->names[found]});
        } else {
            single.push_back(i);
        }
    }
    // Each file is opened and closed by the thread that reads it; the directories' descriptors
    // are open before the threads start.
    std::vector<char> again(work.size(), 0);
    ParallelFor(
        work.size(),
        [&](std::size_t n) {
            const Work& w = work[n];
            again[n] = !host::ReadFileStatus(w.dirFd, w.name->c_str(), requests[w.request].version,
                                             results[w.request]);
        },
        true);
    // The last directory stays open for the next group, when it and its way were shown current.
    anchor.fd.reset();
    if (!requests.empty()) {
        Check& last = checks[checkOfRequest.back()];
        if (last.needed && last.fd && last.onTheWay == 1) {
            anchor.text = *requests.back().dir;
            anchor.listed = last.listed;
            anchor.fd = std::move(last.fd);
        }
    }
    // The files not read for want of descriptors are asked once the directories' are closed.
    for (Check& c : checks) c.fd.reset();
    for (std::size_t n = 0; n < work.size(); ++n) {
        if (again[n] == 0) {
            ++s.detailsFromListings;
        } else {
            single.push_back(work[n].request);
        }
    }
    for (const std::size_t i : single) results[i] = ReadOneFileDetails(requests[i]);
}

// One file whose directory was not shown current: its path resolved now, then read like the
// others, from its directory's descriptor and one descriptor of its own.
FileDetailResult HostPlatform::ReadOneFileDetails(const FileDetailRequest& request) {
    State& s = *state_;
    FileDetailResult r;
    const std::string full = *request.dir + "\\" + *request.name;
    try {
        const Resolved found = ResolvePath(s, full);
        if (!found.exists || found.kind != EntryKind::File) {
            r.gone = !found.exists || found.kind == EntryKind::Directory;
            return r;
        }
        int dirFd = -1;
        if (found.viaMemo) dirFd = s.cache.DescriptorOf(s.memo.listing.get());
        if (dirFd < 0) dirFd = s.cache.DescriptorOf(found.parentListing.get());
        host::Fd own;
        if (dirFd < 0 && !found.parentHost.empty()) {
            own = host::Fd(
                host::OpenWithoutLinks(found.parentHost, O_PATH | O_DIRECTORY | O_CLOEXEC));
            dirFd = own.get();
        }
        if (dirFd >= 0 && host::ReadFileStatus(dirFd, found.lastName.c_str(), request.version, r))
            return r;
    } catch (const NotFoundError&) {
        r.gone = true;
        return r;
    } catch (const PlatformError&) {
        return r;
    }
    // No descriptor to be had: the single calls, each by its path.
    r = Platform::ReadFileDetails({request}).front();
    return r;
}

std::uint64_t HostPlatform::DetailsFromListings() const { return state_->detailsFromListings; }

std::uint64_t HostPlatform::DetailsReadAhead() const { return state_->detailsReadAhead; }

}  // namespace corvane
