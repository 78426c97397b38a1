// The details of the files a search found (status and version block), read from the
// directories the search listed: each directory, and each one on the way down to it, is opened
// once and shown unchanged since it was listed (same identity, same change time), so its names
// still lead where they led; then every file is asked relative to its directory's descriptor, on
// several threads. Anything not shown current this way is asked as the single calls ask it.
// During a tree walk the files are read ahead on worker threads as the listings hand them out;
// what was read then is used where the file still shows the status it was read from.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "platform/HostPlatform.h"
#include "platform/HostState.h"
#include "platform/VersionResource.h"

namespace corvane {

using namespace hostplatform;

namespace {

// Runs work(0..n-1) on a few threads; small batches stay on the calling thread.
template <typename Work>
void ParallelFor(std::size_t n, const Work& work) {
    constexpr std::size_t PerThread = 64;
    const std::size_t wanted = std::min<std::size_t>(
        {std::max(1U, std::thread::hardware_concurrency()), 8, n / PerThread + 1});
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
    for (std::size_t t = 1; t < wanted; ++t) threads.emplace_back(run);
    run();
    for (std::thread& t : threads) t.join();
}

std::int64_t Nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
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

void Verify(Check& c) {
    c.fd = host::OpenWithoutLinks(c.listed->host, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (c.fd < 0) return;
    struct stat st {};
    c.current = fstat(c.fd, &st) == 0 && st.st_dev == c.listed->dev && st.st_ino == c.listed->ino &&
                Nanoseconds(st.st_ctim) == c.listed->ctimeNs;
    if (!c.current || !c.needed) {
        close(c.fd);
        c.fd = -1;
    }
}

// The directory of check n and every one above it are shown current.
bool OnTheWay(std::vector<Check>& checks, std::size_t n) {
    std::vector<std::size_t> way;
    std::size_t at = n;
    while (at != SIZE_MAX && checks[at].onTheWay < 0) {
        way.push_back(at);
        at = checks[at].above;
    }
    bool current = at == SIZE_MAX || checks[at].onTheWay == 1;
    for (auto it = way.rbegin(); it != way.rend(); ++it) {
        current = current && checks[*it].current;
        checks[*it].onTheWay = current ? 1 : 0;
    }
    return checks[n].onTheWay == 1;
}

// What FileStamp, FileLength and the version calls give for the file name of directory dirFd;
// seen: the file's status they were taken from.
void ReadDetails(int dirFd, const std::string& name, bool version, FileDetailResult& r,
                 struct stat& seen) {
    if (version) {
        const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0) {
            if (fstat(fd, &seen) == 0 && S_ISREG(seen.st_mode)) {
                r.ok = true;
                r.size = static_cast<std::int64_t>(seen.st_size);
                r.stamp = ToDateTime(seen.st_mtime);
                r.versionBlock = ReadVersionBlock16(fd, static_cast<std::uint64_t>(seen.st_size));
            }
            close(fd);
            return;
        }
        // A file that may not be read still has a length and a date, but no version.
    }
    if (fstatat(dirFd, name.c_str(), &seen, 0) != 0 || !S_ISREG(seen.st_mode)) return;
    r.ok = true;
    r.size = static_cast<std::int64_t>(seen.st_size);
    r.stamp = ToDateTime(seen.st_mtime);
}

// The same file, unchanged: a change of its content, length, date, permissions or owner, or
// another file put in its place, shows in one of these.
bool SameStatus(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mode == b.st_mode &&
           a.st_uid == b.st_uid && a.st_gid == b.st_gid && a.st_size == b.st_size &&
           Nanoseconds(a.st_mtim) == Nanoseconds(b.st_mtim) &&
           Nanoseconds(a.st_ctim) == Nanoseconds(b.st_ctim);
}


}  // namespace

namespace hostplatform {

// The details of the files a tree walk lists, read on worker threads while it goes on. Each is
// kept with the status it was read from, and used only where the file shows that same status
// when its details are asked for.
class DetailsAhead {
public:
    struct Read {
        bool version = false;
        struct stat seen {};
        FileDetailResult result;
    };

