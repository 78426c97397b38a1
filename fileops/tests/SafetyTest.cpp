// The file operations on a shared machine: a second user who plants trash directories on a
// volume anyone may write, a tmpfs of the test's own as that volume, files changed between the
// search and the action or during a copy (staged through the platform's copy seam), processes
// holding files mapped, and trash-cli restoring what was trashed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fileops/Archive.h"
#include "fileops/Deletion.h"
#include "fileops/ListActions.h"
#include "fileops/tests/FileOpsTesting.h"
#include "fileops/tests/SafetyTesting.h"
#include "platform/testing/ScriptedPrompt.h"
#include "search/FileDetails.h"
#include "search/ResultList.h"
#include "tests/support/TempDrive.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::Exists;
using testing::MapHolder;
using testing::NamesIn;
using testing::ObservedPlatform;
using testing::ScriptedPrompt;
using testing::SecondUser;
using testing::TempDrives;
using testing::TmpfsMount;

const std::string InUse = "File is currently in use";
const std::string Uid = std::to_string(geteuid());

// Sets environment variables for its lifetime.
class EnvironmentScope {
public:
    explicit EnvironmentScope(const std::map<std::string, std::string>& values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~EnvironmentScope() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// Every entry under a host directory, recursively (links not followed).
std::vector<std::string> EntriesUnder(const std::string& dir) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        found.push_back(it->path().string());
    }
    return found;
}

struct stat StatusOf(const std::string& hostPath) {
    struct stat st {};
    lstat(hostPath.c_str(), &st);
    return st;
}

// A home (with its trash under XDG_DATA_HOME) in the test's own root, a tmpfs mounted as D:
// where the test wants another volume, and the platform over both.
class SafetyTest : public ::testing::Test {
protected:
    // Mounts the tmpfs as drive D: (mode as a /tmp or a USB stick mounted for everyone);
    // false, the test skipped, where no tmpfs can be mounted.
    bool MountVolume(const std::string& options = "mode=1777,size=64m") {
        volume = drives.Root() + "/vol";
        mount = std::make_unique<TmpfsMount>(volume, options);
        if (!mount->ok()) return false;
        drives.AddDriveAt('D', volume);
        platform.emplace(drives.Options());
        return true;
    }
    std::string HomeTrash() const { return dataHome + "/Trash"; }
    std::string Info(const std::string& trash, const std::string& name) const {
        return TempDrives::ReadFile(trash + "/info/" + name + ".trashinfo");
    }

    TempDrives drives;
    std::string dataHome = drives.Root() + "/data";
    EnvironmentScope env{{{"XDG_DATA_HOME", dataHome}, {"HOME", drives.Root()}}};
    std::string volume;
    std::unique_ptr<TmpfsMount> mount;  // unmounted before the root is removed
    std::optional<ObservedPlatform> platform{drives.Options()};
    ScriptedPrompt prompt;
};

// --- A volume's own trash that another user controls --------------------------------------------

// What the other user puts on the volume before the deletion, as that user.
struct PlantCase {
    const char* name;
    int (*plant)(const char* volume, const char* his);
    bool volumeTrash;  // a trash of the user's own on the volume is still to be had
};

int PlantTrashUidLink(const char* volume, const char* his) {
    return symlink(his, (std::string(volume) + "/.Trash-" + Uid).c_str()) == 0 ? 0 : 1;
}
int PlantTrashUidDirectory(const char* volume, const char*) {
    const std::string dir = std::string(volume) + "/.Trash-" + Uid;
    return mkdir(dir.c_str(), 0777) == 0 && chmod(dir.c_str(), 0777) == 0 ? 0 : 1;
}
int PlantSharedTrash(const char* volume, mode_t mode) {
    const std::string dir = std::string(volume) + "/.Trash";
    return mkdir(dir.c_str(), 0777) == 0 && chmod(dir.c_str(), mode) == 0 ? 0 : 1;
}
int PlantSharedNotSticky(const char* volume, const char*) {
    const std::string own = std::string(volume) + "/.Trash/" + Uid;
    return PlantSharedTrash(volume, 0777) == 0 && mkdir(own.c_str(), 0700) == 0 ? 0 : 1;
}
int PlantSharedUserDirectory(const char* volume, const char*) {
    const std::string own = std::string(volume) + "/.Trash/" + Uid;
    return PlantSharedTrash(volume, 01777) == 0 && mkdir(own.c_str(), 0777) == 0 &&
                   chmod(own.c_str(), 0777) == 0
               ? 0
               : 1;
}
int PlantSharedUserLink(const char* volume, const char* his) {
    const std::string own = std::string(volume) + "/.Trash/" + Uid;
    return PlantSharedTrash(volume, 01777) == 0 && symlink(his, own.c_str()) == 0 ? 0 : 1;
}
int PlantEverything(const char* volume, const char* his) {
    return PlantSharedUserLink(volume, his) == 0 && PlantTrashUidDirectory(volume, his) == 0 ? 0
                                                                                             : 1;
}
int PlantNothing(const char*, const char*) { return 0; }

