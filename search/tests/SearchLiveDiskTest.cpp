// A whole search (tree, then details) over trees that are legal on the disk but awkward for
// paths: deeper than PATH_MAX, very deep, and directories one may list but not enter.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "platform/HostPlatform.h"
#include "platform/testing/ScriptedPrompt.h"
#include "platform/tests/host_test_support.h"
#include "search/SearchDrivers.h"
#include "tests/support/TempDrive.h"

namespace corvane {
namespace {

using testing::ScriptedPrompt;
using testing::TempDrives;

// Makes name/name/... levels deep below hostDir through descriptors (the path itself may be
// longer than the system takes in one piece) and a file X.DLL of 5 bytes at the bottom.
void MakeDeepTree(const std::string& hostDir, const std::string& name, int levels) {
    int fd = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < levels; ++i) {
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
        const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    const int file = openat(fd, "X.DLL", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, "12345", 5), 5);
    close(file);
    close(fd);
}

// Removes a tree deeper than PATH_MAX (std::filesystem cannot).
void RemoveDeepTree(int parentFd, const std::string& name) {
    const int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        unlinkat(parentFd, name.c_str(), 0);
        return;
    }
    fchmod(fd, 0755);
    std::vector<std::string> names;
    if (DIR* dir = fdopendir(dup(fd))) {
        while (const dirent* e = readdir(dir)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(dir);
    }
    for (const std::string& n : names) RemoveDeepTree(fd, n);
    close(fd);
    unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
}

class SearchLiveDisk : public ::testing::Test {
protected:
    void TearDown() override {
        const int fd = open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (const char* name : {"DEEP", "LONG", "RO"}) RemoveDeepTree(fd, name);
        close(fd);
    }
    // Searches D: for DLLs with its subdirectories and fills in the details.
    std::multiset<std::string> SearchAll(HostPlatform& platform) {
        std::mt19937_64 gen{1};
        SearchOptions o;
        o.dll = true;
        o.recurse = true;
        SearchContext ctx{platform,
                          prompt,
                          table,
                          failed,
                          o,
                          {},
                          [&gen] { return static_cast<double>(gen() >> 11) * 0x1.0p-53; },
                          {}};
        SearchDirTree(ctx, "D:");
        if (!failed) ProcessFoundFiles(ctx);
        std::multiset<std::string> found;
        for (int k = 1; k <= table.FoundFileCount(); ++k) {
            found.insert(table.FullPathOf(k) + " " + std::to_string(table.AtDisplay(k).Size));
        }
        return found;
    }

    TempDrives drives;
    std::string d = drives.AddDrive('D');
    ScriptedPrompt prompt;
    FileTable table;
    bool failed = false;
};

TEST_F(SearchLiveDisk, APathLongerThanPathMaxIsSearchedAndItsDetailsRead) {
    const std::string name(200, 'L');
    TempDrives::WriteFile(d + "/TOP.DLL", "top");
    MakeDeepTree(d, "LONG", 1);
    MakeDeepTree(d + "/LONG", name, 24);  // about 4,900 bytes of path
    HostPlatform platform(drives.Options());
    std::string deep = "D:\\LONG";
    for (int i = 0; i < 24; ++i) deep += "\\" + name;
    const std::multiset<std::string> found = SearchAll(platform);
    EXPECT_TRUE(prompt.messages.empty()) << prompt.messages.front().text;
    EXPECT_FALSE(failed);
    // Compared whole, not printed: the path is thousands of characters long.
    EXPECT_TRUE(found == (std::multiset<std::string>{"D:\\TOP.DLL 3", "D:\\LONG\\X.DLL 5",
                                                     deep + "\\X.DLL 5"}))
        << found.size() << " files found";
}

TEST_F(SearchLiveDisk, ADeepTreeIsSearchedToTheBottom) {
    MakeDeepTree(d, "DEEP", 1);
    // CORVANE_DEEP_LEVELS asks for another depth (to measure what depth costs, on demand).
    const char* levels = std::getenv("CORVANE_DEEP_LEVELS");
    MakeDeepTree(d + "/DEEP", "D", levels != nullptr ? std::atoi(levels) : 300);
    HostPlatform platform(drives.Options());
    const std::multiset<std::string> found = SearchAll(platform);
    EXPECT_TRUE(prompt.messages.empty()) << prompt.messages.front().text;
    EXPECT_EQ(found.size(), 2u);
}

TEST_F(SearchLiveDisk, ADirectoryThatMayBeListedButNotEnteredIsPassedOver) {
    TempDrives::WriteFile(d + "/OK/Z.DLL", "zz");
    TempDrives::WriteFile(d + "/RO/X.DLL", "x");
    TempDrives::WriteFile(d + "/RO/SUB/Y.DLL", "y");
    chmod((d + "/RO").c_str(), 0444);  // r--: its names can be read, nothing in it reached
    testing::OpenToEveryone(drives.DriveC());
    testing::OpenToEveryone(d);
    chmod((d + "/RO").c_str(), 0444);
    std::multiset<std::string> found;
    {
        testing::UnprivilegedScope user;
        if (!user.ok()) GTEST_SKIP() << "root cannot give up its privileges here";
        HostPlatform platform(drives.Options());
        found = SearchAll(platform);
    }
    EXPECT_TRUE(prompt.messages.empty()) << prompt.messages.front().text;
    EXPECT_FALSE(failed);
    EXPECT_EQ(found, (std::multiset<std::string>{"D:\\OK\\Z.DLL 2"}));
}

}  // namespace
}  // namespace corvane
