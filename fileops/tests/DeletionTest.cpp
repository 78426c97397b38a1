#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "fileops/Deletion.h"
#include "fileops/tests/FileOpsTesting.h"
#include "platform/testing/ScriptedPrompt.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDrive.h"

namespace corvane {
namespace {

using testing::Exists;
using testing::MapHolder;
using testing::ObservedPlatform;
using testing::ScriptedPrompt;
using testing::TempDrives;

// Both texts are compared in full, mostly against the complete list of messages, so an additional
// message fails a test as well.
const std::string InUse = "File is currently in use";
const std::string DeleteFailed =
    "Unable to delete file\rFile may be in use - try deleting from outside Windows";

// Common ground for the deletion tests: temporary drives, a platform that counts and can replace
// module listings, and a recording prompt. drives has to stay ahead of platform, which is
// initialised from its options.
class FileOpsDeletionTest : public ::testing::Test {
protected:
    // Host path of a file in C:\LIBS, created with some contents.
    std::string MakeFile(const std::string& hostName, const std::string& contents = "MZ library") {
        // The name keeps its spelling on the host, which lets tests store a file in one case and
        // ask for it in another.
        std::string host = drives.DriveC() + "/LIBS/" + hostName;
        TempDrives::WriteFile(host, contents);
        return host;
    }

    TempDrives drives;
    ObservedPlatform platform{drives.Options()};
    ScriptedPrompt prompt;
};

// The file's spelling on the host beside the DOS path used to ask for it. In the last row they
// differ: Mixed.Dll is found through MIXED.Dll.
struct UnmappedCase {
    const char* hostName;
    const char* dosPath;
};

class FileOpsUnmappedFileTest : public FileOpsDeletionTest,
                                public ::testing::WithParamInterface<UnmappedCase> {};

TEST_P(FileOpsUnmappedFileTest, IsDeletedWithoutAnyMessageAfterTheModuleListIsRead) {
    const UnmappedCase& c = GetParam();
    const std::string host = MakeFile(c.hostName);
    // One unrelated entry keeps the real processes out of the answer while still giving a list to
    // read.
    platform.modules = std::vector<std::string>{"C:\\OTHER\\X.DLL"};

    EXPECT_TRUE(DeleteFoundFile(c.dosPath, platform, prompt));
    EXPECT_FALSE(Exists(host));
    EXPECT_TRUE(prompt.messages.empty());
    // Every file is checked, whatever its ending.
    EXPECT_EQ(platform.moduleEnumerations, 1);
}

INSTANTIATE_TEST_SUITE_P(Endings, FileOpsUnmappedFileTest,
                         ::testing::Values(UnmappedCase{"FREE.DLL", "C:\\LIBS\\FREE.DLL"},
                                           UnmappedCase{"FREE.VBX", "C:\\LIBS\\FREE.VBX"},
                                           UnmappedCase{"PROG.EXE", "C:\\LIBS\\PROG.EXE"},
                                           UnmappedCase{"DRV.VXD", "C:\\LIBS\\DRV.VXD"},
                                           UnmappedCase{"lower.dll", "C:\\LIBS\\lower.dll"},
                                           UnmappedCase{"Mixed.Dll", "C:\\LIBS\\MIXED.Dll"}),
                         [](const ::testing::TestParamInfo<UnmappedCase>& row) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so a file name with a dot has to be converted.
                             return corvane::testing::CaseIdentifier(row.param.hostName);
                         });

TEST_F(FileOpsDeletionTest, AFileOfAnyEndingListedAsLoadedIsRefused) {
    for (const char* name : {"lower.dll", "PROG.EXE", "LIBHOOK.SO", "DATA.BIN"}) {
        const std::string host = MakeFile(name);
        const std::string dos = std::string("C:\\LIBS\\") + name;
        // The entry has the same text as the path asked for, so a match needs no file identity.
        platform.modules = std::vector<std::string>{dos};
        // The prompt keeps collecting messages, so without this the second name would see two of
        // them.
        prompt.messages.clear();
        EXPECT_FALSE(DeleteFoundFile(dos, platform, prompt)) << name;
        EXPECT_TRUE(Exists(host)) << name;
        EXPECT_EQ(prompt.Texts(), std::vector<std::string>{InUse}) << name;
    }
}

TEST_F(FileOpsDeletionTest, ListedLibraryIsRefusedAndKept) {
    const std::string host = MakeFile("BUSY.VBX");
    // The wanted path comes last, so a search that stopped early would miss it and delete the
    // file.
    platform.modules = std::vector<std::string>{"C:\\A.DLL", "C:\\B.DLL", "C:\\LIBS\\BUSY.VBX"};

    EXPECT_FALSE(DeleteFoundFile("C:\\LIBS\\BUSY.VBX", platform, prompt));
    EXPECT_TRUE(Exists(host));
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, InUse);
    EXPECT_EQ(prompt.messages[0].caption, "Corvane 3.40");
    EXPECT_EQ(prompt.messages[0].icon, MessageIcon::None);
    EXPECT_EQ(prompt.messages[0].buttons, MessageButtons::Ok);
}

