// Directory listings and enumerations: wildcards, attribute masks, entries that are never
// listed, unreadable and missing directories, and listings kept current across changes.

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include "platform/DosText.h"
#include "platform/HostPlatform.h"
#include "platform/tests/host_test_support.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDrive.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::TempDrives;

// Makes real entries below a temporary drive and reads them back through the platform, either as a
// whole with ListFiles or one by one with FirstEntry and NextEntry. Sorting makes the results
// comparable whatever order the directory yields. Names come back in upper case, while the host
// files are created in mixed case. Further tests change the disk between calls, some after a short
// wait that lets the platform reuse a listing, and check that no outdated answer is given. The
// last ones walk a tree and look at the inotify watches of this process.
std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Drains the enumeration, whose position is kept in the platform rather than in a handle. An empty
// name marks the end. Callers get the finished list, so they may start other operations on the
// platform while going through it.
std::vector<std::string> Enumerate(Platform& p, const std::string& spec, int mask) {
    std::vector<std::string> names;
    for (std::string e = p.FirstEntry(spec, mask); !e.empty(); e = p.NextEntry()) {
        names.push_back(e);
    }
    return names;
}

class HostListingTest : public ::testing::Test {
protected:
    std::string C(const std::string& rel) const { return drives.DriveC() + "/" + rel; }

    TempDrives drives;
};

struct WildcardCase {
    const char* pattern;
    // Upper-case names in any order, as both sides are sorted before they are compared.
    std::vector<std::string> expected;
};

class WildcardTest : public ::testing::TestWithParam<WildcardCase> {};

TEST_P(WildcardTest, MatchesWholeNamesIgnoringCase) {
    TempDrives drives;
    for (const char* name : {"README", "a.dll", "B.DLL", "c.dl", "abc.txt", "x.y.z", "Ab"}) {
        TempDrives::WriteFile(drives.DriveC() + "/W/" + name, "x");
    }
    HostPlatform p(drives.Options());
    const WildcardCase& c = GetParam();
    // Both ways of listing must select the same names for one pattern.
    EXPECT_EQ(Sorted(p.ListFiles(std::string("C:\\W\\") + c.pattern, MaskFiles)),
              Sorted(c.expected))
        << c.pattern;
    EXPECT_EQ(Sorted(Enumerate(p, std::string("C:\\W\\") + c.pattern, MaskFiles)),
              Sorted(c.expected))
        << c.pattern;
}

// The seven files of the test in upper case. It stands before the instantiation because the cases
// copy it when they are built.
const std::vector<std::string> AllNames = {"README",  "A.DLL", "B.DLL", "C.DL",
                                           "ABC.TXT", "X.Y.Z", "AB"};

INSTANTIATE_TEST_SUITE_P(
    Patterns, WildcardTest,
    ::testing::Values(WildcardCase{"*.*", AllNames},  //
                      WildcardCase{"*", AllNames}, WildcardCase{"*.dll", {"A.DLL", "B.DLL"}},
                      WildcardCase{"*.DLL", {"A.DLL", "B.DLL"}},
                      WildcardCase{"?.DLL", {"A.DLL", "B.DLL"}},
                      WildcardCase{"?.DL?", {"A.DLL", "B.DLL"}}, WildcardCase{"?.DL", {"C.DL"}},
                      WildcardCase{"a*", {"A.DLL", "ABC.TXT", "AB"}}, WildcardCase{"A?", {"AB"}},
                      WildcardCase{"*.z", {"X.Y.Z"}}, WildcardCase{"*.Y.*", {"X.Y.Z"}},
                      WildcardCase{"readme.*", {"README"}}, WildcardCase{"R?ADME", {"README"}},
                      WildcardCase{"??????", {"README"}}, WildcardCase{"*.txt", {"ABC.TXT"}},
                      WildcardCase{"nope*", {}}),
    [](const ::testing::TestParamInfo<WildcardCase>& row) {
        // Characters such as * and ? may not occur in a test's name, so the pattern is turned into
        // an identifier.
        return corvane::testing::CaseIdentifier(row.param.pattern);
    });

