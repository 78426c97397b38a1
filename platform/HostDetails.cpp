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
#include <string_view>
#include <thread>
#include <unordered_map>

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
    const std::size_t wanted = std::min<std::size_t>(
        {std::max(1U, std::thread::hardware_concurrency()), most, n / PerThread + 1});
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

// A listed directory as it is now: its descriptor when it is the one listed, unchanged.
struct Check {
    const HostState::ListedDir* listed = nullptr;
    bool needed = false;  // files are asked in it (else it is only on the way)
    int fd = -1;
    bool current = false;
    std::size_t above = SIZE_MAX;  // the check of the directory that holds it; none for a root
    int onTheWay = -1;             // it and every directory above it current: 1, not: 0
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
            above = up.fd;
            name = std::string_view(host).substr(slash + 1);
        }
    }
    if (open) {
        c.fd = above >= 0 ? openat(above, std::string(name).c_str(),
                                   O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                          : host::OpenWithoutLinks(host, O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (c.fd >= 0) {
        struct stat st {};
        c.current = fstat(c.fd, &st) == 0 && c.listed->id.Unchanged(st);
        if (!c.current) {
            close(c.fd);
            c.fd = -1;
        }
    }
    done[n].store(true, std::memory_order_release);
    done[n].notify_all();
}

// The directory of check n and every listed one above it are shown current. The way starts at
// the highest listed directory of an unbroken run (a search started below a drive's root lists
// nothing above its start): that one was opened by its whole path, without links, so its path
// leads to it whatever lies above.
bool OnTheWay(std::vector<Check>& checks, std::size_t n) {
    std::vector<std::size_t> way;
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

// What FileStamp, FileLength and the version calls give for the file name of directory dirFd;
// false when the file could not be opened for want of descriptors (the directories' descriptors
// hold them), so that it is asked again once they are closed.
// Length, stamp and version come from one open descriptor, so they are of one file even when
// another takes its name meanwhile. A file no longer there, or no longer a file, is gone.
bool ReadDetails(int dirFd, const std::string& name, bool version, FileDetailResult& r) {
    struct stat st {};
    if (version) {
        const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0 && (errno == EMFILE || errno == ENFILE)) return false;
        if (fd >= 0) {
            if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
                r.ok = true;
                r.size = static_cast<std::int64_t>(st.st_size);
                r.stamp = ToDateTime(st.st_mtime);
                r.listed = ListedOfStatus(st);
                r.versionBlock = ReadVersionBlock16(fd, static_cast<std::uint64_t>(st.st_size));
            } else {
                r.gone = true;
            }
            close(fd);
            return true;
        }
        if (errno == ENOENT || errno == ENOTDIR) {
            r.gone = true;
            return true;
        }
        // A file that may not be read still has a length and a date, but no version.
    }
    if (fstatat(dirFd, name.c_str(), &st, 0) != 0) {
        r.gone = errno == ENOENT || errno == ENOTDIR;
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
        r.gone = true;
        return true;
    }
    r.ok = true;
    r.size = static_cast<std::int64_t>(st.st_size);
    r.stamp = ToDateTime(st.st_mtime);
    r.listed = ListedOfStatus(st);
    return true;
}

}  // namespace

std::vector<FileDetailResult> HostPlatform::ReadFileDetails(
    const std::vector<FileDetailRequest>& requests) {
    const host::DirectoryCache::Operation operation(state_->cache);
    // The directories whose files are read hold a descriptor each while they are read: as many
    // at once as a share of the process's limit allows, the rest in later groups.
    const std::size_t most = host::DescriptorShare(4, 8, 4096);
    std::vector<FileDetailResult> results;
    results.reserve(requests.size());
    std::size_t from = 0;
    while (from < requests.size()) {
        std::size_t to = from;
        std::size_t dirs = 0;
        const std::string* last = nullptr;
        for (; to < requests.size(); ++to) {
            if (last == nullptr || *requests[to].dir != *last) {
                if (dirs == most) break;
                ++dirs;
                last = requests[to].dir;
            }
        }
        const std::vector<FileDetailRequest> group(requests.begin() + static_cast<long>(from),
                                                   requests.begin() + static_cast<long>(to));
        std::vector<FileDetailResult> read = ReadGroupDetails(group);
        for (FileDetailResult& r : read) results.push_back(std::move(r));
        from = to;
    }
    return results;
}

