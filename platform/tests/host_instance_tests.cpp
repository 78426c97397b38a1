// The single-instance lock in its default place: the user's runtime directory, else a private
// directory under the user's cache directory; never the shared temporary directory.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "platform/tests/host_test_support.h"
#include "tests/support/TempDrive.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::HelperProcess;
using testing::TempDrives;

// Sets environment variables (nullopt: unset) for its lifetime; the helpers inherit them.
class EnvironmentScope {
public:
    explicit EnvironmentScope(const std::map<std::string, std::optional<std::string>>& values) {
        for (const auto& [name, value] : values) {
            // getenv points into the environment, which setenv may change, so the old value is
            // copied into a string before the new one is set.
            const char* old = std::getenv(name.c_str());
            // A variable that was not set is remembered as nullopt, which keeps it apart from one
            // set to an empty string.
            saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
            Set(name, value);
        }
    }
    // Puts back each changed variable, unsetting those that did not exist before. Names not passed
    // to the constructor are left alone.
    ~EnvironmentScope() {
        for (const auto& [name, value] : saved_) Set(name, value);
    }
    // A copy would restore the same variables a second time, perhaps over a later change.
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

private:
    // Serves both directions: the constructor passes the new values, the destructor the saved
    // ones. An empty string sets the variable to empty; nullopt removes it.
    static void Set(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            // The 1 lets setenv replace a value that is already there.
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

// A copy of the program (at the host path program) taking the lock in its default place, with
// the environment it starts in.
std::string StartCopy(std::optional<HelperProcess>& copy, const std::string& program,
                      const std::map<std::string, std::optional<std::string>>& env) {
    // Lives until the return, so the helper starts with these variables and the test's own
    // environment is back afterwards.
    EnvironmentScope scope(env);
    // The helper is placed in the caller's optional, so it goes on running, and holding its lock,
    // after this function returns.
    copy.emplace(std::vector<std::string>{CORVANE_INSTANCE_HOLDER, "-", program});
    // Waits for the helper's answer, "held" or "busy". A second copy is therefore started only
    // once the first has reported, which fixes the order of the two.
    return copy->ReadLine();
}

// Lays out a private runtime directory, a cache path and a program path under one temporary root.
// Tests pass these to the helpers through the environment and the argument list.
class HostInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtime = drives.Root() + "/run";
        // Just a path: the directory is not created here, so the code that takes the lock has to
        // make it when it needs it.
        cache = drives.Root() + "/cache";
        fs::create_directory(runtime);
        // Set explicitly, because the mode from create_directory depends on the umask and a
        // runtime directory that others may write is not used.
        chmod(runtime.c_str(), 0700);
        fs::create_directory(drives.Root() + "/bin");
        // No file is written here; the path tells the helper which program directory to take as
        // its own.
        program = drives.Root() + "/bin/corvane";
    }
    // The file name carries the effective user id: for user 1000 it is corvane-1000.lock. It has
    // to agree with the name the lock code builds.
    std::string LockName() const { return "corvane-" + std::to_string(geteuid()) + ".lock"; }

    TempDrives drives;
    std::string runtime;
    std::string cache;
    std::string program;  // a copy of the program's own, so parallel tests hold no common lock
};