TEST(WildcardMatchTest, StarThenTextMatchesNamesEndingInItIgnoringCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // The star may stand for nothing, as in ".dll", but the text after it must be there in full:
    // "DLL" lacks the dot. Case is ignored for ASCII letters only: the bytes c3 a9 and c3 89 are a
    // small and a capital accented e in UTF-8, and they do not match. A pattern ending in a bare
    // dot needs a dot at the end of the name, unlike *.*.
    for (const Case& c : std::vector<Case>{{"*.DLL", "a.dll", true},
                                           {"*.DLL", ".dll", true},
                                           {"*.DLL", "DLL", false},
                                           {"*.DLL", "a.dll.bak", false},
                                           {"*.dll", "\xc3\xa9t\xc3\xa9.DLL", true},
                                           {"*.DLL", "\xc3\xa9", false},
                                           {"*L", "\xc3\xa9l", true},
                                           {"*.", "name.", true},
                                           {"*.", "name", false},
                                           {"*.*", "NODOT", true},
                                           {"*", "\xc3\xa9", true},
                                           {"*\xc3\xa9", "x\xc3\xa9", true},
                                           {"*\xc3\xa9", "x\xc3\x89", false}}) {
        EXPECT_EQ(host::WildcardMatches(c.pattern, c.name), c.matches)
            << c.pattern << " " << c.name;
    }
}

TEST_F(HostListingTest, HiddenDirectoryIsListedByMask18AndNotByMask7) {
    // A leading dot is what makes an entry hidden; no other mark is set on these files.
    TempDrives::MakeDir(C("T/.hiddendir"));
    TempDrives::MakeDir(C("T/normaldir"));
    TempDrives::WriteFile(C("T/.hidden.dll"), "h");
    TempDrives::WriteFile(C("T/plain.dll"), "p");
    HostPlatform p(drives.Options());
    // The mask for files includes hidden files but leaves out directories, hidden or not.
    EXPECT_EQ(Sorted(p.ListFiles("C:\\T\\*.*", MaskFiles)),
              (std::vector<std::string>{".HIDDEN.DLL", "PLAIN.DLL"}));
    EXPECT_EQ(Sorted(Enumerate(p, "C:\\T\\*.*", MaskDirectoriesAndHidden)),
              (std::vector<std::string>{".", "..", ".HIDDEN.DLL", ".HIDDENDIR", "NORMALDIR",
                                        "PLAIN.DLL"}));
    // Directories without the hidden bit: hidden entries stay out.
    EXPECT_EQ(Sorted(Enumerate(p, "C:\\T\\*.*", AttrDirectory)),
              (std::vector<std::string>{".", "..", "NORMALDIR", "PLAIN.DLL"}));
    // Mask bits add kinds of entries to the plain files and do not select by kind: with 0 the
    // plain file still comes, and with AttrDirectory it comes beside the directories.
    EXPECT_EQ(Sorted(Enumerate(p, "C:\\T\\*.*", 0)), (std::vector<std::string>{"PLAIN.DLL"}));
    EXPECT_EQ(p.FileAttributes("C:\\T\\.HIDDENDIR"), AttrDirectory | AttrHidden);
    EXPECT_EQ(p.FileAttributes("C:\\T\\NORMALDIR"), AttrDirectory);
    EXPECT_EQ(p.FileAttributes("C:\\T\\.HIDDEN.DLL"), AttrHidden);
    EXPECT_EQ(p.FileAttributes("C:\\T\\PLAIN.DLL"), 0);
}

TEST_F(HostListingTest, DotEntriesOnlyBelowTheRoot) {
    TempDrives::MakeDir(C("T"));
    HostPlatform p(drives.Options());
    const auto root = Enumerate(p, "C:\\*.*", MaskDirectoriesAndHidden);
    EXPECT_EQ(std::count(root.begin(), root.end(), "."), 0);
    EXPECT_EQ(std::count(root.begin(), root.end(), ".."), 0);
    // Compared without sorting, so an empty directory must give "." before "..".
    EXPECT_EQ(Enumerate(p, "C:\\T\\*.*", MaskDirectoriesAndHidden),
              (std::vector<std::string>{".", ".."}));
}