class SafetyVolumeTrashTest : public SafetyTest, public ::testing::WithParamInterface<PlantCase> {};

TEST_P(SafetyVolumeTrashTest, TheOtherUserGetsNeitherTheFileNorItsPath) {
    const PlantCase& c = GetParam();
    SecondUser other;
    if (!other.ok()) GTEST_SKIP() << "no second user: " << other.why();
    if (!MountVolume()) GTEST_SKIP() << mount->why();
    chmod(drives.Root().c_str(), 0711);  // the other user reaches the volume, nothing else
    // A file the other user cannot reach: in a directory of the user's alone.
    const std::string secret = volume + "/PRIVATE/SECRET.DLL";
    TempDrives::WriteFile(secret, "private contents");
    chmod((volume + "/PRIVATE").c_str(), 0700);
    chmod(secret.c_str(), 0644);
    ASSERT_FALSE(other.CanRead(secret));
    const std::string his = volume + "/his";
    ASSERT_EQ(other.Run([&] {
        return mkdir(his.c_str(), 0777) == 0 && chmod(his.c_str(), 0777) == 0
                   ? c.plant(volume.c_str(), his.c_str())
                   : 1;
    }),
              0);

    EXPECT_TRUE(DeleteFoundFile("D:\\PRIVATE\\SECRET.DLL", *platform, prompt, Removal::ToTrash));
    EXPECT_TRUE(prompt.messages.empty()) << prompt.Texts().front();
    EXPECT_FALSE(Exists(secret));
    // Nothing reached the other user's places.
    EXPECT_TRUE(EntriesUnder(his).empty());
    std::string trash = HomeTrash();
    std::string path = "/PRIVATE/SECRET.DLL";
    if (c.volumeTrash) {
        trash = volume + "/.Trash-" + Uid;
        const struct stat st = StatusOf(trash);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        path = "PRIVATE/SECRET.DLL";  // relative to the volume's top
    } else {
        path = volume + path;
    }
    EXPECT_EQ(TempDrives::ReadFile(trash + "/files/SECRET.DLL"), "private contents");
    EXPECT_NE(Info(trash, "SECRET.DLL").find("\nPath=" + path + "\n"), std::string::npos)
        << Info(trash, "SECRET.DLL");
    EXPECT_FALSE(other.CanRead(trash + "/files/SECRET.DLL"));
    EXPECT_FALSE(other.CanRead(trash + "/info/SECRET.DLL.trashinfo"));
}

INSTANTIATE_TEST_SUITE_P(
    Plants, SafetyVolumeTrashTest,
    ::testing::Values(PlantCase{"TrashUidIsALink", PlantTrashUidLink, false},
                      PlantCase{"TrashUidIsTheOtherUsers", PlantTrashUidDirectory, false},
                      PlantCase{"SharedTrashNotSticky", PlantSharedNotSticky, true},
                      PlantCase{"SharedTrashUserDirectoryIsTheOtherUsers", PlantSharedUserDirectory,
                                true},
                      PlantCase{"SharedTrashUserDirectoryIsALink", PlantSharedUserLink, true},
                      PlantCase{"EveryTrashPlanted", PlantEverything, false},
                      PlantCase{"NothingPlanted", PlantNothing, true}),
    [](const ::testing::TestParamInfo<PlantCase>& p) { return std::string(p.param.name); });

TEST_F(SafetyTest, ASharedStickyTrashWithTheUsersPrivateDirectoryIsUsed) {
    if (!MountVolume()) GTEST_SKIP() << mount->why();
    TempDrives::WriteFile(volume + "/LIB.DLL", "library");
    ASSERT_EQ(mkdir((volume + "/.Trash").c_str(), 01777), 0);
    chmod((volume + "/.Trash").c_str(), 01777);
    EXPECT_TRUE(DeleteFoundFile("D:\\LIB.DLL", *platform, prompt, Removal::ToTrash));
    const std::string trash = volume + "/.Trash/" + Uid;
    EXPECT_EQ(StatusOf(trash).st_mode & 07777, 0700u);
    EXPECT_EQ(TempDrives::ReadFile(trash + "/files/LIB.DLL"), "library");
    EXPECT_NE(Info(trash, "LIB.DLL").find("\nPath=LIB.DLL\n"), std::string::npos);
    EXPECT_FALSE(Exists(volume + "/.Trash-" + Uid));
}