TEST_F(FileOpsDeletionTest, UnreadableModuleListKeepsTheLibrary) {
    const std::string host = MakeFile("BUSY.DLL");
    // Makes both FirstModule and ModuleIdentities throw. The exception must not reach the caller:
    // a list that cannot be read counts as in use.
    platform.moduleListFails = true;

    EXPECT_FALSE(DeleteFoundFile("C:\\LIBS\\BUSY.DLL", platform, prompt));
    EXPECT_TRUE(Exists(host));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{InUse});
}

struct ModuleCase {
    std::vector<std::string> modules;
    bool loaded;
};

class FileOpsIsModuleLoadedTest : public FileOpsDeletionTest,
                                  public ::testing::WithParamInterface<ModuleCase> {};

// This test creates no files, so the listed paths offer no identity to match and the path text
// decides. A different case, a name one letter short and a name with .BAK added must all fail to
// match.
TEST_P(FileOpsIsModuleLoadedTest, ComparesEveryPathExactly) {
    platform.modules = GetParam().modules;
    EXPECT_EQ(IsModuleLoaded("C:\\WIN\\SAMPLE.DLL", platform), GetParam().loaded);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, FileOpsIsModuleLoadedTest,
    ::testing::Values(ModuleCase{{}, false}, ModuleCase{{"C:\\WIN\\SAMPLE.DLL"}, true},
                      ModuleCase{{"C:\\A.DLL", "C:\\WIN\\SAMPLE.DLL", "C:\\B.DLL"}, true},
                      ModuleCase{{"C:\\A.DLL", "C:\\B.DLL", "C:\\WIN\\SAMPLE.DLL"}, true},
                      ModuleCase{{"C:\\A.DLL", "C:\\win\\sample.dll"}, false},
                      ModuleCase{{"C:\\WIN\\SAMPLE.DL"}, false},
                      ModuleCase{{"C:\\WIN\\SAMPLE.DLL.BAK"}, false}),
    [](const ::testing::TestParamInfo<ModuleCase>& row) {
        // The paths are joined to make the case name. An empty list would give an empty name,
        // which GoogleTest does not accept, hence the fixed word.
        std::string modules;
        for (const std::string& m : row.param.modules) modules += m + " ";
        return corvane::testing::CaseIdentifier(modules.empty() ? "NoModules" : modules);
    });

TEST_F(FileOpsDeletionTest, LibraryMappedByARunningProcessIsRefusedUntilItEnds) {
    const std::string host = MakeFile("HELD.DLL");
    // platform.modules stays unset here, so the running processes are really examined and the
    // helper's mapping has to be found.
    MapHolder holder(host);
    // Ready() is true only after the helper has reported its mapping. Without it the file would be
    // free and the refusals below would fail for the wrong reason.
    ASSERT_TRUE(holder.Ready());

    EXPECT_TRUE(IsModuleLoaded("C:\\LIBS\\HELD.DLL", platform));
    EXPECT_FALSE(DeleteFoundFile("C:\\LIBS\\HELD.DLL", platform, prompt));
    EXPECT_TRUE(Exists(host));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{InUse});

    // Release() waits for the helper to exit, so the mapping is gone before the second attempt.
    holder.Release();
    prompt.messages.clear();
    EXPECT_TRUE(DeleteFoundFile("C:\\LIBS\\HELD.DLL", platform, prompt));
    EXPECT_FALSE(Exists(host));
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(FileOpsDeletionTest, MissingFileGivesTheTwoLineMessage) {
    // With LIBS present, the first two paths fail on the file alone and the third on its
    // directory. All must give the same message.
    TempDrives::MakeDir(drives.DriveC() + "/LIBS");
    for (const char* path : {"C:\\LIBS\\GONE.DLL", "C:\\LIBS\\GONE.TXT", "C:\\NODIR\\GONE.TXT"}) {
        prompt.messages.clear();
        EXPECT_FALSE(DeleteFoundFile(path, platform, prompt)) << path;
        EXPECT_EQ(prompt.Texts(), std::vector<std::string>{DeleteFailed}) << path;
        EXPECT_EQ(prompt.messages[0].caption, "Corvane 3.40");
    }
}