TEST_F(HostListingTest, SymlinkToDirectoryIsNeverReportedAsDirectory) {
    TempDrives::MakeDir(C("T/real"));
    TempDrives::WriteFile(C("T/plain.dll"), "p");
    // The link's target is relative and is resolved from the directory that holds the link.
    fs::create_directory_symlink("real", C("T/link"));
    fs::create_symlink("plain.dll", C("T/filelink.dll"));
    fs::create_symlink("missing", C("T/dangling.dll"));
    HostPlatform p(drives.Options());
    const auto all = Sorted(Enumerate(p, "C:\\T\\*.*", MaskDirectoriesAndHidden));
    EXPECT_EQ(all, (std::vector<std::string>{".", "..", "FILELINK.DLL", "PLAIN.DLL", "REAL"}));
    // A link to a regular file is a file.
    EXPECT_EQ(Sorted(p.ListFiles("C:\\T\\*.DLL", MaskFiles)),
              (std::vector<std::string>{"FILELINK.DLL", "PLAIN.DLL"}));
    // One byte is the length of the file behind the link; the link itself is nine characters long.
    EXPECT_EQ(p.FileLength("C:\\T\\FILELINK.DLL"), 1);
    // Raising and answering without the directory bit are both accepted. Reporting a directory is
    // not, since a search that followed such links could run in circles.
    bool reportedAsDirectory = false;
    try {
        reportedAsDirectory = (p.FileAttributes("C:\\T\\LINK") & AttrDirectory) != 0;
    } catch (const PlatformError&) {
    }
    EXPECT_FALSE(reportedAsDirectory);
}

TEST_F(HostListingTest, FifoIsNeverListedOpenedOrCopied) {
    TempDrives::MakeDir(C("T"));
    // Opening a FIFO for reading normally waits until a writer appears, and nobody writes to this
    // one: a plain open would hang the test.
    ASSERT_EQ(mkfifo(C("T/pipe.dll").c_str(), 0644), 0);
    TempDrives::WriteFile(C("T/plain.dll"), "p");
    HostPlatform p(drives.Options());
    EXPECT_EQ(p.ListFiles("C:\\T\\*.*", MaskFiles), std::vector<std::string>{"PLAIN.DLL"});
    EXPECT_EQ(Sorted(Enumerate(p, "C:\\T\\*.*", MaskDirectoriesAndHidden)),
              (std::vector<std::string>{".", "..", "PLAIN.DLL"}));
    // None of these may block on the FIFO.
    EXPECT_THROW(p.FileLength("C:\\T\\PIPE.DLL"), PlatformError);
    EXPECT_THROW(p.OpenTextFile("C:\\T\\PIPE.DLL", TextMode::Read), PlatformError);
    EXPECT_THROW(p.OpenTextFile("C:\\T\\PIPE.DLL", TextMode::Append), PlatformError);
    EXPECT_THROW(p.CopyFile("C:\\T\\PIPE.DLL", "C:\\T\\COPY.DLL"), PlatformError);
    // A copy that replaced its target by renaming would quietly put a regular file in the FIFO's
    // place; the last check makes sure it is still a FIFO.
    EXPECT_THROW(p.CopyFile("C:\\T\\PLAIN.DLL", "C:\\T\\PIPE.DLL"), PlatformError);
    EXPECT_THROW(p.DeleteFile("C:\\T\\PIPE.DLL"), PlatformError);
    EXPECT_TRUE(fs::is_fifo(C("T/pipe.dll")));
}

TEST_F(HostListingTest, NamesADosPathCannotCarryAreNotListed) {
    // A backslash separates directories in a DOS path, so this name could not be passed back to
    // the platform. Such entries are left out without an error, and the rest of the directory is
    // still listed.
    TempDrives::WriteFile(C("T/back\\slash.dll"), "b");
    TempDrives::WriteFile(C("T/tab\tname.dll"), "t");
    TempDrives::WriteFile(C("T/line\nfeed.dll"), "n");
    TempDrives::WriteFile(C("T/fine.dll"), "f");
    HostPlatform p(drives.Options());
    EXPECT_EQ(p.ListFiles("C:\\T\\*.*", MaskFiles), std::vector<std::string>{"FINE.DLL"});
}

TEST_F(HostListingTest, MissingDirectoryGivesNoNamesAndNoError) {
    HostPlatform p(drives.Options());
    EXPECT_TRUE(p.ListFiles("C:\\MISSING\\*.DLL", MaskFiles).empty());
    EXPECT_TRUE(p.ListFiles("C:\\MISSING\\DEEPER\\*.DLL", MaskFiles).empty());
    EXPECT_EQ(p.FirstEntry("C:\\MISSING\\*.*", MaskDirectoriesAndHidden), "");
    // After a FirstEntry that found nothing, NextEntry keeps answering with an empty name. That
    // differs from calling it with no FirstEntry before, which raises.
    EXPECT_EQ(p.NextEntry(), "");
}

