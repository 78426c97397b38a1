// The directory cache against the disk: random creations, deletions, renames and replacements by
// links and directories, interleaved with the calls a search makes, each answer compared with
// that of a platform that keeps nothing (a new one for every call). The tree is read ahead from
// time to time, as a tree search has it read. A fixed seed runs in the suite;
// CORVANE_CACHE_MODEL_STEPS and CORVANE_CACHE_MODEL_SEED run longer or other sequences.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include "platform/HostPlatform.h"
#include "tests/support/TempDrive.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::TempDrives;

std::uint64_t FromEnvironment(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

// What a call answered: its result as text, or that it raised.
template <typename F>
std::string Answer(F&& call) {
    try {
        return call();
    } catch (const PlatformError& e) {
        return std::string("<raised: ") + e.what() + ">";
    }
}

// The last steps before a difference, to show how it came about.
std::string Recent(const std::vector<std::string>& history) {
    std::string text;
    for (std::size_t i = history.size() > 25 ? history.size() - 25 : 0; i < history.size(); ++i) {
        text += history[i] + "\n";
    }
    return text;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += n + "|";
    return text;
}

std::string StampText(const DateTime& d) {
    std::ostringstream s;
    s << d.year << '-' << d.month << '-' << d.day << ' ' << d.hour << ':' << d.minute << ':'
      << d.second;
    return s.str();
}

// The details of one file as ReadFileDetails gives them, the version block wanted.
std::string DetailsText(HostPlatform& p, const std::string& dir, const std::string& name) {
    const std::vector<FileDetailResult> r = p.ReadFileDetails({{&dir, &name, true}});
    if (r.size() != 1 || !r[0].ok) return "not ok";
    return std::to_string(r[0].size) + " " + StampText(r[0].stamp) + " block " +
           std::to_string(r[0].versionBlock.size());
}

// Every file's details read ahead with its directory, the version block of a DLL's.
TreeWalkFiles WalkFiles() {
    return {{"*.*"}, [](std::string_view name) {
                return name.size() >= 4 && name.substr(name.size() - 4) == ".DLL";
            }};
}

// The tree as it is, for the message of a difference.
std::string Tree(const std::string& root) {
    std::string text;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        text += it->path().string().substr(root.size()) +
                (it->is_symlink()     ? " -> link"
                 : it->is_directory() ? "/"
                                      : "") +
                "\n";
    }
    return text;
}

class CacheModel {
public:
    CacheModel(TempDrives& drives, std::uint64_t seed)
        : drives_(drives), random_(seed), root_(drives.DriveC() + "/M") {
        fs::create_directories(root_);
        outside_ = drives.Root() + "/outside";
        fs::create_directories(outside_ + "/FAR");
        TempDrives::WriteFile(outside_ + "/FAR.DLL", "far away");
    }

    // A random DOS path below C:\M and its host path, 0 to 3 names deep.
    std::pair<std::string, std::string> RandomPath(bool atLeastOne) {
        static const char* const names[] = {"A", "B", "c.dll", "D.DLL", "e"};
        std::string dos = "C:\\M";
        std::string host = root_;
        const int depth = static_cast<int>(random_() % 3) + (atLeastOne ? 1 : 0);
        for (int i = 0; i < depth; ++i) {
            const std::string n = names[random_() % 5];
            host += "/" + n;
            std::string upper = n;
            for (char& ch : upper) ch = static_cast<char>(std::toupper(ch));
            dos += "\\" + upper;
        }
        return {dos, host};
    }

