/*
 * Runs the start-up, section reading and saving of AppSettings against the real HostPlatform on
 * temporary drives. TestPlatform records calls and throws ProcessEnded where the program would
 * end, so a test can look at the files, messages and calls left behind. The parameterised suites
 * feed tables of file contents and setup programs through one test body each. The last tests start
 * the probe program as real processes, to check the refusal of a second copy and a start without
 * /proc. StartUp must run before a save, since the tests save what it has loaded or created.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/Settings.h"
#include "platform/AppTitle.h"
#include "platform/HostPlatform.h"
#include "platform/testing/ScriptedPrompt.h"
#include "tests/support/TempDrive.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedPrompt;
using testing::TempDrives;

// Thrown by TestPlatform::EndProcess and expected by the tests with EXPECT_THROW. It has no base
// class, so a handler for PlatformError or std::exception on the way up does not take it for an
// ordinary failure.
struct ProcessEnded {};

// The host platform, except for what a test process cannot do (start setup.exe, end itself),
// which is recorded instead; failures can be switched on where a test needs them.
class TestPlatform : public HostPlatform {
public:
    using HostPlatform::HostPlatform;

    // Each attempt to open a file, in order, failed ones included, because the entry is added
    // before the failure switches are looked at.
    std::vector<std::pair<std::string, TextMode>> opened;
    std::vector<std::string> startedPrograms;
    std::vector<std::string> titles;
    int ends = 0;
    // Empty means that the real check of HostPlatform decides; a value, true or false, replaces
    // its answer.
    std::optional<bool> previousInstance;
    bool failStartProgram = false;
    bool failReplace = false;
    // Fails opens for reading only, while failCreate fails the other modes. Keeping them apart
    // lets a test have the creation succeed and the reading fail, or the reverse.
    bool failRead = false;
    bool failCreate = false;

    int OpenTextFile(const std::string& path, TextMode mode) override {
        opened.emplace_back(path, mode);
        if (failRead && mode == TextMode::Read) throw PlatformError("cannot read");
        if (failCreate && mode != TextMode::Read) throw PlatformError("read-only directory");
        return HostPlatform::OpenTextFile(path, mode);
    }
    void ReplaceTextFile(const std::string& path, const std::vector<std::string>& lines) override {
        if (failReplace) throw PlatformError("disk full");
        HostPlatform::ReplaceTextFile(path, lines);
    }
    bool PreviousInstance() override {
        return previousInstance ? *previousInstance : HostPlatform::PreviousInstance();
    }
    void SetProgramTitle(const std::string& title) override { titles.push_back(title); }
    // Records the command line before it may throw, so a program that could not be started still
    // counts as one attempt.
    void StartProgram(const std::string& commandLine) override {
        startedPrograms.push_back(commandLine);
        if (failStartProgram) throw PlatformError("not an executable");
    }
    // A [[noreturn]] function must not return to its caller, so the override leaves by an
    // exception. The count goes up first and tells a single end from a repeated one.
    [[noreturn]] void EndProcess() override {
        ++ends;
        throw ProcessEnded{};
    }
};

const std::string CRLF = "\r\n";

// Ends each line with CRLF, the last one too: {"a", "b"} gives "a\r\nb\r\n" and an empty list
// gives an empty string. Joined results therefore form a valid longer file.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + CRLF;
    return text;
}

// The file a first start writes: the header and one empty line per entry.
std::string FreshFile() { return ".main" + CRLF + Lines(std::vector<std::string>(SettingsCount)); }

// Numbers the entries from zero, so "e" gives e0, e1, e2 and so on. As no two are equal, an entry
// read or written at the wrong position fails the comparison.
std::vector<std::string> Entries(const std::string& prefix) {
    std::vector<std::string> entries(SettingsCount);
    for (int i = 0; i < SettingsCount; ++i) entries[i] = prefix + std::to_string(i);
    return entries;
}

// Gives each test its own drives, platform, prompt and settings object. StartUp is left to the
// test, which can first write files or switch on failures.
class StartUpTest : public ::testing::Test {
protected:
    std::string SettingsHostPath() const { return drives.ProgramHostDir() + "/corvan.fil"; }
    void WriteSettingsFile(const std::string& contents) const {
        TempDrives::WriteFile(SettingsHostPath(), contents);
    }
    std::string SettingsFileContents() const { return TempDrives::ReadFile(SettingsHostPath()); }

    // The order of these members matters: they are built from top to bottom, platform takes its
    // options from drives, and settings refers to platform and prompt. Destruction runs the other
    // way round, so settings goes before what it refers to.
    TempDrives drives;
    TestPlatform platform{drives.Options()};
    ScriptedPrompt prompt;
    AppSettings settings{platform, prompt};
};

TEST_F(StartUpTest, FirstStartCreatesTheSettingsFileWithHeaderAndOneEmptyLinePerEntry) {
    settings.StartUp();

    // The count is written out as 20 here instead of SettingsCount, so a change of that constant,
    // and with it of the file's layout, fails this test.
    EXPECT_EQ(SettingsFileContents(), ".main" + CRLF + Lines(std::vector<std::string>(20)));
    EXPECT_EQ(settings.Settings(), std::vector<std::string>(20));
    EXPECT_TRUE(settings.SettingsLoaded());
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(platform.titles, std::vector<std::string>{AppTitle});
    const std::string path = "C:\\CORVANE\\corvan.fil";
    EXPECT_EQ(settings.SettingsFilePath(), path);
    // The first read fails because there is no file, the append creates it, and the second read
    // opens the new file for loading.
    const std::vector<std::pair<std::string, TextMode>> expectedOpens = {
        {path, TextMode::Read}, {path, TextMode::Append}, {path, TextMode::Read}};
    EXPECT_EQ(platform.opened, expectedOpens);
    // The file stays open, rewound to its first line.
    ASSERT_TRUE(settings.SettingsFileNumber().has_value());
    EXPECT_EQ(platform.ReadLine(*settings.SettingsFileNumber()), ".main");
}

// The note before the header must be skipped: entry 0 is "e0", not "; notes". Comparing the whole
// file afterwards shows that a start does not rewrite a file it could read.
TEST_F(StartUpTest, ReadsTheEntriesOfTheMainSectionAndLeavesTheFileAsItWas) {
    const std::string contents = Lines({"; notes", ".main"}) + Lines(Entries("e"));
    WriteSettingsFile(contents);

    settings.StartUp();

    EXPECT_EQ(settings.Settings(), Entries("e"));
    EXPECT_EQ(SettingsFileContents(), contents);
    EXPECT_TRUE(prompt.messages.empty());
}

// The search for the header runs through to the end, and the last line read stays in entry 0. Here
// "alpha" and ".other" are passed over, "last" is kept and the other 19 entries are empty. No
// header is added to the file.
TEST_F(StartUpTest, FileWithoutMainSectionLeavesOnlyItsLastLineInEntryZero) {
    const std::string contents = Lines({"alpha", ".other", "last"});
    WriteSettingsFile(contents);

    settings.StartUp();

    std::vector<std::string> expected(20);
    expected[0] = "last";
    EXPECT_EQ(settings.Settings(), expected);
    EXPECT_EQ(SettingsFileContents(), contents);
    EXPECT_TRUE(prompt.messages.empty());
    ASSERT_TRUE(settings.SettingsFileNumber().has_value());
    EXPECT_EQ(platform.ReadLine(*settings.SettingsFileNumber()), "alpha");
}

// One row of the table below: the file's lines, the section asked for, and what the list should
// then begin with.
struct SectionCase {
    const char* name;
    std::vector<std::string> fileLines;
    std::string section;
    // Entries expected at the start of the list; every later entry keeps "old".
    std::vector<std::string> leading;
};

class ReadSectionTest : public StartUpTest, public ::testing::WithParamInterface<SectionCase> {};

// The list starts out filled with "old", which tells an entry that was set to empty from one that
// was not touched. For the lines .main, A the result is "A", "", then 18 times "old".
TEST_P(ReadSectionTest, ReadsTheSectionIntoTheListAndRewinds) {
    const SectionCase& c = GetParam();
    WriteSettingsFile(Lines(c.fileLines));
    const int handle = platform.OpenTextFile("C:\\CORVANE\\corvan.fil", TextMode::Read);
    std::vector<std::string> list(20, "old");

    ReadSettingsSection(platform, handle, c.section, list);

    std::vector<std::string> expected(20, "old");
    // Overwrites only the front of the expected list, so a row may give at most 20 leading
    // entries.
    std::copy(c.leading.begin(), c.leading.end(), expected.begin());
    EXPECT_EQ(list, expected);
    // An empty file has no first line to compare, so being at its end is the only thing to check
    // there.
    if (c.fileLines.empty()) {
        EXPECT_TRUE(platform.AtEndOfFile(handle));
    } else {
        EXPECT_EQ(platform.ReadLine(handle), c.fileLines.front());
    }
    platform.CloseFile(handle);
}

// The trailing "" in many rows is the entry at which reading stopped, at a dot line or the end of
// the file. Rows without it, such as LeadingBlankIsNoHeader, found no header and got just the last
// line in entry 0. HeaderOnLastLine gets ".main" itself, as no line follows it. EveryEntryRead has
// 21 lines for 20 entries, so "21" is left out and nothing is written past the list.
INSTANTIATE_TEST_SUITE_P(
    Sections, ReadSectionTest,
    ::testing::Values(
        SectionCase{"Missing", {"alpha", "beta", "last"}, "main", {"last"}},
        SectionCase{"EmptyFile", {}, "main", {}},
        SectionCase{"HeaderOnLastLine", {"x", ".main"}, "main", {".main"}},
        SectionCase{
            "EndsAtLaterDotLine", {".main", "A", "B", ".other", "C"}, "main", {"A", "B", ""}},
        SectionCase{"DotLineWithoutName", {".main", "A", ".", "C"}, "main", {"A", ""}},
        SectionCase{"EndsAtEndOfFile", {".main", "A"}, "main", {"A", ""}},
        SectionCase{
            "AfterAnotherSection", {".other", "X", ".main", "A", "B"}, "main", {"A", "B", ""}},
        SectionCase{"HeaderWithTrailingBlanks", {".main   ", "A"}, "main", {"A", ""}},
        SectionCase{"SectionNameWithBlanks", {".main", "A"}, " main ", {"A", ""}},
        SectionCase{"LeadingBlankIsNoHeader", {" .main", "A"}, "main", {"A"}},
        SectionCase{"NameComparedExactly", {".MAIN", "A"}, "main", {"A"}},
        SectionCase{"BlankEntryKeptAsIs", {".main", "  ", "B"}, "main", {"  ", "B", ""}},
        SectionCase{"EveryEntryRead",
                    {".main", "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10",
                     "11",    "12", "13", "14", "15", "16", "17", "18", "19", "20", "21"},
                    "main",
                    {"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10",
                     "11", "12", "13", "14", "15", "16", "17", "18", "19", "20"}}),
    [](const ::testing::TestParamInfo<SectionCase>& row) { return std::string(row.param.name); });

// hostName is the spelling on the host's disk, which may differ in case from the name the program
// looks for; refused tells which branch of the test applies.
struct SetupCase {
    const char* name;
    const char* hostName;
    std::string contents;
    bool settingsFilePresent;
    bool refused;
};

class SetupCheckTest : public StartUpTest, public ::testing::WithParamInterface<SetupCase> {};

// The setup program counts only if it has content and there is no settings file. Each row changes
// one of these conditions or the spelling of the name.
TEST_P(SetupCheckTest, NonEmptySetupProgramWithoutSettingsFileIsStartedAndEndsTheProgram) {
    const SetupCase& c = GetParam();
    TempDrives::WriteFile(drives.ProgramHostDir() + "/" + c.hostName, c.contents);
    if (c.settingsFilePresent) WriteSettingsFile(Lines({".main", "kept"}));

    if (c.refused) {
        EXPECT_THROW(settings.StartUp(), ProcessEnded);
        ASSERT_EQ(prompt.messages.size(), 1u);
        EXPECT_EQ(prompt.messages[0].text,
                  "The setup program must be executed first, and you may not setup into the same "
                  "directory!");
        EXPECT_EQ(prompt.messages[0].caption, AppTitle);
        EXPECT_EQ(prompt.messages[0].buttons, MessageButtons::Ok);
        // The command line has the program's own spelling of the name, even in the row where the
        // file on disk is SETUP.EXE.
        EXPECT_EQ(platform.startedPrograms, std::vector<std::string>{"C:\\CORVANE\\setup.exe"});
        EXPECT_EQ(platform.ends, 1);
        // A refused start must not leave a settings file behind: as the InstalledWithSetupBeside
        // row shows, the next start would then ignore the setup program and run.
        EXPECT_FALSE(fs::exists(SettingsHostPath()));
        EXPECT_FALSE(settings.SettingsLoaded());
        // No title has been set, so the refusal comes before that step of the start.
        EXPECT_TRUE(platform.titles.empty());
    } else {
        settings.StartUp();
        EXPECT_TRUE(prompt.messages.empty());
        EXPECT_TRUE(platform.startedPrograms.empty());
        EXPECT_EQ(platform.ends, 0);
        EXPECT_TRUE(settings.SettingsLoaded());
        EXPECT_EQ(SettingsFileContents(),
                  c.settingsFilePresent ? Lines({".main", "kept"}) : FreshFile());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Setup, SetupCheckTest,
    ::testing::Values(SetupCase{"EmptySetupIgnored", "setup.exe", "", false, false},
                      SetupCase{"NonEmptySetup", "setup.exe", "MZ", false, true},
                      SetupCase{"NonEmptySetupUpperCase", "SETUP.EXE", "MZ", false, true},
                      SetupCase{"InstalledWithSetupBeside", "setup.exe", "MZ", true, false}),
    [](const ::testing::TestParamInfo<SetupCase>& row) { return std::string(row.param.name); });

// The failure to start setup.exe must not let the program carry on. The single message is the
// usual refusal, with no second one about the failed start, and the attempt is not repeated.
TEST_F(StartUpTest, SetupProgramThatCannotBeStartedStillEndsTheProgram) {
    TempDrives::WriteFile(drives.ProgramHostDir() + "/setup.exe", "not a program");
    platform.failStartProgram = true;

    EXPECT_THROW(settings.StartUp(), ProcessEnded);

    EXPECT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(platform.startedPrograms.size(), 1u);
    EXPECT_EQ(platform.ends, 1);
    EXPECT_FALSE(fs::exists(SettingsHostPath()));
}

TEST_F(StartUpTest, SecondCopyIsToldAndEndsBeforeTouchingTheSettings) {
    platform.previousInstance = true;

    EXPECT_THROW(settings.StartUp(), ProcessEnded);

    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, "You may only run one copy of Corvane 3.40");
    EXPECT_EQ(prompt.messages[0].caption, "Corvane 3.40");
    EXPECT_EQ(platform.ends, 1);
    // Not even an attempt to open a file is recorded, so the check for another copy comes before
    // the settings are read. Otherwise a second copy could create or change the file the first one
    // is using.
    EXPECT_TRUE(platform.opened.empty());
    EXPECT_FALSE(fs::exists(SettingsHostPath()));
    EXPECT_FALSE(settings.SettingsLoaded());
}

// Both changes made between the two calls are traps: reading again would give "changed", and
// checking again for another copy would end the program. The second call does neither and only
// adds a second title.
TEST_F(StartUpTest, RunningStartUpAgainOnlySetsTheTitle) {
    WriteSettingsFile(Lines({".main", "first"}));
    settings.StartUp();
    WriteSettingsFile(Lines({".main", "changed"}));
    platform.previousInstance = true;

    settings.StartUp();

    EXPECT_EQ(settings.Settings()[0], "first");
    EXPECT_EQ(platform.opened.size(), 1u);
    EXPECT_EQ(platform.ends, 0);
    EXPECT_EQ(platform.titles, (std::vector<std::string>{AppTitle, AppTitle}));
}

// The option is kept in entry 16 as text. An empty entry, as in a file that never held it, reads
// as false.
TEST_F(StartUpTest, DontConfirmOnDeleteSurvivesASaveAndARestart) {
    WriteSettingsFile(Lines({".main", "first"}));
    settings.StartUp();
    EXPECT_FALSE(settings.DontConfirmOnDelete());

    settings.SetDontConfirmOnDelete(true);
    ASSERT_TRUE(settings.SaveSettings(true));

    // Always the full list, even though the file read held one entry only.
    std::vector<std::string> expected(20);
    expected[0] = "first";
    expected[16] = "1";
    EXPECT_EQ(SettingsFileContents(), ".main" + CRLF + Lines(expected));
    EXPECT_FALSE(settings.SettingsFileNumber().has_value());

    {
        // A new platform and settings object over the same drives stand for a restart: what they
        // know can come only from the saved file.
        TestPlatform restarted{drives.Options()};
        AppSettings again{restarted, prompt};
        again.StartUp();
        EXPECT_TRUE(again.DontConfirmOnDelete());
        EXPECT_EQ(again.Settings(), expected);

        again.SetDontConfirmOnDelete(false);
        ASSERT_TRUE(again.SaveSettings(true));
    }
    // Switching the option off writes "0" and does not clear the entry, so a file in which it was
    // once set differs from a fresh one.
    expected[16] = "0";
    EXPECT_EQ(SettingsFileContents(), ".main" + CRLF + Lines(expected));

    TestPlatform third{drives.Options()};
    AppSettings once_more{third, prompt};
    once_more.StartUp();
    EXPECT_FALSE(once_more.DontConfirmOnDelete());
    EXPECT_EQ(once_more.Settings()[16], "0");
    EXPECT_TRUE(prompt.messages.empty());
}

// A save writes the header and the entries and nothing else: "top", the blanks after .main and the
// whole .tail section are gone afterwards. The blanks around the values stay, so entries must not
// be trimmed on reading or writing.
TEST_F(StartUpTest, SaveWritesTheHeaderExactlyAndEveryOtherEntryUnchanged) {
    WriteSettingsFile(Lines({"top", ".main   "}) + Lines(Entries(" value ")) +
                      Lines({".tail", "x"}));
    settings.StartUp();

    ASSERT_TRUE(settings.SaveSettings(true));

    EXPECT_EQ(SettingsFileContents(), ".main" + CRLF + Lines(Entries(" value ")));
}

// The argument decides whether the file is still open after the save: with false the file number
// remains, while the restart test above shows it cleared after true.
TEST_F(StartUpTest, SaveThatKeepsTheFileOpenLeavesItOpen) {
    settings.StartUp();
    settings.SetDontConfirmOnDelete(true);

    ASSERT_TRUE(settings.SaveSettings(false));

    EXPECT_TRUE(settings.SettingsFileNumber().has_value());
    std::vector<std::string> expected(20);
    expected[16] = "1";
    EXPECT_EQ(SettingsFileContents(), ".main" + CRLF + Lines(expected));
}

TEST_F(StartUpTest, FailedSaveLeavesThePreviousFileIntactAndTellsTheUser) {
    const std::string contents = Lines({".main"}) + Lines(Entries("e"));
    WriteSettingsFile(contents);
    settings.StartUp();
    settings.SetDontConfirmOnDelete(true);
    platform.failReplace = true;

    EXPECT_FALSE(settings.SaveSettings(true));

    // The old content is compared as a whole, so a save that wrote even part of the new list
    // before failing would show up here.
    EXPECT_EQ(SettingsFileContents(), contents);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text,
              "The settings could not be written to C:\\CORVANE\\corvan.fil (disk full); the "
              "file keeps the settings it had.");
    EXPECT_EQ(prompt.messages[0].caption, AppTitle);
    EXPECT_EQ(platform.ends, 0);

    // The failed save kept the changed option in memory. A second try, once the disk accepts it,
    // writes entry 16 as "1" without setting it again.
    platform.failReplace = false;
    ASSERT_TRUE(settings.SaveSettings(true));
    std::vector<std::string> expected = Entries("e");
    expected[16] = "1";
    EXPECT_EQ(SettingsFileContents(), ".main" + CRLF + Lines(expected));
}

// The file is removed while the program still has it open. The save has to succeed without the old
// file, so it must not depend on reading it or on its being there.
TEST_F(StartUpTest, SaveRecreatesAFileThatVanishedWhileRunning) {
    settings.StartUp();
    settings.SetDontConfirmOnDelete(true);
    fs::remove(SettingsHostPath());

    ASSERT_TRUE(settings.SaveSettings(true));

    std::vector<std::string> expected(20);
    expected[16] = "1";
    EXPECT_EQ(SettingsFileContents(), ".main" + CRLF + Lines(expected));
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(StartUpTest, SettingsFileThatCanBeNeitherOpenedNorCreatedEndsWithAMessage) {
    // A directory stands where the file should be: it can be neither read nor created.
    TempDrives::MakeDir(SettingsHostPath());

    EXPECT_THROW(settings.StartUp(), ProcessEnded);

    ASSERT_EQ(prompt.messages.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a test for a prefix. The
    // reason in the brackets comes from the real failure and is left out of the comparison; the
    // text is printed if the test fails.
    EXPECT_EQ(prompt.messages[0].text.rfind(
                  "The settings file C:\\CORVANE\\corvan.fil can neither be read nor created (", 0),
              0u)
        << prompt.messages[0].text;
    EXPECT_EQ(prompt.messages[0].caption, AppTitle);
    EXPECT_EQ(platform.ends, 1);
    EXPECT_TRUE(platform.startedPrograms.empty());
    EXPECT_FALSE(settings.SettingsLoaded());
    EXPECT_FALSE(settings.SettingsFileNumber().has_value());
}

// The first read fails by itself, as there is no file, and the switch then fails the creation. The
// message gives the reason of that second failure, "read-only directory".
TEST_F(StartUpTest, ReadOnlyProgramDirectoryEndsWithAMessage) {
    platform.failCreate = true;

    EXPECT_THROW(settings.StartUp(), ProcessEnded);

    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text,
              "The settings file C:\\CORVANE\\corvan.fil can neither be read nor created "
              "(read-only directory). Corvane needs a program directory it may write to.");
    EXPECT_EQ(platform.ends, 1);
    EXPECT_FALSE(fs::exists(SettingsHostPath()));
}

// The read fails, the creation succeeds and the read fails again, which must end the program and
// not lead to another round. The file is created by appending, so a second creation would double
// its lines and differ from FreshFile.
TEST_F(StartUpTest, FileCreatedButStillUnreadableIsCreatedOnlyOnce) {
    platform.failRead = true;

    EXPECT_THROW(settings.StartUp(), ProcessEnded);

    EXPECT_EQ(SettingsFileContents(), FreshFile());
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text,
              "The settings file C:\\CORVANE\\corvan.fil can neither be read nor created "
              "(cannot read). Corvane needs a program directory it may write to.");
    EXPECT_EQ(platform.ends, 1);
}

// A missing file, an empty one and a drive that does not exist all give false, without an
// exception. The lower-case path finds FULL.EXE, as names are matched without regard to case.
TEST_F(StartUpTest, NonEmptyFileExistsOnlyForAFileWithContent) {
    TempDrives::WriteFile(drives.ProgramHostDir() + "/EMPTY.EXE", "");
    TempDrives::WriteFile(drives.ProgramHostDir() + "/FULL.EXE", "x");

    EXPECT_FALSE(NonEmptyFileExists(platform, "C:\\CORVANE\\MISSING.EXE"));
    EXPECT_FALSE(NonEmptyFileExists(platform, "C:\\CORVANE\\EMPTY.EXE"));
    EXPECT_TRUE(NonEmptyFileExists(platform, "C:\\CORVANE\\FULL.EXE"));
    EXPECT_TRUE(NonEmptyFileExists(platform, "C:\\corvane\\full.exe"));
    EXPECT_FALSE(NonEmptyFileExists(platform, "Q:\\FULL.EXE"));
}

// Places the program directly in the root of drive D. Such a directory already ends in a
// backslash, so a path built by simply adding another one would read D:\\corvan.fil.
class DriveRootTest : public ::testing::Test {
protected:
    DriveRootTest() {
        TempDrives::WriteFile(rootHost + "/corvane", "");
        options.programHostPath = rootHost + "/corvane";
    }

    // Order matters here too: AddDrive runs while rootHost is built, and Options is asked only
    // after that, when D exists. The constructor body then replaces the program path with the one
    // at the root.
    TempDrives drives;
    std::string rootHost = drives.AddDrive('D');
    HostPlatformOptions options = drives.Options();
    ScriptedPrompt prompt;
};

TEST_F(DriveRootTest, SettingsFileAtADriveRootHasOneBackslash) {
    TestPlatform platform{options};
    AppSettings settings{platform, prompt};

    settings.StartUp();

    EXPECT_EQ(settings.SettingsFilePath(), "D:\\corvan.fil");
    // The list must not be empty before its first element is used; an ASSERT ends the test here,
    // where an EXPECT would go on to the access.
    ASSERT_FALSE(platform.opened.empty());
    EXPECT_EQ(platform.opened[0].first, "D:\\corvan.fil");
    EXPECT_EQ(TempDrives::ReadFile(rootHost + "/corvan.fil"), FreshFile());

    settings.SetDontConfirmOnDelete(true);
    ASSERT_TRUE(settings.SaveSettings(true));
    TestPlatform restarted{options};
    AppSettings again{restarted, prompt};
    again.StartUp();
    EXPECT_TRUE(again.DontConfirmOnDelete());
}

TEST_F(DriveRootTest, SetupProgramAtADriveRootHasOneBackslash) {
    TempDrives::WriteFile(rootHost + "/setup.exe", "MZ");
    TestPlatform platform{options};
    AppSettings settings{platform, prompt};

    EXPECT_THROW(settings.StartUp(), ProcessEnded);

    EXPECT_EQ(platform.startedPrograms, std::vector<std::string>{"D:\\setup.exe"});
}

// --- Two real processes ------------------------------------------------------------------------

class ProbeProcess {
public:
    // Passes the options as pairs of name and value, the form in which the probe reads them.
    // start() does not wait for the probe to be ready; WaitForLine does. The separate channels
    // keep error text out of Output, which the tests compare exactly.
    explicit ProbeProcess(const HostPlatformOptions& options) {
        process_.setProgram(QStringLiteral(CORVANE_STARTUP_PROBE));
        process_.setArguments(
            {QStringLiteral("--prefix"), QString::fromStdString(options.winePrefix),
             QStringLiteral("--program"), QString::fromStdString(options.programHostPath),
             QStringLiteral("--lock"), QString::fromStdString(options.lockDirectory)});
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
    }
    // A failed ASSERT leaves the test while the probe still waits for its input to close. It is
    // killed and waited for here, so that it does not outlive the test or go on using its
    // temporary drives.
    ~ProbeProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    // Reads the output until it holds line or the process ends; true when it does.
    bool WaitForLine(const std::string& line) {
        // The line break belongs to the text searched for, so a line that has arrived only in part
        // does not count yet.
        const QByteArray wanted = QByteArray::fromStdString(line + "\n");
        while (!output_.contains(wanted)) {
            // False means that 60 seconds passed without output or that the process ended. Output
            // may still have come in last, so it is collected and searched once more before giving
            // up.
            if (!process_.waitForReadyRead(60000)) {
                output_ += process_.readAllStandardOutput();
                return output_.contains(wanted);
            }
            output_ += process_.readAllStandardOutput();
        }
        return true;
    }
    // Closes the probe's standard input and waits for it to end; its exit code, -1 on a crash.
    int Finish() {
        // End of input ends the probe's reading loop; it then saves the settings and returns 0, or
        // 1 if the save failed.
        process_.closeWriteChannel();
        // A probe that does not end in time gives -2, which keeps it apart from a crash and from
        // the probe's own exit codes.
        if (!process_.waitForFinished(60000)) return -2;
        output_ += process_.readAllStandardOutput();
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    // For a probe that should end by itself: its input stays open, so one that started normally
    // would go on waiting, and this would return false after 60 seconds.
    bool WaitForEnd() {
        const bool ended = process_.waitForFinished(60000);
        output_ += process_.readAllStandardOutput();
        return ended && process_.exitStatus() == QProcess::NormalExit;
    }
    bool Running() const { return process_.state() == QProcess::Running; }
    std::string Output() const { return output_.toStdString(); }
    // Reading takes the text out of the process's buffer, so a second call returns only what has
    // come in since.
    std::string Errors() { return process_.readAllStandardError().toStdString(); }

private:
    QProcess process_;
    QByteArray output_;
};

TEST(StartUpProcessTest, SecondCopyIsRefusedWhileTheFirstKeepsRunning) {
    TempDrives drives;
    const HostPlatformOptions options = drives.Options();

    ProbeProcess first(options);
    // The second copy may start only after this line has been seen; otherwise either of the two
    // could be first, and the test would fail by chance.
    ASSERT_TRUE(first.WaitForLine("started")) << first.Output() << first.Errors();

    ProbeProcess second(options);
    ASSERT_TRUE(second.WaitForEnd()) << second.Errors();
    // The exact comparison also shows that the refused copy never got as far as printing
    // "started".
    EXPECT_EQ(second.Output(), "You may only run one copy of Corvane 3.40\n");

    EXPECT_TRUE(first.Running());
    EXPECT_EQ(first.Finish(), 0) << first.Errors();
    EXPECT_EQ(first.Output(), "started\n");
    EXPECT_EQ(TempDrives::ReadFile(drives.ProgramHostDir() + "/corvan.fil"), FreshFile());

    // Once the first copy has ended, a new one starts.
    ProbeProcess third(options);
    EXPECT_TRUE(third.WaitForLine("started")) << third.Output() << third.Errors();
    EXPECT_EQ(third.Finish(), 0);
}

// A start where /proc is not there (a container, a chroot): the program finds its directory
// from the path it was started by. Needs the right to make a mount namespace; skipped otherwise.
TEST(StartUpWithoutProc, FindsItsDirectoryAndStarts) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer itself needs /proc";
#endif
    // The probe is copied into a directory of its own because it is run without options: it
    // creates its settings file beside itself, which would otherwise be in the build directory.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString probe = dir.path() + QStringLiteral("/startup_probe");
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANE_STARTUP_PROBE), probe));
    QProcess check;
    // A trial run with the same steps but without the probe: it fails if unshare is not installed
    // or the mount is not permitted, and the test is then skipped. Private propagation keeps the
    // empty /proc inside the new namespace.
    check.start(QStringLiteral("unshare"),
                {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                 QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("mount -t tmpfs none /proc && test ! -e /proc/self")});
    if (!check.waitForFinished(-1) || check.exitStatus() != QProcess::NormalExit ||
        check.exitCode() != 0) {
        GTEST_SKIP() << "cannot hide /proc in a mount namespace here";
    }
    QProcess run;
    // The path after the script becomes $0, and the quotes keep it whole if it contains blanks.
    // exec puts the probe in the shell's place, so the exit code is the probe's own. With
    // /dev/null as input it meets the end of input at once, saves and ends.
    run.start(QStringLiteral("unshare"),
              {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
               QStringLiteral("sh"), QStringLiteral("-c"),
               QStringLiteral("mount -t tmpfs none /proc && exec \"$0\" </dev/null"), probe});
    ASSERT_TRUE(run.waitForFinished(-1));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    EXPECT_EQ(run.readAllStandardOutput().trimmed().toStdString(), "started");
    // The file lies beside the copied probe, which shows that the directory was found from the
    // path used to start it.
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/corvan.fil")));
}

}  // namespace
}  // namespace corvane