TEST_F(HostListingTest, UnreadableDirectoryGivesNoNamesAndNoError) {
    TempDrives::WriteFile(C("Locked/secret.dll"), "s");
    TempDrives::WriteFile(C("Open/free.dll"), "f");
    // Write and search permission without read: names inside can be reached by path, but the
    // directory cannot be listed.
    chmod(C("Locked").c_str(), 0300);
    testing::OpenToEveryone(drives.DriveC());
    // Set again, because opening the drive to everyone may have changed the mode.
    chmod(C("Locked").c_str(), 0300);
    {
        testing::UnprivilegedScope user;
        if (!user.ok()) GTEST_SKIP() << "root cannot give up its privileges here";
        HostPlatform p(drives.Options());
        // Comes first to show that this user can reach the drive at all; otherwise the empty
        // results below would prove nothing.
        EXPECT_EQ(p.ListFiles("C:\\OPEN\\*.*", MaskFiles), std::vector<std::string>{"FREE.DLL"});
        EXPECT_TRUE(p.ListFiles("C:\\LOCKED\\*.*", MaskFiles).empty());
        EXPECT_EQ(p.FirstEntry("C:\\LOCKED\\*.*", MaskDirectoriesAndHidden), "");
    }
    // Makes the directory readable again, so that an ordinary user can list and empty it.
    chmod(C("Locked").c_str(), 0755);
}

struct InvalidSpec {
    const char* spec;
};

class InvalidSpecTest : public ::testing::TestWithParam<InvalidSpec> {};

// A malformed specification is an error, while a well-formed one for a missing directory gives no
// names. Both ways of listing must draw that line in the same place.
TEST_P(InvalidSpecTest, FirstEntryRaises) {
    TempDrives drives;
    TempDrives::MakeDir(drives.DriveC() + "/T");
    HostPlatform p(drives.Options());
    EXPECT_THROW(p.FirstEntry(GetParam().spec, MaskFiles), PlatformError) << GetParam().spec;
    EXPECT_THROW(p.ListFiles(GetParam().spec, MaskFiles), PlatformError) << GetParam().spec;
}

// The cases include an empty string, a path with no pattern after its last backslash, a wildcard
// in a directory part, a tab in the pattern and a drive with nothing after it.
INSTANTIATE_TEST_SUITE_P(
    Specs, InvalidSpecTest,
    ::testing::Values(InvalidSpec{""}, InvalidSpec{"C:\\T\\"}, InvalidSpec{"C:\\T\\A:*.*"},
                      InvalidSpec{"C:\\T\\..\\T/*.*"}, InvalidSpec{"C:\\T\\*/*.DLL"},
                      InvalidSpec{"C:\\T\\*\t*"}, InvalidSpec{"Q:\\*.*"}, InvalidSpec{"C:"}),
    [](const ::testing::TestParamInfo<InvalidSpec>& row) {
        return corvane::testing::CaseIdentifier(row.param.spec);
    });

TEST_F(HostListingTest, NextEntryWithoutFirstEntryRaises) {
    // A fresh platform object, so no earlier enumeration can supply a position.
    HostPlatform p(drives.Options());
    EXPECT_THROW(p.NextEntry(), PlatformError);
}

TEST_F(HostListingTest, VirtualFileSystemsAreNotDirectories) {
    if (!fs::exists("/proc/self/maps")) GTEST_SKIP() << "no /proc on this machine";
    HostPlatform p(drives.Options());
    // Drive Z leads to the host's root directory here, so its listing depends on the machine; the
    // test counts just PROC and USR in it.
    const auto root = Enumerate(p, "Z:\\*.*", MaskDirectoriesAndHidden);
    EXPECT_EQ(std::count(root.begin(), root.end(), "PROC"), 0);
    // Naming the directory outright gives no more than listing its parent: it is treated like a
    // missing one, without an error.
    EXPECT_TRUE(p.ListFiles("Z:\\PROC\\*.*", MaskDirectoriesAndHidden).empty());
    EXPECT_EQ(p.FirstEntry("Z:\\PROC\\SELF\\*.*", MaskDirectoriesAndHidden), "");
    // A real directory of the same root is there.
    ASSERT_TRUE(fs::is_directory("/usr") && !fs::is_symlink("/usr"));
    // Shows that the root was in fact read, so that the count of 0 for PROC does not come from an
    // empty listing.
    EXPECT_EQ(std::count(root.begin(), root.end(), "USR"), 1);
}