    // One random change of the disk.
    std::string Change() {
        const auto [dos, host] = RandomPath(true);
        std::error_code ec;
        const std::string parent = fs::path(host).parent_path();
        switch (random_() % 8) {
            case 0:
            case 1: {  // a file (re)written, of a new length
                if (!fs::is_directory(parent, ec) || fs::is_directory(host, ec)) return "none";
                TempDrives::WriteFile(host, std::string(random_() % 50, 'x'));
                return "write " + host;
            }
            case 2:
                if (!fs::is_directory(parent, ec)) return "none";
                fs::create_directory(host, ec);
                return "mkdir " + host;
            case 3:
                fs::remove_all(host, ec);
                return "remove " + host;
            case 4: {  // renamed, and something new of the same name in its place
                if (!fs::exists(fs::symlink_status(host, ec))) return "none";
                const std::string old = host + ".old" + std::to_string(random_() % 1000);
                fs::rename(host, old, ec);
                fs::create_directories(host + "/E", ec);
                return "mv " + host + " and mkdir -p " + host + "/E";
            }
            case 5: {  // replaced by a link to a directory on no drive, or to a file
                if (!fs::is_directory(parent, ec)) return "none";
                fs::remove_all(host, ec);
                if (random_() % 2 == 0) {
                    fs::create_directory_symlink(outside_ + "/FAR", host, ec);
                } else {
                    fs::create_symlink(outside_ + "/FAR.DLL", host, ec);
                }
                return "link " + host;
            }
            case 6: {  // a file replaced by a directory, or a directory by a file
                if (!fs::is_directory(parent, ec)) return "none";
                const bool wasDir = fs::is_directory(fs::symlink_status(host, ec));
                fs::remove_all(host, ec);
                if (wasDir) {
                    TempDrives::WriteFile(host, "now a file");
                } else {
                    fs::create_directory(host, ec);
                }
                return "swap " + host;
            }
            default: {  // a twin differing only in case
                if (!fs::is_directory(parent, ec)) return "none";
                std::string lower = fs::path(host).filename();
                for (char& ch : lower) ch = static_cast<char>(std::tolower(ch));
                const std::string twin = parent + "/" + lower;
                if (twin == host) return "none";
                TempDrives::WriteFile(twin, "twin");
                return "twin " + twin;
            }
        }
    }

    TempDrives& drives_;
    std::mt19937_64 random_;
    std::string root_;
    std::string outside_;
};

// The two answers from the past that were seen: a second listing within a visit after the
// directory was renamed and another made in its place, and a length right after a replacement.
TEST(DirectoryCacheModelTest, ADirectoryRenamedWithinAVisitAndAFileReplacedAreReadAnew) {
    TempDrives drives;
    const std::string p = drives.DriveC() + "/P";
    TempDrives::WriteFile(p + "/OLD.DLL", "old");
    std::this_thread::sleep_for(std::chrono::milliseconds(120));  // a change time it trusts
    HostPlatform cached(drives.Options());
    for (int round = 0; round < 20; ++round) {  // often enough to be watched
        ASSERT_EQ(cached.ListFiles("C:\\P\\*.*", MaskFiles), std::vector<std::string>{"OLD.DLL"});
    }
    fs::rename(p, p + ".old");
    fs::create_directories(p + "/E");
    std::vector<std::string> names;
    for (std::string e = cached.FirstEntry("C:\\P\\*.*", MaskDirectoriesAndHidden); !e.empty();
         e = cached.NextEntry()) {
        names.push_back(e);
    }
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "E"}));

    TempDrives::WriteFile(p + "/LEN.DLL", "four");
    EXPECT_EQ(cached.FileLength("C:\\P\\LEN.DLL"), 4);
    fs::remove(p + "/LEN.DLL");
    TempDrives::WriteFile(p + "/LEN.DLL", "eight...");
    EXPECT_EQ(cached.FileLength("C:\\P\\LEN.DLL"), 8);
}