// DOS paths ignore case, so either spelling fits both files. Even the exact one is refused, since
// deleting would mean guessing which twin was meant. The test needs a host file system that tells
// the two names apart.
TEST_F(FileOpsDeletionTest, NamesDifferingOnlyInCaseAreBothKept) {
    const std::string lower = MakeFile("twin.txt", "lower");
    const std::string upper = MakeFile("TWIN.TXT", "upper");
    for (const char* path : {"C:\\LIBS\\TWIN.TXT", "C:\\LIBS\\twin.txt"}) {
        prompt.messages.clear();
        EXPECT_FALSE(DeleteFoundFile(path, platform, prompt)) << path;
        EXPECT_EQ(prompt.Texts(), std::vector<std::string>{DeleteFailed});
    }
    EXPECT_EQ(TempDrives::ReadFile(lower), "lower");
    EXPECT_EQ(TempDrives::ReadFile(upper), "upper");
}

// Another way to the same mapped file: the in-use check compares the file, not the path text.
struct AliasCase {
    // Becomes part of the test's name through PrintAlias, so it must be unique and hold only
    // letters, digits or underscores.
    const char* name;
    // Makes the alias (drives are added before the platform reads them) and returns the DOS
    // path through it of the library at C:\LIBS\<dir>\HELD.DLL.
    std::string (*makeAlias)(TempDrives& drives, const std::string& dir);
    // Directory below LIBS, written with host separators. Only the case with the long path
    // replaces it.
    std::string dir = "SUB";
};

std::string PrintAlias(const ::testing::TestParamInfo<AliasCase>& info) { return info.param.name; }

// Does not use the deletion fixture, whose platform would already exist before the test body could
// add a drive.
class FileOpsAliasTest : public ::testing::TestWithParam<AliasCase> {};