// A visit lists a directory several ways; changes made between calls are always seen.
TEST_F(HostListingTest, ListingsFollowChangesBetweenCalls) {
    // The files differ in length, from 1 to 4 bytes, so FileLength also tells which of several
    // files of the same name was reached.
    TempDrives::WriteFile(C("T/Sub/one.dll"), "1");
    HostPlatform p(drives.Options());
    EXPECT_EQ(p.ListFiles("C:\\T\\SUB\\*.DLL", MaskFiles), std::vector<std::string>{"ONE.DLL"});
    TempDrives::WriteFile(C("T/Sub/two.dll"), "22");
    EXPECT_EQ(Sorted(p.ListFiles("C:\\T\\SUB\\*.DLL", MaskFiles)),
              (std::vector<std::string>{"ONE.DLL", "TWO.DLL"}));
    EXPECT_EQ(p.FileLength("C:\\T\\SUB\\TWO.DLL"), 2);

    // A case twin appearing makes the name ambiguous at once.
    TempDrives::WriteFile(C("T/Sub/TWO.DLL"), "333");
    // The host keeps two.dll and TWO.DLL apart, but one DOS path fits both. The platform raises
    // instead of picking one, and with one of them removed the path works again.
    EXPECT_THROW(p.FileLength("C:\\T\\SUB\\TWO.DLL"), PlatformError);
    fs::remove(C("T/Sub/two.dll"));
    EXPECT_EQ(p.FileLength("C:\\T\\SUB\\TWO.DLL"), 3);

    // The directory renamed away and another put in its place.
    fs::rename(C("T/Sub"), C("T/Old"));
    TempDrives::WriteFile(C("T/SUB/one.dll"), "4444");
    // The path is the same as before but the directory is another one: 4 bytes is the new file,
    // and the old one with 1 byte is found under OLD.
    EXPECT_EQ(p.FileLength("C:\\T\\SUB\\ONE.DLL"), 4);
    EXPECT_EQ(p.FileLength("C:\\T\\OLD\\ONE.DLL"), 1);
    EXPECT_EQ(p.ListFiles("C:\\T\\SUB\\*.*", MaskFiles), std::vector<std::string>{"ONE.DLL"});

    // A parent renamed: the path through it no longer leads anywhere.
    fs::rename(C("T"), C("U"));
    // T no longer exists, so anything remembered for the directories below it must not answer for
    // the old path.
    EXPECT_THROW(p.FileLength("C:\\T\\SUB\\ONE.DLL"), PlatformError);
    EXPECT_EQ(p.FileLength("C:\\U\\SUB\\ONE.DLL"), 4);

    // A file replaced by a directory of the same name.
    fs::remove(C("U/SUB/one.dll"));
    TempDrives::MakeDir(C("U/SUB/one.dll"));
    // The remembered kind of the entry must change with it, although its name and its place are
    // the same.
    EXPECT_EQ(p.FileAttributes("C:\\U\\SUB\\ONE.DLL"), AttrDirectory);
    EXPECT_TRUE(p.ListFiles("C:\\U\\SUB\\*.*", MaskFiles).empty());
}

TEST_F(HostListingTest, ListedAttributesAreTheAttributesWithoutReadOnly) {
    TempDrives::MakeDir(C("T/.hiddendir"));
    TempDrives::MakeDir(C("T/Dir"));
    TempDrives::WriteFile(C("T/ro.dll"), "r");
    // Makes RO.DLL the entry for which the two attribute calls differ.
    chmod(C("T/ro.dll").c_str(), 0444);
    testing::OpenToEveryone(drives.DriveC());
    testing::UnprivilegedScope user;
    if (!user.ok()) GTEST_SKIP() << "root cannot give up its privileges here";
    HostPlatform p(drives.Options());
    for (const char* name : {".HIDDENDIR", "DIR", "RO.DLL"}) {
        const std::string path = std::string("C:\\T\\") + name;
        // The listed attributes leave out the read-only bit, so a caller that needs it has to ask
        // FileAttributes.
        EXPECT_EQ(p.ListedAttributes(path), p.FileAttributes(path) & ~AttrReadOnly) << name;
    }
    EXPECT_EQ(p.FileAttributes("C:\\T\\RO.DLL"), AttrReadOnly);
    EXPECT_EQ(p.ListedAttributes("C:\\T\\.HIDDENDIR"), AttrDirectory | AttrHidden);
    EXPECT_THROW(p.ListedAttributes("C:\\T\\MISSING"), PlatformError);
}

