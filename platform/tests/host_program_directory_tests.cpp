// The program directory of a copy that keeps its files beside itself and of an installed copy,
// which keeps them in the user's data directory with the installed files linked in.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>

#include "platform/HostPlatform.h"
#include "tests/support/TempDrive.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::TempDrives;

// Sets an environment variable (or removes it, for nullopt) for the life of the object.
class ScopedEnv {
public:
    // The old value is copied into a string before the change because setenv and unsetenv may
    // invalidate the pointer getenv returned. Only the name's pointer is kept, so the name must
    // outlive the object, as string literals do.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    // A variable that was unset before is removed again rather than set to "", so the two states
    // stay distinct.
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Follows symbolic links, since it uses stat, and returns -1 when the path cannot be read, which
// matches no expected mode.
int ModeOf(const std::string& hostPath) {
    struct stat st {};
    if (stat(hostPath.c_str(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 07777);
}

// The order of the members matters: drives comes first because the values of HOME and
// XDG_DATA_HOME are built from its path. Destruction runs backwards, so the environment is
// restored before the drives go.
class ProgramDirectoryTest : public ::testing::Test {
protected:
    std::string C(const std::string& rel) const { return drives.DriveC() + "/" + rel; }

    // An installed layout on C:: the program in USR/BIN, its read-only files in USR/SHARE/CORVANE.
    HostPlatformOptions Installed() {
        TempDrives::WriteFile(C("usr/bin/corvane"), "");
        // The text is 19 bytes long (6 + 6 + 7), the length a test later reads back through the
        // link.
        TempDrives::WriteFile(C("usr/share/corvane/corvan.hlp"), "<html>manual</html>");
        HostPlatformOptions o = drives.Options();
        o.programHostPath = C("usr/bin/corvane");
        return o;
    }

    TempDrives drives;
    ScopedEnv home{"HOME", C("home/ann")};
    ScopedEnv dataHome{"XDG_DATA_HOME", C("home/ann/data")};
};

TEST_F(ProgramDirectoryTest, AWritableCopyKeepsItsFilesBesideItself) {
    HostPlatform p(drives.Options());
    EXPECT_EQ(p.ProgramDirectory(), "C:\\CORVANE");
    // Neither the fixture nor the options create the home directory, so its absence shows that
    // asking for the program directory made nothing there.
    EXPECT_FALSE(fs::exists(C("home/ann"))) << "no data directory for a copy that needs none";
}

TEST_F(ProgramDirectoryTest, AnInstalledCopyUsesThePrivateDataDirectoryWithTheManualLinkedIn) {
    HostPlatform p(Installed());
    EXPECT_EQ(p.ProgramDirectory(), "C:\\HOME\\ANN\\DATA\\CORVANE");
    const std::string own = C("home/ann/data/corvane");
    EXPECT_EQ(ModeOf(own), 0700);
    EXPECT_EQ(ModeOf(C("home/ann/data")), 0700) << "missing parents are made private too";
    ASSERT_TRUE(fs::is_symlink(own + "/corvan.hlp"));
    EXPECT_EQ(fs::read_symlink(own + "/corvan.hlp"), C("usr/share/corvane/corvan.hlp"));
    // The help file's path, built from the program directory as the launcher builds it, reads
    // the installed manual; the settings file can be made there.
    EXPECT_EQ(p.FileLength("C:\\HOME\\ANN\\DATA\\CORVANE\\corvan.hlp"), 19);
    // Append mode has to create the file here, as nothing has written it before; the CR LF
    // expected below comes from WriteLine.
    const int h = p.OpenTextFile("C:\\HOME\\ANN\\DATA\\CORVANE\\corvan.fil", TextMode::Append);
    p.WriteLine(h, ".main");
    p.CloseFile(h);
    EXPECT_EQ(TempDrives::ReadFile(own + "/corvan.fil"), ".main\r\n");
    EXPECT_FALSE(fs::exists(C("usr/bin/corvan.fil")));
    // Asked again, the same directory, the link left as it is.
    EXPECT_EQ(p.ProgramDirectory(), "C:\\HOME\\ANN\\DATA\\CORVANE");
    EXPECT_EQ(fs::read_symlink(own + "/corvan.hlp"), C("usr/share/corvane/corvan.hlp"));
}

// The optional keeps three states apart: nullopt removes the variable, an empty string sets it to
// nothing, and other text is its value.
struct DataHomeCase {
    const char* name;
    std::optional<std::string> xdgDataHome;  // relative to the drive's root when it starts "home"
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of the struct's bytes.
void PrintTo(const DataHomeCase& c, std::ostream* os) { *os << c.name; }

class DataHomeTest : public ProgramDirectoryTest,
                     public ::testing::WithParamInterface<DataHomeCase> {};

TEST_P(DataHomeTest, TheDataDirectoryFollowsTheBaseDirectoryRules) {
    std::optional<std::string> value = GetParam().xdgDataHome;
    // The parameter table cannot hold the drive's path, which exists only once a fixture does, so
    // "home/ann/xdg" is made absolute here. "xdg" and "" do not start with "home" and pass through
    // unchanged.
    if (value && value->rfind("home", 0) == 0) value = C(*value);
    // This overrides the fixture's value and is destroyed first, so the fixture's value returns
    // before the fixture restores the original one.
    ScopedEnv xdg("XDG_DATA_HOME", value);
    HostPlatform p(Installed());
    EXPECT_EQ(p.ProgramDirectory(), GetParam().expected);
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataHomeTest,
    ::testing::Values(DataHomeCase{"XdgDataHome", "home/ann/xdg", "C:\\HOME\\ANN\\XDG\\CORVANE"},
                      DataHomeCase{"Unset", std::nullopt, "C:\\HOME\\ANN\\.LOCAL\\SHARE\\CORVANE"},
                      DataHomeCase{"Empty", std::string(), "C:\\HOME\\ANN\\.LOCAL\\SHARE\\CORVANE"},
                      DataHomeCase{"RelativeIsIgnored", std::string("xdg"),
                                   "C:\\HOME\\ANN\\.LOCAL\\SHARE\\CORVANE"}),
    [](const ::testing::TestParamInfo<DataHomeCase>& row) { return std::string(row.param.name); });

TEST_F(ProgramDirectoryTest, TheUsersOwnFilesStayAndStaleLinksFollowTheInstallation) {
    HostPlatformOptions o = Installed();
    TempDrives::WriteFile(C("usr/share/corvane/notes.txt"), "new");
    const std::string own = C("home/ann/data/corvane");
    TempDrives::WriteFile(own + "/corvan.hlp", "my own");
    // The link's target is never created, so the link dangles. The file written just above has to
    // come first, because create_symlink needs the directory to exist already.
    fs::create_symlink(C("old/share/corvane/notes.txt"), own + "/notes.txt");
    chmod(own.c_str(), 0750);
    HostPlatform p(o);
    EXPECT_EQ(p.ProgramDirectory(), "C:\\HOME\\ANN\\DATA\\CORVANE");
    EXPECT_FALSE(fs::is_symlink(own + "/corvan.hlp"));
    EXPECT_EQ(TempDrives::ReadFile(own + "/corvan.hlp"), "my own");
    EXPECT_EQ(fs::read_symlink(own + "/notes.txt"), C("usr/share/corvane/notes.txt"));
    EXPECT_EQ(ModeOf(own), 0750) << "an existing directory keeps the mode its user gave it";
    // The iterator already leaves out "." and "..", so a name starting with a dot would be a real
    // entry left behind.
    for (const auto& entry : fs::directory_iterator(own)) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << "left " << entry.path();
    }
}

TEST_F(ProgramDirectoryTest, ACopyInADirectoryTheUserMayNotWriteUsesTheDataDirectory) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write every directory";
    chmod(drives.ProgramHostDir().c_str(), 0555);
    HostPlatform p(drives.Options());
    // The result is stored so that the directory is writable again before the checks; deleting its
    // contents later needs that permission.
    const std::string dir = p.ProgramDirectory();
    chmod(drives.ProgramHostDir().c_str(), 0755);
    EXPECT_EQ(dir, "C:\\HOME\\ANN\\DATA\\CORVANE");
    EXPECT_EQ(ModeOf(C("home/ann/data/corvane")), 0700);
}

}  // namespace
}  // namespace corvane