TEST_F(SafetyTest, AFileOnAVolumeWhoseTopItMayNotWriteGoesToTheUsersHomeTrash) {
    // As on a root-owned tmpfs or an NFS project directory: the user may write the file's own
    // directory, not the volume's top, so no trash of the user's can be made there.
    SecondUser other;
    if (!other.ok()) GTEST_SKIP() << "no second user: " << other.why();
    if (!MountVolume("mode=0755,size=16m")) GTEST_SKIP() << mount->why();
    chmod(drives.Root().c_str(), 0711);
    const std::string home = drives.Root() + "/otherhome";
    TempDrives::MakeDir(home);
    TempDrives::MakeDir(volume + "/HIS");
    TempDrives::WriteFile(volume + "/HIS/WORK.DLL", "his work");
    for (const std::string& path : {home, volume + "/HIS", volume + "/HIS/WORK.DLL"}) {
        ASSERT_EQ(chown(path.c_str(), other.uid(), other.gid()), 0);
    }
    HostPlatformOptions options = drives.Options();
    options.lockDirectory = home;
    // As the other user, with a home of his own: the deletion and what it left.
    const int result = other.Run([&] {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        HostPlatform his(options);
        try {
            his.MoveToTrash("D:\\HIS\\WORK.DLL");
        } catch (const PlatformError&) {
            return 1;
        }
        return 0;
    });
    ASSERT_EQ(result, 0);
    EXPECT_FALSE(Exists(volume + "/HIS/WORK.DLL"));
    EXPECT_FALSE(Exists(volume + "/.Trash-" + std::to_string(other.uid())));
    EXPECT_EQ(TempDrives::ReadFile(home + "/data/Trash/files/WORK.DLL"), "his work");
    EXPECT_NE(TempDrives::ReadFile(home + "/data/Trash/info/WORK.DLL.trashinfo")
                  .find("\nPath=" + volume + "/HIS/WORK.DLL\n"),
              std::string::npos);
}