// The read-only attribute reflects whether the current user may write the file, so root has to be
// given up before it can be observed.
TEST_F(HostListingTest, ReadOnlyAttributeFollowsWritePermission) {
    TempDrives::WriteFile(C("T/ro.dll"), "r");
    TempDrives::WriteFile(C("T/rw.dll"), "w");
    chmod(C("T/ro.dll").c_str(), 0444);
    testing::OpenToEveryone(drives.DriveC());
    // Only a file's owner or root may change its mode, and the last step does so inside the
    // unprivileged scope. The files are therefore handed over while the test still has its rights.
    chown(C("T/rw.dll").c_str(), 65534, 65534);
    chown(C("T/ro.dll").c_str(), 65534, 65534);
    if (geteuid() != 0) {
        // Without root the files keep their owner: the test's user.
        chmod(C("T/rw.dll").c_str(), 0644);
    }
    testing::UnprivilegedScope user;
    if (!user.ok()) GTEST_SKIP() << "root cannot give up its privileges here";
    HostPlatform p(drives.Options());
    EXPECT_EQ(p.FileAttributes("C:\\T\\RO.DLL"), AttrReadOnly);
    EXPECT_EQ(p.FileAttributes("C:\\T\\RW.DLL"), 0);
    // The platform has already answered for this file; the new mode must be seen on the next call.
    chmod(C("T/ro.dll").c_str(), 0644);
    EXPECT_EQ(p.FileAttributes("C:\\T\\RO.DLL"), 0);
}

// Directories whose change time is old enough to be trusted, so that a listing is reused (and
// checked) rather than read again on every call.
class AgedListingTest : public HostListingTest {
protected:
    // To be called after the files are made and before the platform reads them. Any later change
    // makes the directory's time recent again.
    void Age() { std::this_thread::sleep_for(std::chrono::milliseconds(120)); }
};

TEST_F(AgedListingTest, AChangeBetweenTheCallsOfOneVisitIsSeen) {
    TempDrives::WriteFile(C("V/one.dll"), "1");
    TempDrives::MakeDir(C("V/Sub"));
    Age();
    HostPlatform p(drives.Options());
    EXPECT_EQ(p.ListFiles("C:\\V\\*.DLL", MaskFiles), std::vector<std::string>{"ONE.DLL"});
    // No wait follows this change: the listing just taken is old enough to be reused, and the next
    // call must still notice that it is out of date.
    TempDrives::WriteFile(C("V/two.dll"), "2");
    EXPECT_EQ(Sorted(Enumerate(p, "C:\\V\\*.*", MaskDirectoriesAndHidden)),
              (std::vector<std::string>{".", "..", "ONE.DLL", "SUB", "TWO.DLL"}));
    EXPECT_EQ(Sorted(p.ListFiles("C:\\V\\*.DLL", MaskFiles)),
              (std::vector<std::string>{"ONE.DLL", "TWO.DLL"}));
    fs::remove(C("V/one.dll"));
    EXPECT_EQ(p.ListFiles("C:\\V\\*.DLL", MaskFiles), std::vector<std::string>{"TWO.DLL"});
}