std::vector<FileDetailResult> HostPlatform::ReadGroupDetails(
    const std::vector<FileDetailRequest>& requests) {
    State& s = *state_;
    std::vector<FileDetailResult> results(requests.size());

    // The directories to check: each one asked for and every one above it, each once; each
    // knows the one above it, so a deep directory's way is walked once for all its files.
    std::vector<Check> checks;
    std::unordered_map<std::string_view, std::size_t> checkOf;
    auto checkFor = [&](std::string_view text, bool needed) -> std::size_t {
        std::size_t first = SIZE_MAX;  // the check of text
        std::size_t below = SIZE_MAX;  // the check made last, waiting for the one above it
        for (std::string_view up = text;;) {
            const auto [it, added] = checkOf.emplace(up, checks.size());
            if (added) {
                const auto rec = s.listed.find(std::string(up));
                checks.push_back({rec == s.listed.end() ? nullptr : &rec->second, false});
            }
            if (below != SIZE_MAX) checks[below].above = it->second;
            if (first == SIZE_MAX) first = it->second;
            if (!added) break;
            below = it->second;
            const auto slash = up.rfind('\\');
            if (up.size() <= 2 || slash == std::string_view::npos || slash < 2) break;
            up = up.substr(0, slash);
        }
        if (needed) checks[first].needed = true;
        return first;
    };
    struct Dir {
        std::size_t check = 0;
        std::size_t cursor = 0;                                    // the next name in listing order
        std::unordered_map<std::string_view, std::size_t> byName;  // built on the first miss
    };
    std::vector<Dir> dirs;
    std::unordered_map<std::string_view, std::size_t> dirOf;
    std::vector<std::size_t> dirOfRequest(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const std::string_view text = *requests[i].dir;
        const auto [it, added] = dirOf.emplace(text, dirs.size());
        if (added) {
            Dir d;
            d.check = checkFor(text, true);
            dirs.push_back(std::move(d));
        }
        dirOfRequest[i] = it->second;
    }
    for (Check& c : checks) {
        if (c.listed == nullptr) c.needed = false;
    }
    // Each directory after the one above it: a thread that comes to a directory before the one
    // above it is checked waits for it, and that one was handed out earlier.
    std::vector<std::pair<std::size_t, std::size_t>> byDepth;  // depth, check
    for (std::size_t c = 0; c < checks.size(); ++c) {
        if (checks[c].listed == nullptr) continue;
        const std::string& host = checks[c].listed->host;
        byDepth.emplace_back(static_cast<std::size_t>(std::count(host.begin(), host.end(), '/')),
                             c);
    }
    std::stable_sort(byDepth.begin(), byDepth.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::atomic<bool>> done(checks.size());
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
        Check& check = checks[c];
        if (!check.needed && check.fd >= 0) {
            close(check.fd);
            check.fd = -1;
        }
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
        if (!c.needed && c.fd >= 0) {
            close(c.fd);
            c.fd = -1;
        }
    }

    // Each file by its host name in a directory shown current; the rest as the single calls.
    struct Work {
        std::size_t request;
        int dirFd;
        const std::string* name;
    };
    std::vector<Work> work;
    work.reserve(requests.size());
    std::vector<FileDetailRequest> single;
    std::vector<std::size_t> singleOf;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        Dir& d = dirs[dirOfRequest[i]];
        const Check& c = checks[d.check];
        const bool current = OnTheWay(checks, d.check);
        const std::string* name = nullptr;
        if (current) {
            const auto& upper = c.listed->upper;
            const std::string& wanted = *requests[i].name;
            if (d.cursor < upper.size() && upper[d.cursor] == wanted) {
                name = &c.listed->names[d.cursor++];
            } else {
                if (d.byName.empty()) {
                    for (std::size_t n = upper.size(); n-- > 0;) d.byName[upper[n]] = n;
                }
                if (const auto it = d.byName.find(wanted); it != d.byName.end()) {
                    name = &c.listed->names[it->second];
                    d.cursor = it->second + 1;
                }
            }
        }
        if (name != nullptr) {
            work.push_back({i, c.fd, name});
        } else {
            single.push_back(requests[i]);
            singleOf.push_back(i);
        }
    }
    // Each file is opened and closed by the thread that reads it; the directories' descriptors
    // are open before the threads start.
    std::vector<char> again(work.size(), 0);
    ParallelFor(
        work.size(),
        [&](std::size_t n) {
            const Work& w = work[n];
            again[n] =
                !ReadDetails(w.dirFd, *w.name, requests[w.request].version, results[w.request]);
        },
        true);
    for (Check& c : checks) {
        if (c.fd >= 0) close(c.fd);
    }
    for (std::size_t n = 0; n < work.size(); ++n) {
        if (again[n] == 0) {
            ++s.detailsFromListings;
            continue;
        }
        single.push_back(requests[work[n].request]);
        singleOf.push_back(work[n].request);
    }
    for (std::size_t n = 0; n < single.size(); ++n) {
        results[singleOf[n]] = ReadOneFileDetails(single[n]);
    }
    return results;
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
        if (dirFd >= 0 && ReadDetails(dirFd, found.lastName, request.version, r)) return r;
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

}  // namespace corvane