TEST_F(SafetyTest, APathLongerThanTheSystemsPathLimitIsTrashedWhole) {
    // Made one directory at a time from the one above: no single path may be that long.
    std::string host = drives.DriveC();
    std::string dos = "C:";
    std::vector<int> dirs = {open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    std::vector<std::string> names;
    while (host.size() <= 4300 && dirs.back() >= 0) {
        names.push_back(std::string(200, 'D') + std::to_string(host.size()));
        host += "/" + names.back();
        dos += "\\" + names.back();
        mkdirat(dirs.back(), names.back().c_str(), 0755);
        dirs.push_back(
            openat(dirs.back(), names.back().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    ASSERT_GE(dirs.back(), 0);
    const int file = openat(dirs.back(), "DEEP.DLL", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, "deep", 4), 4);
    close(file);

    EXPECT_TRUE(DeleteFoundFile(dos + "\\DEEP.DLL", *platform, prompt, Removal::ToTrash));
    EXPECT_TRUE(prompt.messages.empty());
    struct stat st {};
    EXPECT_NE(fstatat(dirs.back(), "DEEP.DLL", &st, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_EQ(TempDrives::ReadFile(HomeTrash() + "/files/DEEP.DLL"), "deep");
    EXPECT_NE(Info(HomeTrash(), "DEEP.DLL").find("\nPath=" + host + "/DEEP.DLL\n"),
              std::string::npos);
    // The temporary root cannot remove a tree this deep by its paths.
    unlinkat(dirs.back(), "DEEP.DLL", 0);
    for (std::size_t i = names.size(); i > 0; --i) {
        close(dirs[i]);
        unlinkat(dirs[i - 1], names[i - 1].c_str(), AT_REMOVEDIR);
    }
    close(dirs.front());
}

// When the volume's trash is refused and the home trash cannot take the file either, it is
// not removed: the deletion raises, nothing written anywhere.
TEST_F(SafetyTest, MoveToTrashNeverDeletesForGoodOnItsOwn) {
    TempDrives::WriteFile(drives.DriveC() + "/LIBS/KEEP.DLL", "keep");
    TempDrives::WriteFile(HomeTrash() + "/files", "");
    EXPECT_FALSE(platform->TrashCanTake("C:\\LIBS\\KEEP.DLL"));
    EXPECT_THROW(platform->MoveToTrash("C:\\LIBS\\KEEP.DLL"), NoTrashError);
    EXPECT_EQ(TempDrives::ReadFile(drives.DriveC() + "/LIBS/KEEP.DLL"), "keep");
    EXPECT_TRUE(NamesIn(HomeTrash() + "/info").empty());
}

// --- No trash can take it: the question ---------------------------------------------------------

// A search's table and list over files of C:\WIN (and D:\ where mounted), the details read as a
// search reads them, and the list's actions.
class SafetyListTest : public SafetyTest {
protected:
    void Fill(const std::vector<std::pair<std::string, std::string>>& files) {
        table.ClearFileTable();
        for (const auto& [dir, name] : files) table.AddFoundFile(dir, name);
        table.SortOrder.assign(static_cast<std::size_t>(table.FileCount) + 1, 0);
        for (int k = 1; k <= table.FileCount; ++k) {
            table.SortOrder[static_cast<std::size_t>(k)] = static_cast<TablePosition>(k);
        }
        bool failed = false;
        GetCompleteInfo(table, *platform, prompt, failed);
        ASSERT_FALSE(failed);
        ExtensionStats stats;
        table.FillFileList(list, stats, prompt);
        ASSERT_TRUE(prompt.messages.empty());
    }
    void Start() {
        logs.emplace(*platform, prompt);
        logs->Open();
        actions.emplace(list, table, *logs, *platform, prompt, [this](const std::string& src) {
            return PerformArchive(src, archiveDir, move, *platform, prompt).value_or(src);
        });
    }
    std::string DeletionLog() const {
        return TempDrives::ReadFile(drives.ProgramHostDir() + "/deleted.lst");
    }
    std::string ArchiveLog() const {
        return TempDrives::ReadFile(drives.ProgramHostDir() + "/archive.lst");
    }

    FileTable table;
    RowListModel list;
    std::optional<OperationLogs> logs;
    std::optional<ListActions> actions;
    std::string archiveDir = "C:\\ARCHIVE";
    bool move = false;
};

// What keeps the home trash from taking a file of the home's own volume.
struct BrokenTrashCase {
    const char* name;
    void (*breakTrash)(const std::string& trash, const std::string& elsewhere);
};

class SafetyNoTrashTest : public SafetyListTest,
                          public ::testing::WithParamInterface<BrokenTrashCase> {};

TEST_P(SafetyNoTrashTest, TheUserIsAskedAndNoKeepsFileRowAndLog) {
    const std::string host = drives.DriveC() + "/WIN/GONE.DLL";
    TempDrives::WriteFile(host, "keep me");
    TempDrives::MakeDir(drives.Root() + "/elsewhere");
    GetParam().breakTrash(HomeTrash(), drives.Root() + "/elsewhere");
    Fill({{"C:\\WIN", "GONE.DLL"}});
    Start();
    const std::string row = list.RowText(0);
    const std::string question =
        "C:\\WIN\\GONE.DLL cannot be moved to the Trash. Delete it for good ?";

    // Yes to "OK to delete", then the question's default, No.
    prompt.messageAnswers = {MessageAnswer::Yes};
    EXPECT_FALSE(actions->DeleteSelectedFile(0, false));
    ASSERT_EQ(prompt.messages.size(), 2u);
    const MessageRequest& box = prompt.messages[1];
    EXPECT_EQ(box.text, question);
    EXPECT_EQ(box.caption, "Corvane 3.40");
    EXPECT_EQ(box.icon, MessageIcon::Question);
    EXPECT_EQ(box.buttons, MessageButtons::YesNo);
    EXPECT_EQ(box.defaultButton, MessageAnswer::No);
    EXPECT_EQ(TempDrives::ReadFile(host), "keep me");
    EXPECT_EQ(list.RowCount(), 1);
    EXPECT_EQ(DeletionLog(), "");
    EXPECT_TRUE(EntriesUnder(drives.Root() + "/elsewhere").empty());

    // Yes: deleted for good, the row goes and is logged.
    prompt.messages.clear();
    prompt.messageAnswers = {MessageAnswer::Yes};
    EXPECT_TRUE(actions->DeleteSelectedFile(0, true));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{question});
    EXPECT_FALSE(Exists(host));
    EXPECT_EQ(list.RowCount(), 0);
    EXPECT_EQ(DeletionLog(), row + "\r\n");
    EXPECT_TRUE(EntriesUnder(drives.Root() + "/elsewhere").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Trashes, SafetyNoTrashTest,
    ::testing::Values(BrokenTrashCase{"FilesIsAFile",
                                      [](const std::string& trash, const std::string&) {
                                          TempDrives::WriteFile(trash + "/files", "");
                                      }},
                      BrokenTrashCase{"FilesIsReadOnly",
                                      [](const std::string& trash, const std::string&) {
                                          TempDrives::MakeDir(trash + "/files");
                                          chmod((trash + "/files").c_str(), 0500);
                                      }},
                      BrokenTrashCase{"TrashIsALink",
                                      [](const std::string& trash, const std::string& elsewhere) {
                                          TempDrives::MakeDir(fs::path(trash).parent_path());
                                          fs::create_directory_symlink(elsewhere, trash);
                                      }}),
    [](const ::testing::TestParamInfo<BrokenTrashCase>& p) { return std::string(p.param.name); });

TEST_F(SafetyListTest, AFileOnAVolumeWhoseTrashIsRefusedGoesToTheHomeTrashOrIsAskedAbout) {
    if (!MountVolume()) GTEST_SKIP() << mount->why();
    TempDrives::WriteFile(volume + "/A.DLL", "a");
    TempDrives::WriteFile(volume + "/B.DLL", "b");
    TempDrives::MakeDir(drives.Root() + "/elsewhere");
    fs::create_directory_symlink(drives.Root() + "/elsewhere", volume + "/.Trash-" + Uid);
    Fill({{"D:", "A.DLL"}, {"D:", "B.DLL"}});
    Start();
    // The home trash takes it, copied across.
    EXPECT_TRUE(actions->DeleteSelectedFile(0, true));
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(TempDrives::ReadFile(HomeTrash() + "/files/A.DLL"), "a");
    // Without a home trash either, the user is asked.
    chmod((HomeTrash() + "/files").c_str(), 0500);
    EXPECT_FALSE(actions->DeleteSelectedFile(0, true));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{
                                  "D:\\B.DLL cannot be moved to the Trash. Delete it for good ?"});
    EXPECT_TRUE(Exists(volume + "/B.DLL"));
    EXPECT_TRUE(EntriesUnder(drives.Root() + "/elsewhere").empty());
}

// --- The row's own file only --------------------------------------------------------------------

struct ChangeCase {
    const char* name;
    // Changes what C:\WIN\LIB.DLL leads to after the search (C: is root/prefix/drive_c).
    void (*change)(const std::string& driveC);
};

class SafetyChangedFileTest : public SafetyListTest,
                              public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(SafetyChangedFileTest, DeleteCopyAndMoveRefuseAFileThatIsNotTheRowsOne) {
    const std::string c = drives.DriveC();
    TempDrives::WriteFile(c + "/WIN/LIB.DLL", "version 4");
    TempDrives::WriteFile(c + "/NEW/LIB.DLL", "version 5.06");
    TempDrives::MakeDir(c + "/ARCHIVE");
    Fill({{"C:\\WIN", "LIB.DLL"}});
    Start();
    GetParam().change(c);
    const std::string now = TempDrives::ReadFile(c + "/WIN/LIB.DLL");
    const std::string refusal = "C:\\WIN\\LIB.DLL has changed since the search. Search again.";

    EXPECT_FALSE(actions->DeleteSelectedFile(0, true));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{refusal});
    for (bool moving : {false, true}) {
        move = moving;
        prompt.messages.clear();
        EXPECT_FALSE(actions->ArchiveSelectedFile(0));
        EXPECT_EQ(prompt.Texts(), std::vector<std::string>{refusal}) << moving;
    }
    EXPECT_EQ(list.RowCount(), 1);
    EXPECT_EQ(TempDrives::ReadFile(c + "/WIN/LIB.DLL"), now);
    EXPECT_TRUE(NamesIn(c + "/ARCHIVE").empty());
    EXPECT_FALSE(Exists(HomeTrash() + "/files/LIB.DLL"));
    EXPECT_EQ(DeletionLog(), "");
    EXPECT_EQ(ArchiveLog(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SafetyChangedFileTest,
    ::testing::Values(ChangeCase{"DirectoriesSwapped",
                                 [](const std::string& c) {
                                     fs::rename(c + "/WIN", c + "/OLD");
                                     fs::rename(c + "/NEW", c + "/WIN");
                                 }},
                      ChangeCase{"AnotherFileRenamedOverIt",
                                 [](const std::string& c) {
                                     fs::rename(c + "/NEW/LIB.DLL", c + "/WIN/LIB.DLL");
                                 }},
                      ChangeCase{"RewrittenInPlace",
                                 [](const std::string& c) {
                                     TempDrives::WriteFile(c + "/WIN/LIB.DLL",
                                                           "version 4, patched");
                                 }}),
    [](const ::testing::TestParamInfo<ChangeCase>& p) { return std::string(p.param.name); });

TEST_F(SafetyListTest, AnUnchangedRowIsStillDeletedCopiedAndMoved) {
    const std::string c = drives.DriveC();
    TempDrives::WriteFile(c + "/WIN/A.DLL", "a");
    TempDrives::WriteFile(c + "/WIN/B.DLL", "b");
    TempDrives::WriteFile(c + "/WIN/C.DLL", "c");
    TempDrives::MakeDir(c + "/ARCHIVE");
    Fill({{"C:\\WIN", "A.DLL"}, {"C:\\WIN", "B.DLL"}, {"C:\\WIN", "C.DLL"}});
    Start();
    EXPECT_TRUE(actions->DeleteSelectedFile(0, true));
    EXPECT_TRUE(actions->ArchiveSelectedFile(0));  // copied
    move = true;
    EXPECT_TRUE(actions->ArchiveSelectedFile(0));  // moved
    EXPECT_EQ(prompt.Texts(),
              (std::vector<std::string>{"Copied C:\\WIN\\B.DLL to C:\\ARCHIVE\\B.DLL",
                                        "Moved C:\\WIN\\C.DLL to C:\\ARCHIVE\\C.DLL"}));
    EXPECT_EQ(NamesIn(c + "/ARCHIVE"), (std::vector<std::string>{"B.DLL", "C.DLL"}));
    EXPECT_EQ(NamesIn(c + "/WIN"), std::vector<std::string>{"B.DLL"});
}

// A selection takes the same checks file by file: the changed file is named in the summary and
// keeps its row, the others go.
TEST_F(SafetyListTest, ASelectionRefusesItsChangedFileAndActsOnTheOthers) {
    const std::string c = drives.DriveC();
    for (const char* name : {"A.DLL", "B.DLL", "C.DLL", "D.DLL"}) {
        TempDrives::WriteFile(c + "/WIN/" + name, name);
    }
    TempDrives::MakeDir(c + "/ARCHIVE");
    Fill({{"C:\\WIN", "A.DLL"}, {"C:\\WIN", "B.DLL"}, {"C:\\WIN", "C.DLL"}, {"C:\\WIN", "D.DLL"}});
    Start();
    actions->SetArchiveChoiceAsker([](int) {
        return std::optional<ArchiveChoice>(ArchiveChoice{"C:\\ARCHIVE", true});
    });
    TempDrives::WriteFile(c + "/WIN/B.DLL", "B.DLL, patched");
    TempDrives::WriteFile(c + "/WIN/D.DLL", "D.DLL, patched");

    const SelectionOutcome deleted = actions->DeleteSelectedFiles({0, 1}, true);
    EXPECT_EQ(deleted.removed, 1);
    EXPECT_EQ(deleted.refused, 1);
    EXPECT_EQ(prompt.Texts(),
              std::vector<std::string>{"1 of 2 files were not deleted:\r\rC:\\WIN\\B.DLL has "
                                       "changed since the search. Search again.:\rC:\\WIN\\B.DLL"});
    EXPECT_TRUE(Exists(HomeTrash() + "/files/A.DLL"));
    EXPECT_EQ(TempDrives::ReadFile(c + "/WIN/B.DLL"), "B.DLL, patched");
    // The refused file is not logged; the deleted one is.
    EXPECT_EQ(DeletionLog(), table.DisplayLine(1) + "\r\n");

    prompt.messages.clear();
    // Rows now: B, C, D; move C and D.
    const SelectionOutcome moved = actions->ArchiveSelectedFiles({1, 2});
    EXPECT_EQ(moved.removed, 1);
    EXPECT_EQ(moved.refused, 1);
    EXPECT_EQ(NamesIn(c + "/ARCHIVE"), std::vector<std::string>{"C.DLL"});
    EXPECT_EQ(TempDrives::ReadFile(c + "/WIN/D.DLL"), "D.DLL, patched");
    EXPECT_EQ(list.RowCount(), 2);
}

// --- A move whose source changes while it is copied ---------------------------------------------

TEST_F(SafetyTest, AMoveKeepsANewerSourceRenamedOverItDuringTheCopy) {
    const std::string c = drives.DriveC();
    TempDrives::WriteFile(c + "/SRC/BIG.DLL", std::string(3 << 20, 'o'));
    TempDrives::MakeDir(c + "/DST");
    platform->OnCopyWritten([&] {
        // Another program saves a new version the usual way: written beside, renamed over.
        TempDrives::WriteFile(c + "/SRC/.BIG.DLL.new", "the new version");
        fs::rename(c + "/SRC/.BIG.DLL.new", c + "/SRC/BIG.DLL");
    });
    const std::optional<std::string> result =
        PerformArchive("C:\\SRC\\BIG.DLL", "C:\\DST", true, *platform, prompt);
    EXPECT_EQ(result, "CC:\\DST\\BIG.DLL");
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{
                                  "C:\\SRC\\BIG.DLL changed while it was moved; it was copied, "
                                  "not moved."});
    EXPECT_EQ(TempDrives::ReadFile(c + "/SRC/BIG.DLL"), "the new version");
    EXPECT_EQ(TempDrives::ReadFile(c + "/DST/BIG.DLL"), std::string(3 << 20, 'o'));
}

TEST_F(SafetyTest, AMoveToTheHomeTrashFromAnotherVolumeKeepsANewerSource) {
    if (!MountVolume()) GTEST_SKIP() << mount->why();
    TempDrives::WriteFile(volume + "/BIG.DLL", "old");
    fs::create_directory_symlink(drives.Root(), volume + "/.Trash-" + Uid);  // refused
    platform->OnCopyWritten([&] {
        TempDrives::WriteFile(volume + "/.new", "new");
        fs::rename(volume + "/.new", volume + "/BIG.DLL");
    });
    EXPECT_FALSE(DeleteFoundFile("D:\\BIG.DLL", *platform, prompt, Removal::ToTrash));
    EXPECT_EQ(prompt.Texts(),
              std::vector<std::string>{"D:\\BIG.DLL has changed since the search. Search again."});
    EXPECT_EQ(TempDrives::ReadFile(volume + "/BIG.DLL"), "new");
    EXPECT_TRUE(NamesIn(HomeTrash() + "/files").empty());
    EXPECT_TRUE(NamesIn(HomeTrash() + "/info").empty());
}

// --- A copy is private until it is complete -----------------------------------------------------

TEST_F(SafetyTest, ACopyInProgressIsTheUsersAloneAndThenGetsTheSourcesMode) {
    SecondUser other;
    if (!other.ok()) GTEST_SKIP() << "no second user: " << other.why();
    const std::string c = drives.DriveC();
    chmod(drives.Root().c_str(), 0755);
    for (const std::string& dir : {drives.Root() + "/prefix", c}) chmod(dir.c_str(), 0755);
    struct Case {
        mode_t mode;
        const char* name;
    };
    for (const Case& k : {Case{0600, "PRIVATE.DLL"}, Case{0644, "SHARED.DLL"}}) {
        TempDrives::WriteFile(c + "/SRC/" + k.name, std::string(2 << 20, 'p'));
        fs::remove_all(c + "/DST");
        TempDrives::MakeDir(c + "/DST");
        chmod((c + "/SRC").c_str(), 0755);
        chmod((c + "/DST").c_str(), 0755);
        chmod((c + "/SRC/" + k.name).c_str(), k.mode);
        std::vector<std::string> partial;
        bool otherRead = true;
        mode_t partialMode = 0777;
        platform->OnCopyWritten([&] {
            partial = NamesIn(c + "/DST");
            for (const std::string& name : partial) {
                if (name == k.name) continue;
                partialMode = StatusOf(c + "/DST/" + name).st_mode & 07777;
                otherRead = other.CanRead(c + "/DST/" + name);
            }
        });
        platform->CopyFile(std::string("C:\\SRC\\") + k.name, std::string("C:\\DST\\") + k.name);
        ASSERT_EQ(partial.size(), 1u) << k.name;
        EXPECT_EQ(partialMode, 0600u) << k.name;
        EXPECT_FALSE(otherRead) << k.name;
        EXPECT_EQ(StatusOf(c + "/DST/" + k.name).st_mode & 07777, k.mode) << k.name;
        EXPECT_EQ(NamesIn(c + "/DST"), std::vector<std::string>{k.name});
        EXPECT_EQ(other.CanRead(c + "/DST/" + k.name), k.mode == 0644) << k.name;
    }
}

// --- Files mapped by running processes ----------------------------------------------------------

TEST_F(SafetyTest, ALibraryLoadedUnderARemovedNameIsInUseThroughItsHardLink) {
    const std::string c = drives.DriveC();
    TempDrives::WriteFile(c + "/LIBS/ORIG.DLL", "MZ library");
    TempDrives::MakeDir(c + "/DST");
    MapHolder holder(c + "/LIBS/ORIG.DLL");
    ASSERT_TRUE(holder.Ready());
    fs::create_hard_link(c + "/LIBS/ORIG.DLL", c + "/LIBS/TWIN.DLL");
    fs::remove(c + "/LIBS/ORIG.DLL");  // the maps line now ends in " (deleted)"

    EXPECT_TRUE(IsModuleLoaded("C:\\LIBS\\TWIN.DLL", *platform));
    for (Removal removal : {Removal::ToTrash, Removal::ForGood}) {
        EXPECT_FALSE(DeleteFoundFile("C:\\LIBS\\TWIN.DLL", *platform, prompt, removal));
    }
    EXPECT_EQ(PerformArchive("C:\\LIBS\\TWIN.DLL", "C:\\DST", true, *platform, prompt),
              "CC:\\DST\\TWIN.DLL");
    EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{InUse, InUse, InUse}));
    EXPECT_TRUE(Exists(c + "/LIBS/TWIN.DLL"));
    holder.Release();
    prompt.messages.clear();
    EXPECT_TRUE(DeleteFoundFile("C:\\LIBS\\TWIN.DLL", *platform, prompt, Removal::ForGood));
}

TEST_F(SafetyListTest, APreloadedSharedObjectIsRefusedAndItsProcessNamed) {
    const std::string c = drives.DriveC();
    // Any shared object of the system serves: a copy of it is preloaded into a running program.
    std::string library;
    for (const char* candidate : {"/lib/x86_64-linux-gnu/libdl.so.2", "/usr/lib/libdl.so.2",
                                  "/lib/x86_64-linux-gnu/libm.so.6"}) {
        if (Exists(candidate)) {
            library = candidate;
            break;
        }
    }
    if (library.empty()) GTEST_SKIP() << "no shared object to preload";
    TempDrives::MakeDir(c + "/LIBS");
    fs::copy_file(library, c + "/LIBS/LIBHOOK.SO");
    QProcess sleeper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"),
                       QString::fromStdString(c + "/LIBS/LIBHOOK.SO"));
    sleeper.setProcessEnvironment(environment);
    // The preloaded library is mapped before the program's first line runs; it tells it is
    // running by a line, and ends when its input closes.
    sleeper.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("echo up; read x")});
    ASSERT_TRUE(sleeper.waitForStarted(-1));
    ASSERT_TRUE(sleeper.waitForReadyRead(-1));
    Fill({{"C:\\LIBS", "LIBHOOK.SO"}});
    Start();

    EXPECT_FALSE(actions->DeleteSelectedFile(0, true));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{InUse});
    EXPECT_EQ(actions->StatusText(), "C:\\LIBS\\LIBHOOK.SO is in use by sh (process " +
                                         std::to_string(sleeper.processId()) + ")");
    EXPECT_TRUE(Exists(c + "/LIBS/LIBHOOK.SO"));
    EXPECT_EQ(list.RowCount(), 1);
    sleeper.closeWriteChannel();
    sleeper.waitForFinished(-1);
    prompt.messages.clear();
    EXPECT_TRUE(actions->DeleteSelectedFile(0, true));
    EXPECT_EQ(actions->StatusText(), "");
}