TEST_F(AgedListingTest, EntriesOfTheEnumerationInProgressAnswerFromItsListing) {
    TempDrives::WriteFile(C("V/one.dll"), "1");
    TempDrives::WriteFile(C("V/.hidden"), "h");
    TempDrives::MakeDir(C("V/Sub"));
    // Not expected in the enumeration, and asking for its attributes must raise even though the
    // link exists on the host.
    fs::create_directory_symlink("Sub", C("V/LinkSub"));
    Age();
    HostPlatform p(drives.Options());
    std::map<std::string, int> attrs;
    for (std::string e = p.FirstEntry("C:\\V\\*.*", MaskDirectoriesAndHidden); !e.empty();
         e = p.NextEntry()) {
        // Asking for attributes in the middle of the loop must not disturb the enumeration, as
        // NextEntry goes on from where it was. The dot entries are skipped because they are not
        // entries of the directory's own.
        if (e != "." && e != "..") attrs[e] = p.ListedAttributes("C:\\V\\" + e);
    }
    EXPECT_EQ(attrs, (std::map<std::string, int>{
                         {"ONE.DLL", 0}, {".HIDDEN", AttrHidden}, {"SUB", AttrDirectory}}));
    EXPECT_THROW(p.ListedAttributes("C:\\V\\LINKSUB"), PlatformError);
    EXPECT_THROW(p.ListedAttributes("C:\\V\\MISSING"), PlatformError);
    // Once the visit is over (any other operation), a removed entry is seen as gone.
    fs::remove(C("V/one.dll"));
    EXPECT_THROW(p.FileLength("C:\\V\\ONE.DLL"), PlatformError);
    EXPECT_THROW(p.ListedAttributes("C:\\V\\ONE.DLL"), PlatformError);
}

TEST_F(AgedListingTest, AParentRenamedBetweenVisitsIsSeen) {
    TempDrives::WriteFile(C("V/A/one.dll"), "1");
    TempDrives::WriteFile(C("V/B/two.dll"), "2");
    Age();
    HostPlatform p(drives.Options());
    // The second round repeats the calls once both listings have been read, so they can be
    // answered from what is kept.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(p.ListFiles("C:\\V\\A\\*.*", MaskFiles), std::vector<std::string>{"ONE.DLL"});
        EXPECT_EQ(p.ListFiles("C:\\V\\B\\*.*", MaskFiles), std::vector<std::string>{"TWO.DLL"});
    }
    fs::rename(C("V/A"), C("V/Old"));
    // B takes over the name A. A listing kept by path alone would still answer ONE.DLL for V\A,
    // although that file now lies under V\Old.
    fs::rename(C("V/B"), C("V/A"));
    EXPECT_EQ(p.ListFiles("C:\\V\\A\\*.*", MaskFiles), std::vector<std::string>{"TWO.DLL"});
    EXPECT_TRUE(p.ListFiles("C:\\V\\B\\*.*", MaskFiles).empty());
    EXPECT_EQ(p.FileLength("C:\\V\\OLD\\ONE.DLL"), 1);
}

// The watch mask inotify shows for the directory at hostDir, from this process's descriptors'
// information; -1 when none of its watches is of that directory.
long WatchMaskOf(const std::string& hostDir) {
    struct stat st {};
    if (stat(hostDir.c_str(), &st) != 0) return -1;
    char ino[32];
    // The kernel prints the inode in hexadecimal without a prefix, so inode 418 is looked for as
    // "ino:1a2 ". The space at the end keeps it from matching a longer number such as 1a2f.
    std::snprintf(ino, sizeof ino, "ino:%lx ", static_cast<unsigned long>(st.st_ino));
    for (const std::string& line : testing::InotifyWatchLines()) {
        // The first "mask:" in the line is the watch's own; the kernel prints ignored_mask after
        // it, which contains the same text.
        const auto at = line.find("mask:");
        if (line.find(ino) != std::string::npos && at != std::string::npos) {
            // Skips the five characters of "mask:" and reads the number after them as hexadecimal.
            return std::stol(line.substr(at + 5), nullptr, 16);
        }
    }
    return -1;
}

// A walk, as a search makes one, of every directory below dir.
void Walk(HostPlatform& p, const std::string& dir) {
    // Tells the platform where the walk starts and which pattern it will ask for; the function
    // passed along accepts whatever it is given.
    p.BeginTreeWalk(dir, {{"*.DLL"}, [](std::string_view) { return true; }});
    // Directories still to be visited, taken from the end, so the walk goes down into the latest
    // one found first.
    std::vector<std::string> pending{dir};
    while (!pending.empty()) {
        // A copy, since pop_back destroys the element and the loop below adds to the same vector.
        const std::string at = pending.back();
        pending.pop_back();
        // The names are not used; the call is made for what the platform reads and watches while
        // answering it.
        p.ListFiles(at + "\\*.DLL", MaskFiles);
        for (const std::string& e : Enumerate(p, at + "\\*.*", MaskDirectoriesAndHidden)) {
            // Following "." or ".." would keep the walk from ending. Links to directories are not
            // listed, so they cannot lead it in a circle either.
            if (e != "." && e != ".." && (p.ListedAttributes(at + "\\" + e) & AttrDirectory) != 0) {
                pending.push_back(at + "\\" + e);
            }
        }
    }
    p.EndTreeWalk();
}