    explicit DetailsAhead(std::function<bool(std::string_view)> wantsVersion)
        : wantsVersion_(std::move(wantsVersion)) {
        const unsigned cores = std::max(2U, std::thread::hardware_concurrency());
        for (unsigned t = 0; t < std::min(cores - 1, 4U); ++t) {
            threads_.emplace_back([this] { Work(); });
        }
    }

    ~DetailsAhead() { Finish(false); }
    DetailsAhead(const DetailsAhead&) = delete;
    DetailsAhead& operator=(const DetailsAhead&) = delete;

    void Queue(const HostState::ListedDir& d) {
        if (d.names.empty() || queuedFiles_ + d.names.size() > MaxFiles) return;
        Job job{d.host, d.dev, d.ino, {}};
        job.files.reserve(d.names.size());
        for (std::size_t n = 0; n < d.names.size(); ++n) {
            job.files.push_back({d.names[n], wantsVersion_(d.upper[n])});
        }
        queuedFiles_ += job.files.size();
        gathered_.push_back(std::move(job));
        // Handed over in batches: waking a worker for every directory would cost the walk more
        // than the worker saves.
        if (gathered_.size() >= JobsPerHandOver) HandOver();
    }

    // Ends the reading, once what is queued is read (drain) or at once; what is read by then is
    // kept.
    void Finish(bool drain) {
        if (drain) HandOver();
        {
            std::unique_lock lock(mutex_);
            if (finished_ && threads_.empty()) return;
            if (drain) idle_.wait(lock, [this] { return finished_ || (jobs_.empty() && busy_ == 0); });
            finished_ = true;
            jobs_.clear();
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
        threads_.clear();
    }

    // What was read for the host path; only once finished.
    const Read* Find(const std::string& hostPath) const {
        const auto it = read_.find(hostPath);
        return it == read_.end() ? nullptr : &it->second;
    }
    // Drops what was used; true when nothing is left.
    bool Drop(const std::string& hostPath) {
        read_.erase(hostPath);
        return read_.empty();
    }

private:
    // A bound on what is kept, version blocks included, for searches that find millions.
    static constexpr std::size_t MaxFiles = 1'000'000;
    static constexpr std::size_t MaxBlockBytes = 64U << 20;

    static constexpr std::size_t JobsPerHandOver = 64;

    struct Job {
        std::string host;
        dev_t dev = 0;
        ino_t ino = 0;
        std::vector<std::pair<std::string, bool>> files;  // host name, version wanted
    };

    void HandOver() {
        if (gathered_.empty()) return;
        {
            std::lock_guard lock(mutex_);
            if (finished_) {
                gathered_.clear();
                return;
            }
            for (Job& job : gathered_) jobs_.push_back(std::move(job));
        }
        gathered_.clear();
        wake_.notify_all();
    }

    void Work() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return finished_ || !jobs_.empty(); });
                if (finished_) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
                ++busy_;
            }
            std::vector<std::pair<std::string, Read>> done = ReadJob(job);
            std::lock_guard lock(mutex_);
            --busy_;
            for (auto& [path, r] : done) {
                blockBytes_ += r.result.versionBlock.size();
                if (blockBytes_ > MaxBlockBytes) {
                    finished_ = true;
                    jobs_.clear();
                    break;
                }
                read_.insert_or_assign(std::move(path), std::move(r));
            }
            if (finished_ || (jobs_.empty() && busy_ == 0)) idle_.notify_all();
            if (finished_) return;
        }
    }

    // The directory as it was listed, and each file in it whose change time is old enough.
    static std::vector<std::pair<std::string, Read>> ReadJob(const Job& job) {
        std::vector<std::pair<std::string, Read>> done;
        const int fd = host::OpenWithoutLinks(job.host, O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return done;
        struct stat st {};
        if (fstat(fd, &st) == 0 && st.st_dev == job.dev && st.st_ino == job.ino) {
            for (const auto& [name, version] : job.files) {
                timespec now{};
                clock_gettime(CLOCK_REALTIME, &now);
                Read r;
                r.version = version;
                ReadDetails(fd, name, version, r.result, r.seen);
                if (!r.result.ok || Nanoseconds(r.seen.st_ctim) + host::ChangeTimeMarginNs >=
                                        Nanoseconds(now)) {
                    continue;
                }
                done.emplace_back(JoinHost(job.host, name), std::move(r));
            }
        }
        close(fd);
        return done;
    }

    std::function<bool(std::string_view)> wantsVersion_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    int busy_ = 0;
    std::vector<Job> gathered_;     // queued by the walk, not yet handed over
    std::size_t queuedFiles_ = 0;  // by the walk
    std::size_t blockBytes_ = 0;
    bool finished_ = false;
    std::unordered_map<std::string, Read> read_;
    std::vector<std::thread> threads_;
};