// --- trash-cli restores what was trashed --------------------------------------------------------

// Runs a trash-cli command with the test's home; its standard output.
std::string TrashCli(const std::string& command, const QStringList& args,
                     const std::string& input = {}) {
    QProcess p;
    p.start(QString::fromStdString(command), args);
    if (!p.waitForStarted(-1)) return "<not started>";
    p.write(input.data(), static_cast<qint64>(input.size()));
    p.closeWriteChannel();
    p.waitForFinished(-1);
    return p.readAllStandardOutput().toStdString() + p.readAllStandardError().toStdString();
}

// The Path line of the one info file in a trash.
std::string OnlyInfoPath(const std::string& trash) {
    const std::vector<std::string> names = NamesIn(trash + "/info");
    if (names.size() != 1) return "<" + std::to_string(names.size()) + " info files>";
    const std::string info = TempDrives::ReadFile(trash + "/info/" + names.front());
    const std::size_t at = info.find("\nPath=");
    return at == std::string::npos ? info : info.substr(at + 6, info.find('\n', at + 1) - at - 6);
}

TEST_F(SafetyTest, TrashCliRestoresNamesWithABlankAPercentAndABadByte) {
    if (!Exists("/usr/bin/trash-restore")) GTEST_SKIP() << "trash-cli is not installed";
    const bool withVolume = MountVolume();
    struct Case {
        std::string hostDir;
        std::string dosDir;
        std::string trash;
        std::string pathPrefix;  // of the info Path
    };
    std::vector<Case> cases = {
        {drives.DriveC() + "/LIBS", "C:\\LIBS", HomeTrash(), drives.DriveC() + "/LIBS/"}};
    if (withVolume)
        cases.push_back({volume + "/SUB", "D:\\SUB", volume + "/.Trash-" + Uid, "SUB/"});
    struct Name {
        std::string host;
        std::string encoded;   // in the info Path
        std::string restored;  // where trash-cli puts it back
    };
    // trash-cli decodes the Path's bytes as UTF-8, replacing what is no UTF-8 by U+FFFD: the
    // contents come back, under that name.
    const std::vector<Name> names = {
        {"PCT %41 B.DLL", "PCT%20%2541%20B.DLL", "PCT %41 B.DLL"},
        {"50%.DLL", "50%25.DLL", "50%.DLL"},
        {"BAD\xE9\xFF.DLL", "BAD%E9%FF.DLL", "BAD\xEF\xBF\xBD\xEF\xBF\xBD.DLL"}};
    for (const Case& k : cases) {
        for (const Name& n : names) {
            const std::string host = k.hostDir + "/" + n.host;
            TempDrives::WriteFile(host, "contents of " + n.host);
            prompt.messages.clear();
            ASSERT_TRUE(
                DeleteFoundFile(k.dosDir + "\\" + n.host, *platform, prompt, Removal::ToTrash));
            ASSERT_FALSE(Exists(host));
            EXPECT_EQ(OnlyInfoPath(k.trash), k.pathPrefix + n.encoded);
            // trash-restore offers what was trashed from the directory it is asked about; the
            // one entry is number 0.
            const std::string out =
                TrashCli("/usr/bin/trash-restore", {QString::fromStdString(k.hostDir)}, "0\n");
            const std::string restored = k.hostDir + "/" + n.restored;
            EXPECT_TRUE(Exists(restored)) << n.host << ": " << out;
            if (Exists(restored)) {
                EXPECT_EQ(TempDrives::ReadFile(restored), "contents of " + n.host);
                fs::remove(restored);
            }
            EXPECT_TRUE(NamesIn(k.trash + "/info").empty());
        }
    }
    // GLib's own trash writes the same Path for the same names. The name reaches gio through
    // the shell's expansion, byte for byte (a program's arguments given as text could not carry
    // a byte that is no UTF-8).
    int comparedWithGio = 0;
    if (Exists("/usr/bin/gio")) {
        for (const Name& n : names) {
            const std::string dir = drives.DriveC() + "/GIO";
            TempDrives::WriteFile(dir + "/" + n.host, "x");
            QProcess gio;
            gio.setWorkingDirectory(QString::fromStdString(dir));
            gio.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QStringLiteral("exec /usr/bin/gio trash -- *")});
            gio.waitForFinished(-1);
            if (!NamesIn(dir).empty()) {
                fs::remove_all(dir);  // this GLib has no trash here
                continue;
            }
            EXPECT_EQ(OnlyInfoPath(HomeTrash()), dir + "/" + n.encoded);
            ++comparedWithGio;
            fs::remove_all(HomeTrash() + "/info");
            fs::remove_all(HomeTrash() + "/files");
        }
    }
    if (comparedWithGio == 0) std::printf("gio trash not available: Path not compared with it\n");
    if (!withVolume) GTEST_SKIP() << "restored from the home trash only: " << mount->why();
}

}  // namespace
}  // namespace corvane