TEST_P(FileOpsAliasTest, LibraryMappedByARunningProcessIsInUseWhateverPathLeadsToIt) {
    TempDrives drives;
    const AliasCase& c = GetParam();
    const std::string host = drives.DriveC() + "/LIBS/" + c.dir + "/HELD.DLL";
    TempDrives::WriteFile(host, "MZ library");
    // Has to run before the platform is built, because it may add the drive that the alias goes
    // through.
    const std::string alias = c.makeAlias(drives, c.dir);
    ObservedPlatform platform(drives.Options());
    ScriptedPrompt prompt;
    MapHolder holder(host);
    ASSERT_TRUE(holder.Ready());

    EXPECT_TRUE(IsModuleLoaded(alias, platform)) << alias;
    // The Trash must not be a way round the check. The second round can reuse the file because the
    // first has to leave it in place.
    for (Removal removal : {Removal::ForGood, Removal::ToTrash}) {
        prompt.messages.clear();
        EXPECT_FALSE(DeleteFoundFile(alias, platform, prompt, removal)) << alias;
        EXPECT_EQ(prompt.Texts(), std::vector<std::string>{InUse});
        EXPECT_TRUE(Exists(host));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Aliases, FileOpsAliasTest,
    ::testing::Values(
        // A Wine prefix's Z: shows every file of C: a second time.
        AliasCase{"WholeTreeUnderAnotherDrive",
                  [](TempDrives& d, const std::string& dir) {
                      // Z: covers the whole temporary root, so the library is reached through the
                      // place where the root keeps C:, PREFIX\DRIVE_C.
                      d.AddDriveAt('Z', d.Root());
                      return "Z:\\PREFIX\\DRIVE_C\\LIBS\\" + dir + "\\HELD.DLL";
                  }},
        AliasCase{"DriveInsideAnother",
                  [](TempDrives& d, const std::string& dir) {
                      // D: is C:\LIBS itself, so D:\SUB\HELD.DLL and C:\LIBS\SUB\HELD.DLL are one
                      // file.
                      d.AddDriveAt('D', d.DriveC() + "/LIBS");
                      return "D:\\" + dir + "\\HELD.DLL";
                  }},
        // The module list names it through the inner drive; the search found it through C:.
        AliasCase{"OuterDriveOfADriveInsideAnother",
                  [](TempDrives& d, const std::string& dir) {
                      d.AddDriveAt('D', d.DriveC() + "/LIBS");
                      return "C:\\LIBS\\" + dir + "\\HELD.DLL";
                  }},
        AliasCase{"OtherCase",
                  [](TempDrives&, const std::string& dir) {
                      // Gives C:\libs\sub\HELD.DLL for SUB. Its text differs from the stored
                      // spelling, so an exact comparison of paths would not find it.
                      std::string lower = dir;
                      for (char& ch : lower) ch = static_cast<char>(std::tolower(ch));
                      return "C:\\libs\\" + lower + "\\HELD.DLL";
                  }},
        // A DOS path longer than a module entry's 256 bytes, cut in the entry.
        AliasCase{"PathLongerThanAModuleEntry",
                  [](TempDrives&, const std::string& dir) {
                      // The path has 8 characters for C:\LIBS\, 241 for the two directories and
                      // their separator, and 9 for \HELD.DLL: 258 in all. Two parts of 120 are
                      // used because host file systems commonly limit a single name to 255 bytes.
                      std::string dos = dir;
                      std::replace(dos.begin(), dos.end(), '/', '\\');
                      return "C:\\LIBS\\" + dos + "\\HELD.DLL";
                  },
                  std::string(120, 'A') + "/" + std::string(120, 'B')}),
    PrintAlias);

TEST_F(FileOpsDeletionTest, AModuleListThatCannotBeReadAtAllKeepsEveryFile) {
    const std::string host = MakeFile("FREE.DLL");
    const std::string other = MakeFile("FREE.TXT");
    HostPlatformOptions options = drives.Options();
    options.procRoot = drives.Root() + "/no-proc";  // no process to be seen
    // The directory exists but is empty. A listing without a single process must count as a
    // failure, not as proof that nothing is loaded.
    TempDrives::MakeDir(options.procRoot);
    HostPlatform noModules(options);
    ModuleEntry entry;
    EXPECT_THROW(noModules.FirstModule(entry), PlatformError);
    EXPECT_THROW(noModules.ModuleIdentities(), PlatformError);

    EXPECT_FALSE(DeleteFoundFile("C:\\LIBS\\FREE.DLL", noModules, prompt));
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{InUse});
    EXPECT_TRUE(Exists(host));
    // Any file may be mapped: none can be shown free.
    EXPECT_FALSE(DeleteFoundFile("C:\\LIBS\\FREE.TXT", noModules, prompt));
    EXPECT_TRUE(Exists(other));
}

// The desktop's Trash of a test of its own (the freedesktop.org layout under XDG_DATA_HOME). The
// home is on the files' volume too: a file on another volume than the home goes to that
// volume's own trash (as when /tmp is a tmpfs of its own).
class FileOpsTrashTest : public FileOpsDeletionTest {
protected:
    // Records the old values before replacing them, with no value meaning the variable was unset.
    // They are copied into strings because a later setenv may invalidate the pointer getenv
    // returned.
    void SetUp() override {
        for (auto& [name, value] : saved) {
            const char* old = std::getenv(name);
            if (old != nullptr) value = old;
        }
        dataHome = drives.Root() + "/data";
        TempDrives::MakeDir(dataHome);
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        setenv("HOME", drives.Root().c_str(), 1);
    }
    // The environment belongs to the whole process, so later tests would otherwise inherit a
    // directory of this one. GoogleTest also calls this after a failed assertion. A variable that
    // was unset is removed again, not set to an empty text.
    void TearDown() override {
        for (const auto& [name, value] : saved) {
            if (value) {
                setenv(name, value->c_str(), 1);
            } else {
                unsetenv(name);
            }
        }
    }
    // Worked out on each call, because one test points dataHome elsewhere after SetUp.
    std::string TrashFiles() const { return dataHome + "/Trash/files"; }

