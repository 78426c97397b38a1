// The program and the processes around it: single instance, starting programs, the module list,
// the program title, version blocks, random numbers.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "platform/HostPlatform.h"
#include "platform/tests/host_test_support.h"
#include "platform/tests/version_fixtures.h"
#include "tests/support/TempDrive.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::HelperProcess;
using testing::TempDrives;

// Checks HostPlatform against real processes and files: helpers that hold a lock or map a file,
// and shell scripts that record how they were started. A test with a helper waits for its first
// output line before asking the platform, because only then is the lock or mapping in place.
// Started scripts run on their own, so their results are read by waiting for a file. Calls that
// change the process itself, such as those on PATH or the thread name, are undone before the test
// ends.
class HostProcessTest : public ::testing::Test {
protected:
    std::string C(const std::string& rel) const { return drives.DriveC() + "/" + rel; }

    // An executable script that records how many arguments it got and each of them.
    static void WriteArgvScript(const std::string& hostPath, const std::string& outPath) {
        // Writes the count first, then each argument in brackets so that blanks at its ends stay
        // visible; one argument /x gives 1 and then [/x]. The output goes to a .part file and is
        // renamed when complete, so a waiting test cannot read half of it. The output path stands
        // in single quotes in the script and must not contain one.
        TempDrives::WriteFile(hostPath,
                              "#!/bin/sh\n{ printf '%s\\n' \"$#\"; for a in \"$@\"; do "
                              "printf '[%s]\\n' \"$a\"; done; } > '" +
                                  outPath + ".part'\nmv '" + outPath + ".part' '" + outPath +
                                  "'\n");
        chmod(hostPath.c_str(), 0755);
    }

    std::vector<std::string> ModulePaths(HostPlatform& p) {
        std::vector<std::string> paths;
        ModuleEntry entry;
        // FirstModule refuses an entry whose size is 0, so the size is set before the walk starts.
        entry.size = 276;
        for (bool more = p.FirstModule(entry); more; more = p.NextModule(entry)) {
            // Copied into a string because the same entry is filled again by the next step.
            paths.emplace_back(entry.exePath);
        }
        return paths;
    }

    TempDrives drives;
};

TEST_F(HostProcessTest, PreviousInstanceSeesAnotherRunningCopy) {
    HostPlatform p(drives.Options());
    {
        // The helper gets the same root as the platform, so both compete for one lock.
        HelperProcess holder({CORVANE_INSTANCE_HOLDER, drives.Root()});
        ASSERT_EQ(holder.ReadLine(), "held");
        EXPECT_TRUE(p.PreviousInstance());
        // Asked twice, since a failed attempt must not change the answer while the other copy
        // runs.
        EXPECT_TRUE(p.PreviousInstance());
        EXPECT_EQ(holder.Stop(), 0);
    }
    // The system released the lock with the process; this copy now holds it.
    EXPECT_FALSE(p.PreviousInstance());
    // The platform took the lock when it answered false above, so a newcomer must now find it
    // busy.
    HelperProcess second({CORVANE_INSTANCE_HOLDER, drives.Root()});
    EXPECT_EQ(second.ReadLine(), "busy");
}

TEST_F(HostProcessTest, StartProgramFindsTheProgramBesideCorvaneWithoutExe) {
    const std::string out = drives.Root() + "/args.txt";
    WriteArgvScript(drives.ProgramHostDir() + "/winhelp", out);
    HostPlatform p(drives.Options());
    p.StartProgram("winhelp.exe C:\\MY FILES\\CORVAN.HLP  two  blanks ");
    // Everything after the first separating blank arrives as one argument, with double blanks and
    // the trailing blank kept. It is not split into words.
    EXPECT_EQ(testing::WaitForFileContent(out), "1\n[C:\\MY FILES\\CORVAN.HLP  two  blanks ]\n");
}

TEST_F(HostProcessTest, StartProgramTakesTheShortestPrefixThatNamesAProgram) {
    const std::string out = drives.Root() + "/args.txt";
    WriteArgvScript(C("My Setup/setup"), out);
    HostPlatform p(drives.Options());
    // The text up to the first blank, C:\MY, names no program, so the prefix grows to the whole
    // line. That resolves to My Setup/setup without the .EXE, and nothing is left over as an
    // argument.
    p.StartProgram("C:\\MY SETUP\\SETUP.EXE");
    EXPECT_EQ(testing::WaitForFileContent(out), "0\n");
}

