// The directory cache on its own: one readdir per directory while nothing changes, a fresh read
// after any change, with kernel change reports and without them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/DirectoryCache.h"
#include "platform/tests/host_test_support.h"
#include "tests/support/TempDrive.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using host::DirectoryCache;
using testing::TempDrives;

class DirectoryCacheTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        dir = temp.Root() + "/Listed";
        TempDrives::WriteFile(dir + "/a.dll", "a");
        TempDrives::MakeDir(dir + "/Sub");
        // A change time this recent could hide a change made within the same clock tick; the
        // cache does not trust it, so the fixture lets it age first.
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }

    bool Has(const host::Listing& l, const std::string& name) {
        bool ambiguous = false;
        return l.Find(name, ambiguous) != nullptr;
    }

    // The names of a listing, sorted; a name with a twin differing in case is marked.
    static std::vector<std::string> Names(const host::Listing& l) {
        std::vector<std::string> n;
        for (const host::DirEntry& e : l.entries) n.push_back(e.name + (e.unique ? "" : "*"));
        std::sort(n.begin(), n.end());
        return n;
    }

    TempDrives temp;
    std::string dir;
};

// More directories than the cache keeps: a finished sibling is dropped, the directories on the way
// to the one read last never are (a walk coming back up, or going on down a chain deeper than
// the bound, finds them kept).
TEST_P(DirectoryCacheTest, KeepsItsBoundButNeverDropsTheWay) {
    constexpr std::size_t Bound = 16;
    for (int n = 0; n < 40; ++n) TempDrives::MakeDir(dir + "/F" + std::to_string(n));
    std::string deep = dir + "/Chain";
    std::vector<std::string> chain;
    for (int n = 0; n < 40; ++n) {
        deep += "/c";
        chain.push_back(deep);
    }
    TempDrives::MakeDir(deep);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    DirectoryCache cache(host::VirtualMounts{}, GetParam(), Bound);
    const auto get = [&](const std::string& path) {
        cache.Refresh();
        ASSERT_NE(cache.Get(path), nullptr) << path;
    };
    get(dir);
    for (int n = 0; n < 40; ++n) get(dir + "/F" + std::to_string(n));
    auto reads = cache.counters().reads;
    get(dir);  // above every sibling read: kept
    EXPECT_EQ(cache.counters().reads, reads);
    get(dir + "/F0");  // a finished sibling, long since dropped
    EXPECT_EQ(cache.counters().reads, reads + 1);

    // A chain longer than the bound, read down from the top: every level is on the way.
    get(dir + "/Chain");
    for (const std::string& level : chain) get(level);
    reads = cache.counters().reads;
    get(dir);
    get(dir + "/Chain");
    for (const std::string& level : chain) get(level);
    EXPECT_EQ(cache.counters().reads, reads);
}

TEST_P(DirectoryCacheTest, ReadsOnceWhileNothingChanges) {
    DirectoryCache cache(host::VirtualMounts{}, GetParam());
    for (int i = 0; i < 5; ++i) {
        cache.Refresh();
        const auto l = cache.Get(dir);
        ASSERT_NE(l, nullptr);
        EXPECT_TRUE(Has(*l, "A.DLL"));
    }
    EXPECT_EQ(cache.counters().reads, 1u);
    EXPECT_EQ(cache.counters().hits, 4u);
}

TEST_P(DirectoryCacheTest, ReadsAgainAfterAChange) {
    DirectoryCache cache(host::VirtualMounts{}, GetParam());
    ASSERT_NE(cache.Get(dir), nullptr);
    TempDrives::WriteFile(dir + "/b.dll", "b");
    cache.Refresh();
    const auto l = cache.Get(dir);
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(Has(*l, "B.DLL"));
    EXPECT_EQ(cache.counters().reads, 2u);
}

TEST_P(DirectoryCacheTest, ARenamedParentDropsTheListingsBelowIt) {
    DirectoryCache cache(host::VirtualMounts{}, GetParam());
    ASSERT_NE(cache.Get(temp.Root()), nullptr);
    ASSERT_NE(cache.Get(dir), nullptr);
    fs::rename(dir, temp.Root() + "/Moved");
    TempDrives::WriteFile(dir + "/other.dll", "o");
    cache.Refresh();
    const auto l = cache.Get(dir);
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(Has(*l, "OTHER.DLL"));
    EXPECT_FALSE(Has(*l, "A.DLL"));
}