void StartDetailsAhead(HostState& s, std::function<bool(std::string_view)> wantsVersion) {
    s.detailsAhead = std::make_shared<DetailsAhead>(std::move(wantsVersion));
}

void QueueDetailsAhead(HostState& s, const HostState::ListedDir& d) {
    if (s.detailsAhead) s.detailsAhead->Queue(d);
}

}  // namespace hostplatform

std::vector<FileDetailResult> HostPlatform::ReadFileDetails(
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
    std::vector<std::size_t> toVerify;
    for (std::size_t c = 0; c < checks.size(); ++c) {
        if (checks[c].listed != nullptr) toVerify.push_back(c);
    }
    ParallelFor(toVerify.size(), [&](std::size_t n) { Verify(checks[toVerify[n]]); });

    // Each file by its host name in a directory shown current; the rest as the single calls.
    struct Work {
        std::size_t request;
        int dirFd;
        const std::string* name;
        std::size_t check;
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
            work.push_back({i, c.fd, name, d.check});
        } else {
            single.push_back(requests[i]);
            singleOf.push_back(i);
        }
    }
    s.detailsFromListings += work.size();
    // What was read ahead is used where the file shows the status it was read from.
    std::shared_ptr<DetailsAhead> ahead = s.detailsAhead;
    if (ahead) ahead->Finish(true);
    std::vector<std::string> aheadPaths(ahead ? work.size() : 0);
    std::vector<char> usedAhead(aheadPaths.size(), 0);
    ParallelFor(work.size(), [&](std::size_t n) {
        const Work& w = work[n];
        const bool version = requests[w.request].version;
        struct stat seen {};
        if (ahead) {
            aheadPaths[n] = JoinHost(checks[w.check].listed->host, *w.name);
            const DetailsAhead::Read* r = ahead->Find(aheadPaths[n]);
            if (r != nullptr && r->version == version &&
                fstatat(w.dirFd, w.name->c_str(), &seen, 0) == 0 && SameStatus(seen, r->seen)) {
                results[w.request] = r->result;
                usedAhead[n] = 1;
                return;
            }
        }
        ReadDetails(w.dirFd, *w.name, version, results[w.request], seen);
    });
    // What was used is not kept: the details pass asks for each file once.
    for (std::size_t n = 0; n < usedAhead.size(); ++n) {
        if (usedAhead[n] == 0) continue;
        ++s.detailsReadAhead;
        if (ahead->Drop(aheadPaths[n])) s.detailsAhead.reset();
    }
    for (Check& c : checks) {
        if (c.fd >= 0) close(c.fd);
    }
    if (!single.empty()) {
        std::vector<FileDetailResult> answered = Platform::ReadFileDetails(single);
        for (std::size_t n = 0; n < answered.size(); ++n) {
            results[singleOf[n]] = std::move(answered[n]);
        }
    }
    return results;
}

std::uint64_t HostPlatform::DetailsFromListings() const { return state_->detailsFromListings; }

std::uint64_t HostPlatform::DetailsReadAhead() const { return state_->detailsReadAhead; }

}  // namespace corvane