TEST_F(HostInstanceTest, TwoCopiesWithDifferentTemporaryDirectoriesShareOneLock) {
    const std::string tmpA = drives.Root() + "/tmpA";
    const std::string tmpB = drives.Root() + "/tmpB";
    fs::create_directory(tmpA);
    fs::create_directory(tmpB);
    // First the cache directory, then the runtime directory. The helpers are declared inside the
    // loop, so those of the first round are gone before the second round expects "held" for the
    // same program.
    for (bool withRuntime : {false, true}) {
        const std::optional<std::string> run =
            withRuntime ? std::optional<std::string>(runtime) : std::nullopt;
        std::optional<HelperProcess> first;
        std::optional<HelperProcess> second;
        EXPECT_EQ(
            StartCopy(first, program,
                      {{"XDG_RUNTIME_DIR", run}, {"XDG_CACHE_HOME", cache}, {"TMPDIR", tmpA}}),
            "held");
        EXPECT_EQ(
            StartCopy(second, program,
                      {{"XDG_RUNTIME_DIR", run}, {"XDG_CACHE_HOME", cache}, {"TMPDIR", tmpB}}),
            "busy")
            << (withRuntime ? "runtime directory" : "cache directory");
        // The differing TMPDIR values must leave no trace: a lock in either directory would be one
        // that the other copy cannot see.
        EXPECT_TRUE(fs::is_empty(tmpA));
        EXPECT_TRUE(fs::is_empty(tmpB));
    }
    // Without a runtime directory the lock is in a private directory under the cache.
    struct stat st {};
    // lstat does not follow links, so a link in place of the directory would fail the next check.
    ASSERT_EQ(lstat((cache + "/corvane").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // No permission bit for group or others may be set.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    EXPECT_TRUE(fs::exists(cache + "/corvane/" + LockName()));
}

// Something not of the user's own at the lock's place: a link, or another user's file.
struct Impostor {
    // Becomes the last part of the test's name.
    const char* name;
    // Puts the impostor at lockPath; elsewhere is an existing file that a link can lead to. The
    // lambdas below capture nothing, so they convert to a plain function pointer.
    void (*plant)(const std::string& lockPath, const std::string& elsewhere);
};

// The fixture already derives from Test, so just the parameter interface is added; TestWithParam
// would bring in a second Test base.
class HostInstanceImpostorTest : public HostInstanceTest,
                                 public ::testing::WithParamInterface<Impostor> {};

TEST_P(HostInstanceImpostorTest, IsNotUsedAndTheSecondCopyStillSeesTheFirst) {
    const std::string elsewhere = drives.Root() + "/elsewhere.lock";
    TempDrives::WriteFile(elsewhere, "");
    // Planted before the first copy starts, so that copy is the one to meet it.
    GetParam().plant(runtime + "/" + LockName(), elsewhere);
    const std::map<std::string, std::optional<std::string>> env = {{"XDG_RUNTIME_DIR", runtime},
                                                                   {"XDG_CACHE_HOME", cache}};
    std::optional<HelperProcess> first;
    std::optional<HelperProcess> second;
    EXPECT_EQ(StartCopy(first, program, env), "held");
    EXPECT_EQ(StartCopy(second, program, env), "busy");
    struct stat st {};
    // After both copies have answered, the lock's place must hold a regular file of the user's
    // own: the impostor was replaced, not locked through.
    ASSERT_EQ(lstat((runtime + "/" + LockName()).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, geteuid());
}

INSTANTIATE_TEST_SUITE_P(
    Places, HostInstanceImpostorTest,
    ::testing::Values(Impostor{"Link",
                               [](const std::string& lock, const std::string& elsewhere) {
                                   fs::create_symlink(elsewhere, lock);
                               }},
                      Impostor{"DanglingLink",
                               [](const std::string& lock, const std::string& elsewhere) {
                                   // Opening such a link with O_CREAT would create the file it
                                   // points to, away from the lock's place.
                                   fs::create_symlink(elsewhere + ".missing", lock);
                               }},
                      Impostor{"AnotherUsersFile",
                               [](const std::string& lock, const std::string&) {
                                   TempDrives::WriteFile(lock, "");
                                   // Giving a file away takes privileges that an ordinary user
                                   // lacks.
                                   if (chown(lock.c_str(), geteuid() + 1, getegid()) != 0) {
                                       GTEST_SKIP() << "cannot give a file to another user";
                                   }
                               }}),
    [](const ::testing::TestParamInfo<Impostor>& p) { return std::string(p.param.name); });

TEST_F(HostInstanceTest, ARuntimeDirectoryOthersMayWriteIsNotUsed) {
    // In a directory open to everyone another user could remove or replace the lock, so the cache
    // directory is expected to be used instead.
    chmod(runtime.c_str(), 0777);
    const std::map<std::string, std::optional<std::string>> env = {{"XDG_RUNTIME_DIR", runtime},
                                                                   {"XDG_CACHE_HOME", cache}};
    std::optional<HelperProcess> first;
    EXPECT_EQ(StartCopy(first, program, env), "held");
    EXPECT_FALSE(fs::exists(runtime + "/" + LockName()));
    EXPECT_TRUE(fs::exists(cache + "/corvane/" + LockName()));
}

TEST_F(HostInstanceTest, WithoutRuntimeAndCacheVariablesTheLockIsInTheHomesCache) {
    // A home of the test's own, so that the real user's cache is neither read nor changed. It
    // starts empty, and .cache has to be created in it.
    const std::string home = drives.Root() + "/home";
    fs::create_directory(home);
    const std::map<std::string, std::optional<std::string>> env = {
        {"XDG_RUNTIME_DIR", std::nullopt},
        {"XDG_CACHE_HOME", std::nullopt},
        {"XDG_DATA_HOME", drives.Root() + "/data"},  // says nothing of the cache
        {"HOME", home}};
    std::optional<HelperProcess> first;
    std::optional<HelperProcess> second;
    EXPECT_EQ(StartCopy(first, program, env), "held");
    EXPECT_EQ(StartCopy(second, program, env), "busy");
    EXPECT_TRUE(fs::exists(home + "/.cache/corvane/" + LockName()));
}

TEST_F(HostInstanceTest, TwoCopiesWithDifferentRuntimeDirectoriesShareTheProgramDirectorysLock) {
    const std::string runtimeB = drives.Root() + "/runB";
    fs::create_directory(runtimeB);
    // Private like the first one; otherwise it would be passed over, and the test would no longer
    // be about two usable runtime directories.
    chmod(runtimeB.c_str(), 0700);
    std::optional<HelperProcess> first;
    std::optional<HelperProcess> second;
    // The locks in the two runtime directories are separate files, so the "busy" below must come
    // from a lock that both copies reach: the one beside the program.
    EXPECT_EQ(StartCopy(first, program, {{"XDG_RUNTIME_DIR", runtime}}), "held");
    // The settings and logs are the program directory's: the second copy must not share them.
    EXPECT_EQ(StartCopy(second, program, {{"XDG_RUNTIME_DIR", runtimeB}}), "busy");
    struct stat st {};
    ASSERT_EQ(lstat((drives.Root() + "/bin/corvane.lock").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0077, 0u);
    // Once the first has ended, the lock is free again.
    first->Stop();
    // The copy that was told "busy" is ended too, so that nothing but the third copy is running.
    second.reset();
    std::optional<HelperProcess> third;
    // Uses the runtime directory of the refused copy. The test deletes no lock file, so a file
    // left from an earlier run must not count as a held lock.
    EXPECT_EQ(StartCopy(third, program, {{"XDG_RUNTIME_DIR", runtimeB}}), "held");
}

}  // namespace
}  // namespace corvane