TEST_P(DirectoryCacheTest, EntriesKnowTheirKindAndTwins) {
    TempDrives::WriteFile(dir + "/A.DLL", "twin");
    fs::create_directory_symlink("Sub", dir + "/LinkSub");
    DirectoryCache cache(host::VirtualMounts{}, GetParam());
    const auto l = cache.Get(dir);
    ASSERT_NE(l, nullptr);
    bool ambiguous = false;
    ASSERT_NE(l->Find("A.DLL", ambiguous), nullptr);
    EXPECT_TRUE(ambiguous);
    const host::DirEntry* sub = l->Find("SUB", ambiguous);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->kind, host::EntryKind::Directory);
    const host::DirEntry* link = l->Find("LINKSUB", ambiguous);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->kind, host::EntryKind::Other);
    EXPECT_TRUE(link->linkToDirectory);
}

TEST_P(DirectoryCacheTest, VirtualMountPointIsNoDirectory) {
    host::VirtualMounts mounts;
    mounts.Add(dir + "/Sub");
    DirectoryCache cache(std::move(mounts), GetParam());
    const auto l = cache.Get(dir);
    ASSERT_NE(l, nullptr);
    bool ambiguous = false;
    const host::DirEntry* sub = l->Find("SUB", ambiguous);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->kind, host::EntryKind::Other);
}

TEST_P(DirectoryCacheTest, DirectoriesOfAVirtualFileSystemHoldNothing) {
    if (!fs::is_directory("/proc/sys")) GTEST_SKIP() << "no /proc here";
    DirectoryCache cache(host::VirtualMounts{}, GetParam());
    ASSERT_NE(cache.Get(dir), nullptr);  // the file system of the temporary drive first
    for (const char* virtualDir : {"/proc/sys", "/proc/sys/kernel"}) {
        const auto l = cache.Get(virtualDir);
        ASSERT_NE(l, nullptr) << virtualDir;
        EXPECT_TRUE(l->entries.empty()) << virtualDir;
    }
}

// A tree read ahead: a directory unchanged since is answered from what was read ahead; one changed
// since (a name added, or renamed with another made in its place) is read again. Every answer is
// that of a cache that read nothing ahead.
TEST_P(DirectoryCacheTest, ReadAheadAnswersOnlyForDirectoriesUnchangedSince) {
    const std::string root = temp.Root();
    TempDrives::WriteFile(dir + "/Sub/s.dll", "s");
    TempDrives::WriteFile(root + "/Other/o.dll", "o");
    TempDrives::WriteFile(root + "/Replaced/r.dll", "r");
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    DirectoryCache cache(host::VirtualMounts{}, GetParam());
    cache.StartReadAhead(root);
    cache.WaitForReadAhead();
    TempDrives::WriteFile(dir + "/Sub/new.dll", "n");
    fs::rename(root + "/Replaced", root + "/Gone");
    TempDrives::WriteFile(root + "/Replaced/fresh.dll", "f");

    DirectoryCache fresh(host::VirtualMounts{}, GetParam());
    for (const std::string& d : {root, dir, dir + "/Sub", root + "/Other", root + "/Replaced"}) {
        const auto mine = cache.Get(d);
        const auto theirs = fresh.Get(d);
        ASSERT_NE(mine, nullptr) << d;
        ASSERT_NE(theirs, nullptr) << d;
        EXPECT_EQ(Names(*mine), Names(*theirs)) << d;
    }
    // Listed and Other, the two left as they were.
    EXPECT_EQ(cache.counters().readAhead, 2u);
    EXPECT_EQ(cache.counters().reads, 5u);
}