// The directories above a walk's start are watched for what tells where the way leads, the
// changes of names: a busy directory there (a home directory, /tmp) neither costs a mark on
// each of its many names nor reports every write to its files. The directories walked are
// watched for everything.
TEST_F(AgedListingTest, TheWayDownToAWalkIsWatchedForChangesOfNamesOnly) {
    TempDrives::WriteFile(C("Way/busy.log"), "b");
    TempDrives::WriteFile(C("Way/Start/Sub/one.dll"), "1");
    Age();
    HostPlatform p(drives.Options());
    Walk(p, "C:\\WAY\\START");
    // Changes to the entries themselves, their attributes and their content, as opposed to the
    // names created, deleted or moved below.
    constexpr long Entries = IN_ATTRIB | IN_MODIFY;
    constexpr long Names = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
    const long way = WatchMaskOf(C("Way"));
    // Must stop the test here: -1 has every bit set, so the check for the name bits would pass
    // without any watch.
    ASSERT_GE(way, 0) << "the way is not watched";
    EXPECT_EQ(way & Names, Names);
    EXPECT_EQ(way & Entries, 0);
    EXPECT_EQ(WatchMaskOf(C("Way/Start/Sub")) & Entries, Entries);
    // Its names' changes are still seen: the walk's start renamed, another in its place.
    fs::rename(C("Way/Start"), C("Way/Old"));
    // Builds the same path again with another file in it, so that an answer kept from the walk
    // would show up as ONE.DLL.
    TempDrives::WriteFile(C("Way/Start/Sub/two.dll"), "2");
    EXPECT_EQ(p.ListFiles("C:\\WAY\\START\\SUB\\*.DLL", MaskFiles),
              std::vector<std::string>{"TWO.DLL"});
    EXPECT_EQ(p.ListFiles("C:\\WAY\\OLD\\SUB\\*.DLL", MaskFiles),
              std::vector<std::string>{"ONE.DLL"});
}

// A directory on the way watched for names only reports no change of its permissions: it is
// asked itself before a path through it is taken again, so that a way shut since is seen shut.
TEST_F(AgedListingTest, AWayShutAfterAWalkIsSeenShut) {
    TempDrives::WriteFile(C("Way/Start/Sub/one.dll"), "1");
    testing::OpenToEveryone(drives.DriveC());
    Age();
    // Held by pointer so that the same object, with what it kept from the walk, lives on from the
    // first unprivileged block into the second.
    std::unique_ptr<HostPlatform> p;
    {
        testing::UnprivilegedScope user;
        if (!user.ok()) GTEST_SKIP() << "root cannot give up its privileges here";
        p = std::make_unique<HostPlatform>(drives.Options());
        Walk(*p, "C:\\WAY\\START");
        // Shows that the way is open to this user before it is shut, so the empty results later
        // come from the change of mode.
        ASSERT_EQ(p->ListFiles("C:\\WAY\\START\\SUB\\*.DLL", MaskFiles),
                  std::vector<std::string>{"ONE.DLL"});
    }
    // Done between the two blocks, while the test has its own rights again. The directories below
    // keep their modes; just the way to them is closed.
    chmod(C("Way").c_str(), 0700);  // the owner's (root's) alone
    {
        testing::UnprivilegedScope user;
        // A way that can no longer be passed counts like a missing directory: no names and no
        // error, even though the listing was read a moment ago.
        EXPECT_TRUE(p->ListFiles("C:\\WAY\\START\\SUB\\*.DLL", MaskFiles).empty());
        EXPECT_TRUE(Enumerate(*p, "C:\\WAY\\START\\*.*", MaskDirectoriesAndHidden).empty());
    }
    // Opens the way again after the checks, so that the directory does not stay shut to other
    // users.
    chmod(C("Way").c_str(), 0755);
}

}  // namespace
}  // namespace corvane