// A listing call of a tree walk may answer from the change reports read shortly before it, within
// the walk; a change before the walk began, and every other call during it, are answered as the
// disk stands.
TEST(DirectoryCacheModelTest, AWalkStepMayUseReportsReadJustBeforeItNoOtherCallDoes) {
    TempDrives drives;
    const std::string p = drives.DriveC() + "/P";
    TempDrives::WriteFile(p + "/OLD.DLL", "old");
    std::this_thread::sleep_for(std::chrono::milliseconds(120));  // a change time it trusts
    const auto files = [](HostPlatform& platform) {
        std::vector<std::string> names = platform.ListFiles("C:\\P\\*.*", MaskFiles);
        std::sort(names.begin(), names.end());
        return names;
    };
    HostPlatformOptions options = drives.Options();
    options.walkReportsAgeNs = 600'000'000'000;  // longer than the test
    HostPlatform lasting(options);
    for (int round = 0; round < 20; ++round) {  // often enough to be watched
        ASSERT_EQ(files(lasting), std::vector<std::string>{"OLD.DLL"});
    }
    TempDrives::WriteFile(p + "/BEFORE.DLL", "b");
    std::this_thread::sleep_for(std::chrono::milliseconds(120));  // kept when read again
    lasting.BeginTreeWalk("C:\\P", {});
    EXPECT_EQ(files(lasting), (std::vector<std::string>{"BEFORE.DLL", "OLD.DLL"}));
    TempDrives::WriteFile(p + "/DURING.DLL", "d");
    EXPECT_EQ(lasting.FileLength("C:\\P\\DURING.DLL"), 1);
    EXPECT_EQ(lasting.FileAttributes("C:\\P\\DURING.DLL") & AttrDirectory, 0);
    lasting.EndTreeWalk();
    EXPECT_EQ(files(lasting), (std::vector<std::string>{"BEFORE.DLL", "DURING.DLL", "OLD.DLL"}));

    // Reports older than the age are read again at the walk's next step.
    options.walkReportsAgeNs = 20'000'000;
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    HostPlatform brief(options);
    for (int round = 0; round < 20; ++round) ASSERT_EQ(files(brief).size(), 3U);
    brief.BeginTreeWalk("C:\\P", {});
    ASSERT_EQ(files(brief).size(), 3U);
    TempDrives::WriteFile(p + "/LATER.DLL", "l");
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(files(brief),
              (std::vector<std::string>{"BEFORE.DLL", "DURING.DLL", "LATER.DLL", "OLD.DLL"}));
    brief.EndTreeWalk();
}

TEST(DirectoryCacheModelTest, EveryAnswerIsTheAnswerOfAPlatformThatKeepsNothing) {
    const std::uint64_t steps = FromEnvironment("CORVANE_CACHE_MODEL_STEPS", 400);
    const std::uint64_t seed = FromEnvironment("CORVANE_CACHE_MODEL_SEED", 20261220);
    TempDrives drives;
    CacheModel model(drives, seed);
    // Every call, the walk's too, compared with the disk as it stands then.
    HostPlatformOptions options = drives.Options();
    options.walkReportsAgeNs = 0;
    HostPlatform cached(options);
    // A new platform for each call: nothing kept from one call to the next.
    const auto fresh = [&](const std::function<std::string(HostPlatform&)>& call) {
        HostPlatform p(drives.Options());
        return Answer([&] { return call(p); });
    };
    const auto both = [&](const std::function<std::string(HostPlatform&)>& call) {
        const std::string mine = Answer([&] { return call(cached); });
        return std::pair<std::string, std::string>(mine, fresh(call));
    };
    std::vector<std::string> history;
    for (std::uint64_t step = 0; step < steps; ++step) {
        const std::uint64_t what = model.random_() % 10;
        if (what < 3) {
            history.push_back(model.Change());
            continue;
        }
        if (what == 3) {
            if (model.random_() % 2 == 0) {
                // The tree read ahead from now on, as a tree search starts; the changes that
                // follow race with it.
                history.push_back("read ahead");
                cached.EndTreeWalk();
                cached.BeginTreeWalk("C:\\M", WalkFiles());
                continue;
            }
            // Old enough that the cache trusts what it read; a watch may be set.
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            continue;
        }
        const auto [dos, host] = model.RandomPath(what >= 7);
        history.push_back("ask " + dos);
        std::pair<std::string, std::string> a;
        if (what <= 6) {
            // A directory visit: its files, a change perhaps, then every entry and its
            // attributes, as a tree search asks them.
            a = both(
                [&](HostPlatform& p) { return Joined(p.ListFiles(dos + "\\*.*", MaskFiles)); });
            ASSERT_EQ(a.first, a.second)
                << "ListFiles " << dos << " step " << step << " seed " << seed << "\n"
                << Recent(history);
            if (model.random_() % 2 == 0) history.push_back(model.Change());
            std::vector<std::string> entries;
            a = both([&](HostPlatform& p) {
                std::vector<std::string> names;
                for (std::string e = p.FirstEntry(dos + "\\*.*", MaskDirectoriesAndHidden);
                     !e.empty(); e = p.NextEntry()) {
                    names.push_back(e);
                }
                return Joined(names);
            });
            ASSERT_EQ(a.first, a.second)
                << "Enumeration " << dos << " step " << step << " seed " << seed << "\n"
                << Recent(history) << Tree(model.root_);
            if (a.first.rfind("<raised", 0) != 0) {
                for (std::string e = cached.FirstEntry(dos + "\\*.*", MaskDirectoriesAndHidden);
                     !e.empty(); e = cached.NextEntry()) {
                    if (e == "." || e == "..") continue;
                    if (model.random_() % 4 == 0) history.push_back(model.Change());
                    const std::string path = dos + "\\" + e;
                    const std::string mine =
                        Answer([&] { return std::to_string(cached.ListedAttributes(path)); });
                    const std::string theirs = fresh(
                        [&](HostPlatform& p) { return std::to_string(p.ListedAttributes(path)); });
                    ASSERT_EQ(mine, theirs) << "ListedAttributes " << path << " step " << step
                                            << " seed " << seed << "\n"
                                            << Recent(history);
                }
            }
        } else {
            // The details of one file: attributes, date, length, one after the other.
            a = both([&](HostPlatform& p) { return std::to_string(p.FileAttributes(dos)); });
            ASSERT_EQ(a.first, a.second)
                << "FileAttributes " << dos << " step " << step << " seed " << seed << "\n"
                << Recent(history);
            a = both([&](HostPlatform& p) { return StampText(p.FileStamp(dos)); });
            ASSERT_EQ(a.first, a.second)
                << "FileStamp " << dos << " step " << step << " seed " << seed << "\n"
                << Recent(history);
            if (model.random_() % 2 == 0) history.push_back(model.Change());
            a = both([&](HostPlatform& p) { return std::to_string(p.FileLength(dos)); });
            ASSERT_EQ(a.first, a.second)
                << "FileLength " << dos << " step " << step << " seed " << seed << "\n"
                << Recent(history);
            // And as the details pass asks for them, also from what was read ahead.
            if (model.random_() % 2 == 0) history.push_back(model.Change());
            const std::string dir = dos.substr(0, dos.rfind('\\'));
            const std::string name = dos.substr(dos.rfind('\\') + 1);
            a = both([&](HostPlatform& p) { return DetailsText(p, dir, name); });
            ASSERT_EQ(a.first, a.second)
                << "ReadFileDetails " << dos << " step " << step << " seed " << seed << "\n"
                << Recent(history);
        }
    }
}