// As a search asks: the change reports read, then each directory from the root down. A directory
// read ahead is answered from the read-ahead only while its own watch has told of no change since
// and its parent, as it is now, names it; a change after that is told by the watch it came with.
TEST_P(DirectoryCacheTest, ReadAheadUnderWatchesTellsOfEveryChangeSince) {
    const std::string root = temp.Root();
    TempDrives::WriteFile(root + "/Kept/Deep/k.dll", "k");
    TempDrives::WriteFile(root + "/Grown/g.dll", "g");
    TempDrives::WriteFile(root + "/Above/Below/b.dll", "b");
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    DirectoryCache cache(host::VirtualMounts{}, GetParam());
    cache.StartReadAhead(root);
    cache.WaitForReadAhead();
    TempDrives::WriteFile(root + "/Grown/new.dll", "n");
    // Below itself is not moved: only the directory above it, and another takes its place.
    fs::rename(root + "/Above", root + "/Away");
    TempDrives::WriteFile(root + "/Above/Below/other.dll", "o");

    const auto visit = [&](const std::string& below) {
        cache.Refresh();
        std::shared_ptr<const host::Listing> l = cache.Get(root);
        std::string at = root;
        for (std::size_t i = 0; l && i < below.size();) {
            const std::size_t j = std::min(below.find('/', i), below.size());
            at += "/" + below.substr(i, j - i);
            l = cache.Get(at);
            i = j + 1;
        }
        DirectoryCache fresh(host::VirtualMounts{}, GetParam());
        const auto theirs = fresh.Get(at);
        EXPECT_NE(l, nullptr) << at;
        EXPECT_NE(theirs, nullptr) << at;
        if (l && theirs) {
            EXPECT_EQ(Names(*l), Names(*theirs)) << at;
        }
    };
    for (const char* d : {"Kept/Deep", "Grown", "Above/Below"}) visit(d);
    // Kept and Deep alone were left as they were read.
    EXPECT_EQ(cache.counters().readAhead, 2u);

    cache.EndReadAhead();
    TempDrives::WriteFile(root + "/Kept/Deep/later.dll", "l");
    visit("Kept/Deep");
}

// The read-ahead's workers enter each directory they watch: the process's own working directory
// stays where it was, so a relative path still leads where it led.
TEST_P(DirectoryCacheTest, AWalkLeavesTheWorkingDirectoryWhereItWas) {
    const std::string root = temp.Root();
    TempDrives::WriteFile(root + "/Deep/Deeper/d.dll", "d");
    TempDrives::WriteFile(root + "/Wide/w.dll", "w");
    TempDrives::WriteFile(root + "/here.txt", "h");
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    struct Back {
        fs::path to = fs::current_path();
        ~Back() { fs::current_path(to); }
    } back;
    fs::current_path(root);
    DirectoryCache cache(host::VirtualMounts{}, GetParam());
    cache.StartReadAhead(root);
    cache.WaitForReadAhead();
    EXPECT_EQ(fs::current_path(), fs::path(root));
    cache.EndReadAhead();
    EXPECT_EQ(fs::current_path(), fs::path(root));
    EXPECT_TRUE(fs::exists("here.txt"));
}

// A watch given up during a tree walk is removed later, on another thread, and may be given out
// again meanwhile for the same directory: its removal then drops what was kept under it, so a
// change after the walk is still seen.
TEST_P(DirectoryCacheTest, AWatchGivenUpDuringAWalkAndGivenOutAgainTellsOfItsRemoval) {
    const std::string root = temp.Root();
    DirectoryCache cache(host::VirtualMounts{}, GetParam());
    cache.StartReadAhead(root);
    cache.WaitForReadAhead();
    cache.Refresh();
    ASSERT_NE(cache.Get(root), nullptr);
    ASSERT_NE(cache.Get(dir), nullptr);          // taken with the watch made for the read-ahead
    TempDrives::WriteFile(dir + "/c.dll", "c");  // the listing and its watch dropped
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    for (int i = 0; i < 20; ++i) {  // asked often enough to be watched again
        cache.Refresh();
        ASSERT_NE(cache.Get(dir), nullptr);
    }
    cache.EndReadAhead();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the removals done
    TempDrives::WriteFile(dir + "/b.dll", "b");
    cache.Refresh();
    const auto l = cache.Get(dir);
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(Has(*l, "B.DLL"));
    EXPECT_TRUE(Has(*l, "C.DLL"));
}

// The inotify watches the process holds now.
int WatchesHeld() { return static_cast<int>(testing::InotifyWatchLines().size()); }

// Every watch given up during a walk is removed in the end, more than one batch of them.
TEST_P(DirectoryCacheTest, WatchesGivenUpDuringAWalkAreRemoved) {
    if (!GetParam()) GTEST_SKIP() << "no watches without change reports";
    const std::string root = temp.Root() + "/Many";
    for (int n = 0; n < 300; ++n) TempDrives::MakeDir(root + "/D" + std::to_string(n));
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    DirectoryCache cache(host::VirtualMounts{}, true);
    cache.StartReadAhead(root);
    cache.WaitForReadAhead();
    cache.Refresh();
    for (int n = 0; n < 300; ++n) {  // each below its parent confirmed just before, as a walk asks
        ASSERT_NE(cache.Get(root), nullptr);
        ASSERT_NE(cache.Get(root + "/D" + std::to_string(n)), nullptr);
    }
    EXPECT_GE(WatchesHeld(), 301);  // taken on with the listings, the root's too
    // A change of each directory itself (its permissions) drops its listing, and with it its
    // watch. (A change of its names only has it read again under the same watch: the root's
    // stays.)
    for (int n = 0; n < 300; ++n) {
        std::filesystem::permissions(root + "/D" + std::to_string(n),
                                     std::filesystem::perms::owner_all);
    }
    cache.Refresh();
    cache.EndReadAhead();
    int held = WatchesHeld();
    for (int waited = 0; held > 1 && waited < 100; ++waited) {  // removed on another thread
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        held = WatchesHeld();
    }
    EXPECT_EQ(held, 1);
}