TEST_F(HostProcessTest, StartProgramLooksOnThePath) {
    const std::string bin = drives.Root() + "/bin";
    const std::string out = drives.Root() + "/args.txt";
    WriteArgvScript(bin + "/wynbar", out);
    const char* old = std::getenv("PATH");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    const std::string saved = old != nullptr ? old : "";
    // The test's directory goes in front, and the old value stays behind it because the script
    // itself needs to find mv.
    setenv("PATH", (bin + ":" + saved).c_str(), 1);
    HostPlatform p(drives.Options());
    p.StartProgram("WYNBAR.EXE /x");
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(testing::WaitForFileContent(out), "1\n[/x]\n");
}

TEST_F(HostProcessTest, StartProgramRaisesWhenNothingCanBeStarted) {
    TempDrives::WriteFile(drives.ProgramHostDir() + "/notexec", "#!/bin/sh\n");
    // The file exists but lacks the execute bit, so being found is not enough to be started.
    chmod((drives.ProgramHostDir() + "/notexec").c_str(), 0644);
    HostPlatform p(drives.Options());
    EXPECT_THROW(p.StartProgram("no-such-program-here.exe argument"), PlatformError);
    EXPECT_THROW(p.StartProgram("notexec"), PlatformError);
    EXPECT_THROW(p.StartProgram("   "), PlatformError);
}

TEST_F(HostProcessTest, ModuleListHoldsTheFilesOfRunningProcesses) {
    TempDrives::WriteFile(C("Libs/Mapped.dll"), std::string(8192, 'm'));
    HostPlatform p(drives.Options());
    const std::string dos = "C:\\LIBS\\MAPPED.DLL";
    {
        HelperProcess holder({CORVANE_MAP_HOLDER, C("Libs/Mapped.dll")});
        ASSERT_EQ(holder.ReadLine(), "mapped");
        const auto paths = ModulePaths(p);
        EXPECT_EQ(std::count(paths.begin(), paths.end(), dos), 1);
        // No size is set here, so this walk relies on the one ModuleEntry starts with.
        ModuleEntry entry;
        bool found = false;
        for (bool more = p.FirstModule(entry); more; more = p.NextModule(entry)) {
            if (std::string(entry.exePath) == dos) {
                found = true;
                // The module name is the file name without its directory and extension.
                EXPECT_STREQ(entry.moduleName, "MAPPED");
            }
        }
        EXPECT_TRUE(found);
        EXPECT_EQ(holder.Stop(), 0);
    }
    // A new walk reads the processes again, so the file disappears with the helper that mapped it.
    const auto after = ModulePaths(p);
    EXPECT_EQ(std::count(after.begin(), after.end(), dos), 0);
}

// An in-use check reads every process's maps once: the identities asked right after FirstModule
// are those of the list it read; asked again, they are read anew.
TEST_F(HostProcessTest, ModuleIdentitiesAfterFirstModuleTellOfTheListItRead) {
    TempDrives::WriteFile(C("Libs/Mapped.dll"), std::string(8192, 'm'));
    struct stat st {};
    ASSERT_EQ(stat(C("Libs/Mapped.dll").c_str(), &st), 0);
    // Device and inode together identify the file whatever path leads to it.
    const FileIdentity mapped{static_cast<std::uint64_t>(st.st_dev), st.st_ino};
    auto holds = [&](const std::vector<FileIdentity>& ids) {
        return std::find(ids.begin(), ids.end(), mapped) != ids.end();
    };
    HostPlatform p(drives.Options());
    ModuleEntry entry;
    entry.size = 276;
    {
        HelperProcess holder({CORVANE_MAP_HOLDER, C("Libs/Mapped.dll")});
        ASSERT_EQ(holder.ReadLine(), "mapped");
        EXPECT_TRUE(holds(p.ModuleIdentities()));
        // Must run while the helper is still alive: the list read here is the one the next
        // ModuleIdentities call answers from, after the process has gone.
        p.FirstModule(entry);
        EXPECT_EQ(holder.Stop(), 0);
    }
    EXPECT_TRUE(holds(p.ModuleIdentities()));   // the list FirstModule read
    EXPECT_FALSE(holds(p.ModuleIdentities()));  // read again: the holder has ended
}

TEST_F(HostProcessTest, ModuleListNeedsTheEntrySize) {
    HostPlatform p(drives.Options());
    ModuleEntry entry;
    entry.size = 0;
    EXPECT_FALSE(p.FirstModule(entry));
}