// A search's own order: each directory's files, its entries and their attributes, then its
// subdirectories depth first, then the details of every file found; the tree changed at random
// between the calls. Every answer is compared with a platform that keeps nothing; with and
// without the read-ahead and the kernel change reports, from the drive's root and below it.
struct WalkCase {
    bool readAhead;
    bool watches;
    bool fromRoot;
};

class DirectoryCacheWalkModelTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(DirectoryCacheWalkModelTest, AWalkInSearchOrderGetsTheAnswersOfAPlatformThatKeepsNothing) {
    const WalkCase c = GetParam();
    const std::uint64_t seed = FromEnvironment("CORVANE_CACHE_MODEL_SEED", 20261221);
    const std::uint64_t walks = FromEnvironment("CORVANE_CACHE_MODEL_WALKS", 6);
    TempDrives drives;
    CacheModel model(drives, seed);
    for (int n = 0; n < 80; ++n) model.Change();
    HostPlatformOptions options = drives.Options();
    options.directoryWatches = c.watches;
    options.walkReportsAgeNs = 0;  // the changes between its steps seen at the next one
    HostPlatform cached(options);
    const auto fresh = [&](const std::function<std::string(HostPlatform&)>& call) {
        HostPlatform p(drives.Options());
        return Answer([&] { return call(p); });
    };
    std::vector<std::string> history;
    const std::string start = c.fromRoot ? "C:" : "C:\\M";
    for (std::uint64_t walk = 0; walk < walks; ++walk) {
        // Old enough that the cache trusts what it reads, so that what it keeps is used.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        if (c.readAhead) cached.BeginTreeWalk(start, WalkFiles());
        std::vector<std::string> pending{start};
        std::vector<std::pair<std::string, std::string>> found;
        while (!pending.empty()) {
            const std::string dir = pending.back();
            pending.pop_back();
            const auto check = [&](const char* what, const std::string& mine,
                                   const std::string& theirs) {
                ASSERT_EQ(mine, theirs)
                    << what << " " << dir << " walk " << walk << " seed " << seed << "\n"
                    << Recent(history) << Tree(model.root_);
            };
            const auto files = [&](HostPlatform& p) {
                return Joined(p.ListFiles(dir + "\\*.*", MaskFiles));
            };
            std::vector<std::string> names;
            const std::string mineFiles = Answer([&] {
                names = cached.ListFiles(dir + "\\*.*", MaskFiles);
                return Joined(names);
            });
            check("ListFiles", mineFiles, fresh(files));
            if (::testing::Test::HasFatalFailure()) return;
            for (const std::string& name : names) found.emplace_back(dir, name);
            if (model.random_() % 4 == 0) history.push_back(model.Change());
            std::vector<std::string> entries;
            const std::string mineEntries = Answer([&] {
                for (std::string e = cached.FirstEntry(dir + "\\*.*", MaskDirectoriesAndHidden);
                     !e.empty(); e = cached.NextEntry()) {
                    if (e != "." && e != "..") entries.push_back(e);
                }
                return Joined(entries);
            });
            check("Enumeration", mineEntries, fresh([&](HostPlatform& p) {
                      std::vector<std::string> theirs;
                      for (std::string e = p.FirstEntry(dir + "\\*.*", MaskDirectoriesAndHidden);
                           !e.empty(); e = p.NextEntry()) {
                          if (e != "." && e != "..") theirs.push_back(e);
                      }
                      return Joined(theirs);
                  }));
            if (::testing::Test::HasFatalFailure()) return;
            if (model.random_() % 4 == 0) history.push_back(model.Change());
            std::vector<int> attrs;
            const auto attributes = [&](HostPlatform& p) {
                std::string text;
                for (const int a : p.ListedAttributesOf(dir, entries)) {
                    text += std::to_string(a) + " ";
                }
                return text;
            };
            const std::string mineAttrs = Answer([&] {
                attrs = cached.ListedAttributesOf(dir, entries);
                return attributes(cached);
            });
            check("ListedAttributesOf", mineAttrs, fresh(attributes));
            if (::testing::Test::HasFatalFailure()) return;
            for (std::size_t n = attrs.size(); n-- > 0;) {
                if ((attrs[n] & AttrDirectory) != 0) pending.push_back(dir + "\\" + entries[n]);
            }
        }
        if (c.readAhead) cached.EndTreeWalk();
        if (model.random_() % 2 == 0) history.push_back(model.Change());
        for (const auto& [dir, name] : found) {
            // A file written, or a name changed, between two files' details.
            if (model.random_() % 8 == 0) history.push_back(model.Change());
            const std::string mine = Answer([&] { return DetailsText(cached, dir, name); });
            const std::string theirs =
                fresh([&](HostPlatform& p) { return DetailsText(p, dir, name); });
            ASSERT_EQ(mine, theirs) << "ReadFileDetails " << dir << "\\" << name << " walk " << walk
                                    << " seed " << seed << "\n"
                                    << Recent(history);
        }
        for (int n = 0; n < 6; ++n) history.push_back(model.Change());
    }
    // Only what a watch guards is read ahead with its directory.
    if (!c.readAhead || !c.watches) {
        EXPECT_EQ(cached.DetailsReadAhead(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Walks, DirectoryCacheWalkModelTest,
    ::testing::Values(WalkCase{true, true, true}, WalkCase{true, true, false},
                      WalkCase{true, false, true}, WalkCase{true, false, false},
                      WalkCase{false, true, true}, WalkCase{false, true, false},
                      WalkCase{false, false, true}, WalkCase{false, false, false}),
    [](const ::testing::TestParamInfo<WalkCase>& param) {
        const WalkCase& c = param.param;
        return std::string(c.readAhead ? "ReadAhead" : "NoReadAhead") +
               (c.watches ? "Watched" : "Unwatched") + (c.fromRoot ? "FromRoot" : "Below");
    });

}  // namespace
}  // namespace corvane