// A watched directory whose names change is read again under the same watch; what is kept below
// it stays, except under the name that changed.
TEST_P(DirectoryCacheTest, ANameChangedInAWatchedDirectoryRereadsOnlyIt) {
    if (!GetParam()) GTEST_SKIP() << "no watches without change reports";
    TempDrives::MakeDir(dir + "/Other");
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    DirectoryCache cache(host::VirtualMounts{}, true);
    cache.Refresh();
    const auto top = cache.Get(dir);
    ASSERT_TRUE(cache.Watch(top));
    const auto sub = cache.Get(dir + "/Sub");
    ASSERT_TRUE(cache.Watch(sub));
    const auto other = cache.Get(dir + "/Other");
    ASSERT_NE(other, nullptr);
    const std::uint64_t generation = cache.generation();

    TempDrives::WriteFile(dir + "/new.dll", "n");  // a file: no way through the directory changes
    cache.Refresh();
    const auto again = cache.Get(dir);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, top);
    EXPECT_TRUE(Has(*again, "NEW.DLL"));
    EXPECT_TRUE(again->watched);
    EXPECT_FALSE(cache.Confirm(top, true));  // the old listing no longer answers
    EXPECT_FALSE(cache.WayChangedSince(generation, dir + "/Sub"));
    cache.Refresh();
    cache.Get(dir);
    EXPECT_EQ(cache.Get(dir + "/Sub"), sub);  // kept, and still watched
    EXPECT_TRUE(sub->watched);

    // A directory renamed away and another put in its place: the way through that name changed.
    std::filesystem::rename(dir + "/Sub", dir + "/Old");
    TempDrives::MakeDir(dir + "/Sub");
    TempDrives::WriteFile(dir + "/Sub/fresh.dll", "f");
    cache.Refresh();
    EXPECT_TRUE(cache.WayChangedSince(generation, dir + "/Sub"));
    EXPECT_FALSE(cache.WayChangedSince(generation, dir + "/Other"));
    cache.Get(dir);
    const auto replaced = cache.Get(dir + "/Sub");
    ASSERT_NE(replaced, nullptr);
    EXPECT_NE(replaced, sub);
    EXPECT_TRUE(Has(*replaced, "FRESH.DLL"));
}

INSTANTIATE_TEST_SUITE_P(Validation, DirectoryCacheTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? std::string("Watched") : std::string("Stat");
                         });

// A read asked to give up (a read-ahead ended by a stop) reads no batch after the request and
// says it did not read the directory; the same directory read without one lists every entry.
TEST(DirectoryReaderTest, AReadGivenUpReportsNoListing) {
    TempDrives temp;
    const std::string dir = temp.Root() + "/Large";
    constexpr int Files = 3000;  // more than one batch of entries
    for (int n = 0; n < Files; ++n) TempDrives::WriteFile(dir + "/F" + std::to_string(n), "");
    for (const bool cancelled : {false, true}) {
        const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::atomic<bool> cancel{cancelled};
        std::vector<host::DirEntry> entries;
        const bool read = host::ReadEntries(fd, dir, host::VirtualMounts{}, entries, &cancel);
        close(fd);
        EXPECT_EQ(read, !cancelled);
        EXPECT_EQ(entries.size(), cancelled ? 0U : static_cast<std::size_t>(Files));
    }
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// The read-ahead and the details step size their threads by it: under taskset or a container's
// processor set, the processors the system has are not the ones the program may use.
TEST(UsableProcessors, FollowTheProcessAffinity) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(host::UsableProcessors(), static_cast<unsigned>(CPU_COUNT(&all)));
    const int here = sched_getcpu();
    ASSERT_GE(here, 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(here, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned seen = host::UsableProcessors();
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(seen, 1U);
}

}  // namespace
}  // namespace corvane