std::string ThreadName() {
    // Reads the name of the calling thread, by its kernel thread id. The kernel ends the comm text
    // with a newline, which is removed below so that names compare directly.
    const std::string path = "/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/comm";
    std::string name = TempDrives::ReadFile(path);
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

TEST_F(HostProcessTest, ProgramTitleNamesTheProcess) {
    const std::string saved = ThreadName();
    HostPlatform p(drives.Options());
    p.SetProgramTitle("Corvane 3.40");
    EXPECT_EQ(ThreadName(), "Corvane 3.40");
    p.SetProgramTitle("A title longer than fifteen bytes");
    // Linux keeps at most 15 bytes of a thread name plus the terminating zero. The cut falls after
    // the blank that follows "longer", which is the fifteenth byte.
    EXPECT_EQ(ThreadName(), "A title longer ");
    // The name belongs to the test process and would otherwise carry over into later tests.
    p.SetProgramTitle(saved);
}

TEST_F(HostProcessTest, VersionBlockComesFromTheFilesOwnBytes) {
    const testing::Bytes block = testing::Block16(testing::Version(3, 40, 0, 1));
    const testing::NeFile ne = testing::BuildNe({testing::NeResource{0x8010, 0x8001, block}});
    TempDrives::WriteFile(C("Win/VER.DLL"), std::string(ne.bytes.begin(), ne.bytes.end()));
    TempDrives::WriteFile(C("Win/plain.txt"), "no version here");
    HostPlatform p(drives.Options());
    // Starts at a value other than 0 so that the check below proves the call wrote to it.
    std::uint32_t handle = 77;
    const std::uint32_t size = p.VersionInfoSize("C:\\WIN\\VER.DLL", handle);
    EXPECT_EQ(handle, 0u);
    // Stops the test on a mismatch, because the buffer and the next call are sized from this
    // value.
    ASSERT_EQ(size, block.size());
    std::vector<std::uint8_t> buffer(size);
    ASSERT_TRUE(p.VersionInfo("C:\\WIN\\VER.DLL", handle, size, buffer.data()));
    EXPECT_EQ(buffer, block);
    EXPECT_EQ(p.VersionInfoSize("C:\\WIN\\PLAIN.TXT", handle), 0u);
    EXPECT_FALSE(p.VersionInfo("C:\\WIN\\PLAIN.TXT", 0, size, buffer.data()));
    // A missing file and a directory give size 0 just like a file without a version block; none of
    // them raises.
    EXPECT_EQ(p.VersionInfoSize("C:\\WIN\\MISSING.DLL", handle), 0u);
    EXPECT_EQ(p.VersionInfoSize("C:\\WIN", handle), 0u);
}

TEST(HostRandomTest, SeededNumbersRepeatAndStayBelowOne) {
    HostPlatform a(HostPlatformOptions{"", false, "", "", ""});
    HostPlatform b(HostPlatformOptions{"", false, "", "", ""});
    a.SeedRandom(1234);
    b.SeedRandom(1234);
    std::set<double> distinct;
    for (int i = 0; i < 10000; ++i) {
        const double r = a.Random();
        // Compared exactly: equal seeds must give the same sequence bit for bit, not merely close
        // values.
        EXPECT_EQ(r, b.Random());
        EXPECT_GE(r, 0.0);
        EXPECT_LT(r, 1.0);
        distinct.insert(r);
    }
    // At least 9991 of the 10000 draws must differ, which rules out a short cycle but allows a few
    // repeats.
    EXPECT_GT(distinct.size(), 9990u);
    b.SeedRandom(4321);
    EXPECT_NE(a.Random(), b.Random());
}

// Within a tree walk the events run once a quarter of a millisecond has passed since they last
// did (a walk asks at every directory); outside one, at every call.
TEST_F(HostProcessTest, EventsRunWithinAWalkOnceTheyWaitedAQuarterMillisecondElseAtOnce) {
    // QCoreApplication keeps referring to argc and argv, so these locals are declared before it
    // and outlive it.
    int argc = 1;
    char name[] = "host_process_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    TempDrives::WriteFile(C("W/a.dll"), "a");
    HostPlatform p(drives.Options());
    int ran = 0;
    const auto post = [&] {
        // A queued call only increments the counter when events are processed, so the count shows
        // whether LetEventsRun really ran them.
        QMetaObject::invokeMethod(
            &app, [&] { ++ran; }, Qt::QueuedConnection);
    };
    p.BeginTreeWalk("C:\\W", {});
    p.LetEventsRun();
    post();
    // Two milliseconds are eight times the quarter-millisecond wait, so the next call within the
    // walk is due to run events.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    p.LetEventsRun();
    EXPECT_EQ(ran, 1);
    p.EndTreeWalk();
    post();
    // No sleep comes before this call: once the walk has ended the interval no longer applies, and
    // the count must reach 2 at once.
    p.LetEventsRun();
    EXPECT_EQ(ran, 2);
}

}  // namespace
}  // namespace corvane