    std::string dataHome;
    std::pair<const char*, std::optional<std::string>> saved[2] = {{"XDG_DATA_HOME", {}},
                                                                   {"HOME", {}}};
};

TEST_F(FileOpsTrashTest, DeletionToTheTrashCanBeRestored) {
    const std::string host = MakeFile("GONE.DLL", "restore me");
    EXPECT_TRUE(DeleteFoundFile("C:\\LIBS\\GONE.DLL", platform, prompt, Removal::ToTrash));
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_FALSE(Exists(host));
    ASSERT_EQ(testing::NamesIn(TrashFiles()), std::vector<std::string>{"GONE.DLL"});
    EXPECT_EQ(TempDrives::ReadFile(TrashFiles() + "/GONE.DLL"), "restore me");
    // The information the file manager restores it by.
    const std::string info = TempDrives::ReadFile(dataHome + "/Trash/info/GONE.DLL.trashinfo");
    // The entry records the host path, not the DOS path. The plain search relies on a temporary
    // path without characters that the format writes percent-encoded.
    EXPECT_NE(info.find("Path=" + host), std::string::npos) << info;
}

TEST_F(FileOpsTrashTest, AMissingDataDirectoryIsMadeAndNothingLandsInTheCurrentDirectory) {
    // A new account has no data directory yet.
    dataHome = drives.Root() + "/fresh/.local/share";
    // SetUp has already exported the earlier directory, so the new one is set again. It is
    // deliberately not created; TearDown still restores the value from before the test.
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    const std::string scratch = drives.Root() + "/cwd";
    TempDrives::MakeDir(scratch);
    const std::string old = std::filesystem::current_path();
    // A relative path used by mistake would now create its files in scratch, which must be empty
    // at the end.
    std::filesystem::current_path(scratch);
    const std::string host = MakeFile("GONE.DLL", "restore me");
    const bool deleted = DeleteFoundFile("C:\\LIBS\\GONE.DLL", platform, prompt, Removal::ToTrash);
    // The current directory is shared by the process, so it is put back before the result is
    // examined.
    std::filesystem::current_path(old);

    EXPECT_TRUE(deleted);
    EXPECT_FALSE(Exists(host));
    EXPECT_TRUE(testing::NamesIn(scratch).empty());
    EXPECT_EQ(TempDrives::ReadFile(TrashFiles() + "/GONE.DLL"), "restore me");
}

TEST_F(FileOpsTrashTest, RemovalForGoodBypassesTheTrash) {
    const std::string host = MakeFile("GONE.DLL");
    EXPECT_TRUE(DeleteFoundFile("C:\\LIBS\\GONE.DLL", platform, prompt, Removal::ForGood));
    EXPECT_FALSE(Exists(host));
    // Also holds when no Trash directory was made at all, since a path with missing parents simply
    // does not exist.
    EXPECT_FALSE(Exists(TrashFiles() + "/GONE.DLL"));
}

TEST_F(FileOpsTrashTest, RefusalsAndFailuresStayAsTheyWere) {
    const std::string host = MakeFile("BUSY.DLL");
    // The same list serves both attempts. It names BUSY.DLL, which is refused, but not
    // MISSING.DLL, which gets past the check and fails in the removal itself. The messages are not
    // cleared between them, so their order is tested too.
    platform.modules = std::vector<std::string>{"C:\\LIBS\\BUSY.DLL"};
    EXPECT_FALSE(DeleteFoundFile("C:\\LIBS\\BUSY.DLL", platform, prompt, Removal::ToTrash));
    EXPECT_TRUE(Exists(host));
    EXPECT_FALSE(DeleteFoundFile("C:\\LIBS\\MISSING.DLL", platform, prompt, Removal::ToTrash));
    EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{InUse, DeleteFailed}));
    // Neither attempt may create the Trash's directory for files as a side effect.
    EXPECT_FALSE(Exists(TrashFiles()));
}

}  // namespace
}  // namespace corvane
