/*
 * Runs directory searches over a temporary host directory mounted as drive D: and checks which
 * files reach the table, in what order the platform is asked, and how errors, stops and changes on
 * disk are borne. SearchDirTree walks the tree and fills the table; ProcessFoundFiles must come
 * after it, since it sorts those rows, may drop the unique names and then gets the details. The
 * fixture owns the drive, the prompt, the table and the failed flag, and lends them to the context
 * of a search, so results pile up until a test clears them. Hooks on the watched platform change
 * the disk, the options or the stop flag at fixed points of the walk, which keeps the timing
 * independent of the machine.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/AppTitle.h"
#include "platform/HostPlatform.h"
#include "platform/testing/ScriptedPrompt.h"
#include "search/SearchDrivers.h"
#include "tests/support/TempDrive.h"

namespace corvane {
namespace {

using testing::ScriptedPrompt;
using testing::TempDrives;

// The whole text expected in the prompt when a listing raises during the walk.
constexpr char TreeFailedText[] = "Error reading subdirectories";
constexpr char DetailsFailedText[] = "Error getting file info";

// A string shorter than the prefix compares unequal and does not throw, because position 0 is
// valid even in an empty string. An empty prefix matches everything, so ListFiles tests failAt for
// emptiness before it calls this.
bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// The host platform, watched: what the drivers ask of it, and a directory at which it fails.
class WatchedPlatform : public HostPlatform {
public:
    using HostPlatform::HostPlatform;

    std::vector<std::string> listed;  // specs given to ListFiles, in order
    // Specs given to FirstEntry through the override. A test that calls HostPlatform::FirstEntry
    // by its qualified name leaves no trace here.
    std::vector<std::string> enumerated;
    // Counted up before onEvents is called, so a hook that reads it sees the number of the run it
    // is in, starting at 1.
    int eventRuns = 0;
    std::string failAt;  // a spec prefix whose listing raises
    std::function<void()> onEvents;
    std::function<void(const std::string&)> beforeAttributes;  // between enumeration and attributes

    std::vector<std::string> ListFiles(const std::string& spec, int mask) override {
        EXPECT_EQ(mask, 7);
        // Recorded before the possible throw, so a failing listing is still the last element of
        // the list.
        listed.push_back(spec);
        if (!failAt.empty() && StartsWith(spec, failAt)) throw PlatformError("disk error");
        return HostPlatform::ListFiles(spec, mask);
    }
    std::string FirstEntry(const std::string& spec, int mask) override {
        enumerated.push_back(spec);
        return HostPlatform::FirstEntry(spec, mask);
    }
    std::vector<int> ListedAttributesOf(const std::string& dir,
                                        const std::vector<std::string>& names) override {
        // The hook runs ahead of the real read: what it deletes has already been enumerated by
        // name but has no attributes left to read.
        if (beforeAttributes) beforeAttributes(dir);
        return HostPlatform::ListedAttributesOf(dir, names);
    }
    void LetEventsRun() override {
        ++eventRuns;
        if (onEvents) onEvents();
    }
};

// The test framework builds a new fixture object for each test, so drive, table and counters start
// fresh there. Inside one test they are shared by all its searches.
class SearchDrivers : public ::testing::Test {
protected:
    TempDrives drives;
    // The host path behind D:, used to create and delete files directly. Members are initialised
    // in declaration order, so drives must stand above this and this above platform, whose options
    // are taken once the drive has been added.
    std::string d = drives.AddDrive('D');
    WatchedPlatform platform{drives.Options()};
    ScriptedPrompt prompt;
    FileTable table;
    bool failed = false;
    std::vector<std::string> steps;
    // The fixed seed gives the same sequence of numbers on each run of a test.
    std::mt19937_64 gen{42};

    // The context works on the fixture's own table and failed flag, which is how tests see the
    // outcome after the call. For the random source, the shift leaves 53 bits and the factor is 2
    // to the power -53, so the largest result is just below 1.0 and a value of 1.0 cannot occur.
    SearchContext Context(SearchOptions options) {
        return SearchContext{platform,
                             prompt,
                             table,
                             failed,
                             std::move(options),
                             [this](const std::string& s) { steps.push_back(s); },
                             [this] { return static_cast<double>(gen() >> 11) * 0x1.0p-53; },
                             {}};
    }
    static SearchOptions Dlls(bool recurse) {
        SearchOptions o;
        o.dll = true;
        o.recurse = recurse;
        return o;
    }
    // Selects the typed template by setting other; dll keeps its default, which Dlls has to switch
    // on explicitly.
    static SearchOptions Template(const std::string& text, bool recurse) {
        SearchOptions o;
        o.other = true;
        o.templateText = text;
        o.recurse = recurse;
        return o;
    }
    // The path is relative to the drive, with forward slashes and the case the host is to store.
    // The default contents are one byte, which the later checks for a size of 1 rely on.
    void File(const std::string& rel, const std::string& contents = "x") {
        TempDrives::WriteFile(d + "/" + rel, contents);
    }
    // Every entry appended, as full paths, in the order found.
    std::vector<std::string> Found() const {
        std::vector<std::string> out;
        // Rows count from 1 up to and including FileCount; index 0 is not a row. This reads
        // FoundFiles directly, while AtDisplay follows the order the list is shown in.
        for (int n = 1; n <= table.FileCount; ++n) {
            const FoundFile& f = table.FoundFiles[static_cast<std::size_t>(n)];
            out.push_back(f.Path + "\\" + f.Name);
        }
        return out;
    }
    // The host's enumeration order is not fixed, so most expectations ignore order. A multiset
    // still keeps repeats, so a file listed twice makes the comparison fail where a set would hide
    // it.
    std::multiset<std::string> FoundSet() const {
        auto v = Found();
        return {v.begin(), v.end()};
    }
    // Does not clear the table, so a second search in the same test adds to the rows of the first.
    // The listing buffer has to be empty again on return, also after a failed or refused search.
    void Search(const SearchOptions& o, const std::string& dir = "D:") {
        SearchContext ctx = Context(o);
        SearchDirTree(ctx, dir);
        EXPECT_TRUE(ctx.listingBuffer.empty());
    }
};

// Subdirectories are looked for by enumeration alone, so without recursion no enumeration may take
// place. The drive's root is written "D:" with no trailing backslash, and the path stored in the
// row has the same form.
TEST_F(SearchDrivers, WithoutRecursionOnlyTheChosenDirectory) {
    File("TOP.DLL");
    File("SUB/DEEP.DLL");
    File("README.TXT");
    Search(Dlls(false));
    EXPECT_EQ(Found(), std::vector<std::string>{"D:\\TOP.DLL"});
    EXPECT_EQ(table.FoundFiles[1].Path, "D:");
    EXPECT_EQ(platform.listed, std::vector<std::string>{"D:\\*.DLL"});
    EXPECT_TRUE(platform.enumerated.empty());
    EXPECT_EQ(platform.eventRuns, 1);
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_FALSE(failed);
}

// Names come back in upper case whatever the host stores: a/b/c/lower.dll is found as
// D:\A\B\C\LOWER.DLL, and *.DLL matches it in spite of the case.
TEST_F(SearchDrivers, RootOfADriveWithRecursionSearchesTheWholeDrive) {
    File("TOP.DLL");
    File("a/b/c/lower.dll");
    File("Other/Mixed.Dll");
    File("Q/NOT.TXT");
    Search(Dlls(true));
    EXPECT_EQ(FoundSet(), (std::multiset<std::string>{"D:\\TOP.DLL", "D:\\A\\B\\C\\LOWER.DLL",
                                                      "D:\\OTHER\\MIXED.DLL"}));
    EXPECT_FALSE(failed);
    EXPECT_TRUE(prompt.messages.empty());
}

// The five paths make eleven directories with the root: D:, A, A1, A11, A2, B, C, C1, C2, C21 and
// C211. None holds a file, so the order of the listings is all that is compared.
TEST_F(SearchDrivers, DepthFirstEachLevelListedBeforeDescending) {
    for (const char* dir : {"A/A1/A11", "A/A2", "B", "C/C1", "C/C2/C21/C211"}) {
        TempDrives::MakeDir(d + "/" + dir);
    }
    Search(Dlls(true));
    // The expected visit, from the platform's own enumeration order.
    std::vector<std::string> expected;
    // Collects all the names of a level before going down. NextEntry takes no argument that could
    // tell two enumerations apart, so descending inside the loop would disturb the one in
    // progress.
    std::function<void(const std::string&)> visit = [&](const std::string& dir) {
        expected.push_back(dir + "\\*.DLL");
        std::vector<std::string> subs;
        // The qualified call goes past the recording override; otherwise the test's own
        // enumerations would be added to the eleven expected below.
        for (auto e = platform.HostPlatform::FirstEntry(dir + "\\*.*", 18); !e.empty();
             e = platform.NextEntry()) {
            // Without skipping "." and ".." the recursion would not end. The directory bit is
            // tested for each name, so a plain file would not be visited as a directory.
            if (e != "." && e != ".." && (platform.FileAttributes(dir + "\\" + e) & AttrDirectory))
                subs.push_back(e);
        }
        for (const auto& s : subs) visit(dir + "\\" + s);
    };
    visit("D:");
    EXPECT_EQ(platform.listed, expected);
    EXPECT_EQ(platform.listed.size(), 11u);
    EXPECT_EQ(platform.eventRuns, 11);
    // Each directory's subdirectories are enumerated once, right after its own listings.
    EXPECT_EQ(platform.enumerated.size(), 11u);
}

// X.DLL matches the pattern by its name but is a directory, so it must give no row of its own
// while the file inside it does.
TEST_F(SearchDrivers, DirectoryNamedLikeADllIsDescendedNotListed) {
    File("X.DLL/INNER.DLL");
    File("X.DLL/NOTE.TXT");
    Search(Dlls(true));
    EXPECT_EQ(Found(), std::vector<std::string>{"D:\\X.DLL\\INNER.DLL"});
    // The table still holds the row of the first search. The root contains nothing but the
    // directory X.DLL, so listing it with *.* must leave the count at 1.
    Search(Template("*.*", false), "D:");
    EXPECT_EQ(table.FileCount, 1) << "a directory is never listed as a file";
}

TEST_F(SearchDrivers, HiddenAndReadOnlyFilesFoundHiddenDirectoryDescended) {
    File(".hidden.dll");
    File("ro.dll");
    ASSERT_EQ(chmod((d + "/ro.dll").c_str(), 0444), 0);
    File(".cache/IN_HIDDEN.DLL");
    Search(Dlls(true));
    EXPECT_EQ(FoundSet(), (std::multiset<std::string>{"D:\\.HIDDEN.DLL", "D:\\RO.DLL",
                                                      "D:\\.CACHE\\IN_HIDDEN.DLL"}));
    EXPECT_NE(platform.FileAttributes("D:\\.HIDDEN.DLL") & AttrHidden, 0);
    EXPECT_NE(platform.FileAttributes("D:\\.CACHE") & AttrHidden, 0);
    // Mode 0444 does not keep root from writing, so the read-only bit is expected just for other
    // users.
    if (geteuid() != 0) {
        EXPECT_NE(platform.FileAttributes("D:\\RO.DLL") & AttrReadOnly, 0);
    }
}

// The pattern also takes names without a dot (README), with nothing after it (ENDS.) and with
// several (x.tar.gz). EMPTYDIR gives no row, as directories are not files.
TEST_F(SearchDrivers, StarDotStarListsEveryFile) {
    File("A.DLL");
    File("README");
    File("ENDS.");
    File(".profile");
    File("x.tar.gz");
    File("ro.txt");
    ASSERT_EQ(chmod((d + "/ro.txt").c_str(), 0444), 0);
    TempDrives::MakeDir(d + "/EMPTYDIR");
    File("SUB/ONE.BIN");
    Search(Template("*.*", true));
    EXPECT_EQ(FoundSet(),
              (std::multiset<std::string>{"D:\\A.DLL", "D:\\README", "D:\\ENDS.", "D:\\.PROFILE",
                                          "D:\\X.TAR.GZ", "D:\\RO.TXT", "D:\\SUB\\ONE.BIN"}));
}

// The name before the dot has to be A and one more character here: AB.TXT and ab.log match,
// ABC.TXT is one character too long and B.TXT starts with the wrong letter.
TEST_F(SearchDrivers, TemplateMatchesLikeDos) {
    File("AB.TXT");
    File("ABC.TXT");
    File("ab.log");
    File("B.TXT");
    Search(Template("A?.*", false));
    EXPECT_EQ(FoundSet(), (std::multiset<std::string>{"D:\\AB.TXT", "D:\\AB.LOG"}));
}

// The refused templates contain a separator, a drive colon or a tab. The search then returns
// quietly: no listing, no enumeration, no message and no failure, so a caller that wants to tell
// the user has to ask TemplateIsValid itself.
TEST_F(SearchDrivers, TemplateWithAPathPartIsRefusedBeforeAnyListing) {
    File("SUB/A.DLL");
    File("A.DLL");
    for (const char* bad :
         {"SUB\\*.DLL", "SUB/*.DLL", "..\\*.*", "C:*.DLL", "D:\\*.*", "A\t*.DLL"}) {
        EXPECT_FALSE(TemplateIsValid(platform, bad)) << bad;
        EXPECT_FALSE(TemplateIsBareFileName(bad)) << bad;
        Search(Template(bad, true));
        EXPECT_EQ(table.FileCount, 0) << bad;
    }
    EXPECT_TRUE(platform.listed.empty());
    EXPECT_TRUE(platform.enumerated.empty());
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_FALSE(failed);
}

// Validity is a matter of the text alone. NOTHING_MATCHES.XYZ passes although the drive has no
// such file, and nothing is listed to find that out.
TEST_F(SearchDrivers, BareTemplatesAreValid) {
    for (const char* good : {"*.*", "*.TXT", "A?.DLL", "NOTHING_MATCHES.XYZ", "[x].dll"}) {
        EXPECT_TRUE(TemplateIsValid(platform, good)) << good;
    }
    EXPECT_TRUE(platform.listed.empty());
}

TEST_F(SearchDrivers, ErrorUnwindsTheWholeTreeSearch) {
    for (const char* dir : {"A/A1", "A/A2", "B", "C"}) File(std::string(dir) + "/F.DLL");
    // Fail at the second directory visited after A (whichever the enumeration gives first).
    platform.failAt = "D:\\A\\";
    // The prefix fits the spec D:\A\*.DLL, so the listing of A itself raises and neither A1 nor A2
    // is reached. The exception does not leave SearchDirTree: it becomes the failed flag and a
    // single message. B and C may or may not have been listed by then, depending on the
    // enumeration.
    Search(Dlls(true));
    EXPECT_TRUE(failed);
    ASSERT_EQ(prompt.Texts(), std::vector<std::string>{TreeFailedText});
    EXPECT_EQ(prompt.messages[0].caption, AppTitle);
    EXPECT_EQ(prompt.messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(prompt.messages[0].icon, MessageIcon::None);
    // Nothing is listed after the failing listing.
    ASSERT_FALSE(platform.listed.empty());
    EXPECT_TRUE(StartsWith(platform.listed.back(), "D:\\A\\"));
    EXPECT_EQ(std::count_if(platform.listed.begin(), platform.listed.end(),
                            [](const std::string& s) { return StartsWith(s, "D:\\A\\"); }),
              1);

    // The next search runs normally.
    platform.failAt.clear();
    platform.listed.clear();
    prompt.messages.clear();
    failed = false;
    // Rows from directories reached before the failure could still be in the table and would then
    // appear twice in the multiset below.
    table.ClearFileTable();
    Search(Dlls(true));
    EXPECT_FALSE(failed);
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(FoundSet(), (std::multiset<std::string>{"D:\\A\\A1\\F.DLL", "D:\\A\\A2\\F.DLL",
                                                      "D:\\B\\F.DLL", "D:\\C\\F.DLL"}));
}

// Pending events run once per directory, and again inside a large directory once they have
// waited 50 ms: a clock that moves on 20 ms each time it is read shows the bound; one that
// stands still shows only the once-per-directory point.
TEST_F(SearchDrivers, EventsRunAlsoInsideALargeDirectory) {
    constexpr int Files = 3000;
    // All the files go into one directory, because the extra runs depend on how many names a
    // single directory has, not on the total.
    for (int n = 0; n < Files; ++n) File("BIG/F" + std::to_string(n) + ".DLL");
    File("BIG/SUB/LAST.DLL");
    struct Case {
        const char* name;
        std::chrono::milliseconds step;
        bool more;  // more runs than the two directories' own
    };
    for (const Case& c : {Case{"clock standing", std::chrono::milliseconds(0), false},
                          Case{"clock moving", std::chrono::milliseconds(20), true}}) {
        table.ClearFileTable();
        platform.eventRuns = 0;
        std::chrono::steady_clock::time_point now{};
        SearchContext ctx = Context(Dlls(true));
        // Time passes only when the search reads the clock, so the result depends on the number of
        // reads and not on how fast the machine is. At 20 ms a read, the 50 ms are exceeded at the
        // third read, at 60 ms.
        ctx.Now = [&now, &c] { return now += c.step; };
        SearchDirTree(ctx, "D:\\BIG");
        EXPECT_FALSE(failed) << c.name;
        EXPECT_EQ(table.FoundFileCount(), Files + 1) << c.name;
        if (c.more) {
            // 3000 names looked at every 256 (eleven looks), the clock 20 ms on at each: an
            // extra run every third look.
            EXPECT_GE(platform.eventRuns, 2 + 3) << c.name;
        } else {
            // The exact number can be asked here, one run for BIG and one for SUB, since waiting
            // time does not build up while the clock stands still.
            EXPECT_EQ(platform.eventRuns, 2) << c.name;
        }
    }
}

// The largest signed 16-bit number is 32,767, so a counter of that width would overflow at the
// last 33 files.
TEST_F(SearchDrivers, MoreFilesThan16BitsCountAreAllFound) {
    // 32,800 files under *.*: more than a 16-bit count holds, nothing fails, every one is found.
    constexpr int Files = 32'800;
    for (int dir = 0; dir < 8; ++dir) {
        const std::string host = d + "/D" + std::to_string(dir);
        std::filesystem::create_directories(host);
        // Starting at the directory's number and stepping by 8 gives each directory 4,100 files
        // with distinct names. The last one, F32799, lands in D7 because 32,799 leaves a remainder
        // of 7.
        for (int n = dir; n < Files; n += 8) {
            const std::string path = host + "/F" + std::to_string(n) + ".DAT";
            FILE* f = std::fopen(path.c_str(), "w");
            ASSERT_NE(f, nullptr) << path;
            std::fclose(f);
        }
    }
    Search(Template("*.*", true));
    EXPECT_FALSE(failed);
    EXPECT_TRUE(prompt.messages.empty());
    ASSERT_EQ(table.FoundFileCount(), Files);
    const std::multiset<std::string> found = FoundSet();
    EXPECT_EQ(found.count("D:\\D0\\F0.DAT"), 1u);
    EXPECT_EQ(found.count("D:\\D7\\F32799.DAT"), 1u);
    // As many distinct paths as rows means no file was listed twice; the count alone would not
    // show a repeat that made up for a loss.
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()).size(),
              static_cast<std::size_t>(Files));
}

TEST_F(SearchDrivers, DirectoriesVanishingDuringTheSearchGiveNoNames) {
    File("A/F.DLL");
    File("B/F.DLL");
    File("C/F.DLL");
    // The root's subdirectories are collected; as the first of them is visited, all vanish.
    int runs = 0;
    platform.onEvents = [&] {
        // Run 1 belongs to the root and run 2 to the first subdirectory, before that directory is
        // listed. The names A, B and C have been collected by then, so all three are still
        // visited.
        if (++runs == 2) {
            for (const char* dir : {"A", "B", "C"}) std::filesystem::remove_all(d + "/" + dir);
        }
    };
    Search(Dlls(true));
    EXPECT_EQ(table.FileCount, 0);
    // The root and the three vanished directories: listing a directory that is gone yields no
    // names and does not raise.
    EXPECT_EQ(platform.listed.size(), 4u);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(prompt.messages.empty());
}

// The check boxes as the user leaves them while the search runs: they are read again after
// every time pending events run, so a change takes effect at the next directory.
TEST_F(SearchDrivers, CheckBoxesChangedDuringTheSearchTakeEffectAtTheNextDirectory) {
    File("TOP.DLL");
    File("A/A.DLL");
    File("A/DEEP/D.DLL");
    File("B/B.DLL");
    File("B/B.TXT");
    struct Case {
        const char* name;
        std::function<void(SearchOptions&)> change;  // what the user does at the second visit
        std::multiset<std::string> found;
    };
    // The change comes in the second run of the events, before the second directory is listed. The
    // expected sets therefore hold whether the enumeration gives A or B first.
    const Case cases[] = {
        {"search dirs unchecked: the listed directories still, none below them",
         [](SearchOptions& o) { o.recurse = false; },
         {"D:\\TOP.DLL", "D:\\A\\A.DLL", "D:\\B\\B.DLL"}},
        {"template checked instead of the DLLs: the template of the start",
         [](SearchOptions& o) {
             o.dll = false;
             o.other = true;
             o.templateText = "*.DLL";  // typed meanwhile; the search keeps its own
         },
         {"D:\\TOP.DLL", "D:\\B\\B.TXT"}},
        {"nothing changed",
         [](SearchOptions&) {},
         {"D:\\TOP.DLL", "D:\\A\\A.DLL", "D:\\A\\DEEP\\D.DLL", "D:\\B\\B.DLL"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table.ClearFileTable();
        SearchOptions live = Dlls(true);
        // The template in force at the start, since the context is built from these options below.
        // It stays unused while the DLL box is checked and comes into play in the second case,
        // where it finds B.TXT.
        live.templateText = "*.TXT";
        int runs = 0;
        platform.onEvents = [&] {
            if (++runs == 2) c.change(live);
        };
        SearchContext ctx = Context(live);
        // Overwrites the whole set of options, template text included, so the search has to keep
        // its starting template apart from what is read here.
        ctx.ReadOptions = [&](SearchOptions& o) { o = live; };
        SearchDirTree(ctx, "D:");
        EXPECT_EQ(FoundSet(), c.found);
        EXPECT_FALSE(failed);
    }
    // The hook refers to variables of the loop body that no longer exist, while the platform lives
    // on in the fixture.
    platform.onEvents = nullptr;
}

TEST_F(SearchDrivers, DuplicatesOnlyCheckedWhileSearchingIsAppliedToTheList) {
    File("1/A.DLL");
    File("2/A.DLL");
    File("1/B.DLL");
    SearchOptions live = Dlls(true);
    SearchContext ctx = Context(live);
    ctx.ReadOptions = [&](SearchOptions& o) { o = live; };
    SearchDirTree(ctx, "D:");
    // The context took its copy of the options while this was still off. The filter step can run
    // only because ProcessFoundFiles reads the options again through ReadOptions.
    live.dups = true;
    ProcessFoundFiles(ctx);
    EXPECT_EQ(steps, (std::vector<std::string>{"Sorting list", "Removing unique files",
                                               "Getting complete info"}));
    ASSERT_EQ(table.FileCount, 2);
    EXPECT_EQ(table.AtDisplay(1).Name, "A.DLL");
    EXPECT_EQ(table.AtDisplay(2).Name, "A.DLL");
}

// Files count as duplicates by name alone: the copies of A.DLL differ in contents and length.
// B.DLL and D.DLL occur once and drop out, which takes seven rows to five.
TEST_F(SearchDrivers, DuplicatesOnlyKeepsEveryMemberOfEachGroup) {
    File("1/A.DLL", "1");
    File("2/A.DLL", "22");
    File("3/A.DLL", "333");
    File("1/B.DLL", "4444");
    File("1/C.DLL", "55555");
    File("3/C.DLL", "666666");
    File("2/D.DLL", "7");
    SearchOptions o = Dlls(true);
    o.dups = true;
    SearchContext ctx = Context(o);
    SearchDirTree(ctx, "D:");
    ASSERT_EQ(table.FileCount, 7);
    ProcessFoundFiles(ctx);
    EXPECT_EQ(steps, (std::vector<std::string>{"Sorting list", "Removing unique files",
                                               "Getting complete info"}));
    ASSERT_EQ(table.FileCount, 5);
    std::vector<std::string> names;
    std::multiset<std::string> paths;
    // The files differ in length, so the sum checks that details were read for the right rows:
    // 1+2+3 for A.DLL and 5+6 for C.DLL make 17.
    std::int64_t sizes = 0;
    for (int k = 1; k <= table.FileCount; ++k) {
        names.push_back(table.AtDisplay(k).Name);
        // Collected without regard to order, so the test sets no rule for how rows with equal
        // names are arranged among themselves.
        paths.insert(table.FullPathOf(k));
        sizes += table.AtDisplay(k).Size;
        // These files hold plain text and no version data, so the placeholder is expected, with
        // its trailing blanks, since the comparison is exact.
        EXPECT_EQ(table.AtDisplay(k).Version, "(n/a)          ");
        EXPECT_FALSE(table.AtDisplay(k).Stamp.empty());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A.DLL", "A.DLL", "A.DLL", "C.DLL", "C.DLL"}));
    EXPECT_EQ(paths, (std::multiset<std::string>{"D:\\1\\A.DLL", "D:\\2\\A.DLL", "D:\\3\\A.DLL",
                                                 "D:\\1\\C.DLL", "D:\\3\\C.DLL"}));
    EXPECT_EQ(sizes, 1 + 2 + 3 + 5 + 6);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(prompt.messages.empty());
}

// With the filter off, its step is not announced either: the status goes straight from sorting to
// the details.
TEST_F(SearchDrivers, ProcessingWithoutTheFilterKeepsAllInNameOrder) {
    File("Z.DLL");
    File("S/M.DLL");
    File("S/A.DLL");
    SearchContext ctx = Context(Dlls(true));
    SearchDirTree(ctx, "D:");
    ProcessFoundFiles(ctx);
    EXPECT_EQ(steps, (std::vector<std::string>{"Sorting list", "Getting complete info"}));
    ASSERT_EQ(table.FileCount, 3);
    EXPECT_EQ(table.FullPathOf(1), "D:\\S\\A.DLL");
    EXPECT_EQ(table.FullPathOf(2), "D:\\S\\M.DLL");
    EXPECT_EQ(table.FullPathOf(3), "D:\\Z.DLL");
    EXPECT_EQ(table.AtDisplay(1).Size, 1);
}

// A file gone between its listing and its details is dropped; the others get theirs.
TEST_F(SearchDrivers, FileDeletedBeforeTheDetailsStep) {
    File("A/X.DLL");
    File("B/X.DLL");
    File("C/Y.DLL");
    File("C/Z.DLL");
    SearchContext ctx = Context(Dlls(true));
    SearchDirTree(ctx, "D:");
    ASSERT_EQ(table.FileCount, 4);
    std::filesystem::remove(d + "/C/Y.DLL");
    ProcessFoundFiles(ctx);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(prompt.Texts().empty());
    ASSERT_EQ(table.FileCount, 3);
    std::multiset<std::string> listed;
    for (int k = 1; k <= 3; ++k) {
        listed.insert(table.FullPathOf(k));
        EXPECT_EQ(table.AtDisplay(k).Size, 1) << k;
        // A stamp that is filled in shows that the details step reached this row and did not stop
        // at the missing file.
        EXPECT_NE(table.AtDisplay(k).Stamp, "") << k;
    }
    EXPECT_EQ(listed, (std::multiset<std::string>{"D:\\A\\X.DLL", "D:\\B\\X.DLL", "D:\\C\\Z.DLL"}));
}

// With duplicates only, a file gone before the details step takes its twin out of the list
// too: the name is found once now.
TEST_F(SearchDrivers, ADuplicateWhoseTwinVanishedIsNoLongerListed) {
    File("A/X.DLL");
    File("B/X.DLL");
    File("A/Y.DLL");
    File("C/Y.DLL");
    SearchOptions o = Dlls(true);
    o.dups = true;
    SearchContext ctx = Context(o);
    SearchDirTree(ctx, "D:");
    ASSERT_EQ(table.FileCount, 4);
    // Both X.DLL rows are in the table, so the first removal of unique names keeps them. B's copy
    // is dropped when its details are read, and the one in A goes only because uniqueness is
    // judged again afterwards.
    std::filesystem::remove(d + "/B/X.DLL");
    ProcessFoundFiles(ctx);
    EXPECT_FALSE(failed);
    ASSERT_EQ(table.FileCount, 2);
    for (int k = 1; k <= 2; ++k) EXPECT_EQ(table.AtDisplay(k).Name, "Y.DLL") << k;
}

// Entries gone between the enumeration of a directory and the read of their attributes (a file,
// a directory with its whole subtree) are passed over without a message.
TEST_F(SearchDrivers, EntriesGoneBeforeTheirAttributesArePassedOver) {
    File("A/ONE.DLL");
    File("B/TWO.DLL");
    File("B/DEEP/THREE.DLL");
    File("C/FOUR.DLL");
    File("GONE.TXT");
    platform.beforeAttributes = [this](const std::string& dir) {
        // The hook is called for other directories too, but the deletions must happen once, while
        // the root's names are known and their attributes are not. B is then no longer recognised
        // as a directory, so DEEP is not visited.
        if (dir != "D:") return;
        std::filesystem::remove_all(d + "/B");
        std::filesystem::remove(d + "/GONE.TXT");
    };
    Search(Dlls(true));
    EXPECT_FALSE(failed);
    EXPECT_TRUE(prompt.Texts().empty());
    EXPECT_EQ(FoundSet(), (std::multiset<std::string>{"D:\\A\\ONE.DLL", "D:\\C\\FOUR.DLL"}));
}

// Another thread changes the tree as fast as it can while it is searched: every search ends
// without a message, and every row is a file the tree held (the churn only adds and removes
// names of the tree's own, and moves a directory away under another name and back: a search may
// find it under either).
TEST_F(SearchDrivers, ASearchUnderChurnEndsWithoutAMessage) {
    constexpr int Dirs = 100;
    constexpr int Files = 10;
    auto dirName = [](int i) { return "DIR" + std::to_string(i); };
    auto fileName = [](int j) { return "F" + std::to_string(j) + ".DLL"; };
    std::set<std::string> possible;
    for (int i = 0; i < Dirs; ++i) {
        for (int j = 0; j < Files; ++j) {
            File(dirName(i) + "/" + fileName(j));
            possible.insert("D:\\" + dirName(i) + "\\" + fileName(j));
            // The thread renames to a lower-case ".away", which the search reports in upper case
            // like other names.
            possible.insert("D:\\" + dirName(i) + ".AWAY\\" + fileName(j));
        }
    }
    std::atomic<bool> stop{false};
    std::atomic<long> changes{0};
    std::thread churn([&] {
        std::mt19937 rng(7);
        // Errors go into ec and are ignored: a file may well be missing because an earlier round
        // removed its directory's contents, and an exception leaving the thread would end the
        // process.
        while (!stop.load()) {
            const std::string dir = d + "/" + dirName(static_cast<int>(rng() % Dirs));
            const std::string file = dir + "/" + fileName(static_cast<int>(rng() % Files));
            std::error_code ec;
            // One round in eight moves a directory, one in eight empties it, and the other six
            // remove or create a single file, which slowly refills what was emptied.
            switch (rng() % 8) {
                case 0:  // the whole directory away and back
                    std::filesystem::rename(dir, dir + ".away", ec);
                    std::filesystem::rename(dir + ".away", dir, ec);
                    break;
                case 1:
                    std::filesystem::remove_all(dir, ec);
                    std::filesystem::create_directory(dir, ec);
                    break;
                default:
                    if (std::filesystem::exists(file, ec)) {
                        std::filesystem::remove(file, ec);
                    } else if (FILE* f = std::fopen(file.c_str(), "w")) {
                        std::fclose(f);
                    }
            }
            changes.fetch_add(1);
        }
    });
    // A failed ASSERT leaves the test function at once, and destroying a thread that is still
    // joinable ends the process. This object is declared after stop and churn, so it is destroyed
    // before them and joins while both still exist.
    struct Joined {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Joined() {
            stop = true;
            if (thread.joinable()) thread.join();
        }
    } joined{stop, churn};
    int searches = 0;
    for (; searches < 50; ++searches) {
        table.ClearFileTable();
        failed = false;
        prompt.messages.clear();
        SearchContext ctx = Context(Dlls(true));
        SearchDirTree(ctx, "D:");
        if (!failed && table.FileCount > 0) ProcessFoundFiles(ctx);
        ASSERT_FALSE(failed) << "search " << searches;
        // The text after the assertion is evaluated only if the assertion fails, so front() is not
        // called on an empty list.
        ASSERT_TRUE(prompt.Texts().empty())
            << "search " << searches << ": " << prompt.Texts().front();
        for (int k = 1; k <= table.FileCount; ++k) {
            ASSERT_EQ(possible.count(table.FullPathOf(k)), 1u) << table.FullPathOf(k);
            ASSERT_NE(table.AtDisplay(k).Stamp, "") << table.FullPathOf(k);
        }
    }
    EXPECT_EQ(searches, 50);
    // Without this the test could pass with a thread that had changed nothing.
    EXPECT_GT(changes.load(), 0);
}

// The descriptors the process has open now.
int OpenDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n - 1;  // the iterator's own
}

// A chain deeper than the system's path limit, at a low and at the usual descriptor limit: every
// file is found and gets its details, and afterwards the search holds no more than a share of
// the descriptors (the in-use check, copies and deletions need the rest).
TEST_F(SearchDrivers, ADeepChainIsSearchedCompletelyAtAnyDescriptorLimit) {
    constexpr int Depth = 2'500;  // "/A" a level: 5,000 bytes, beyond PATH_MAX
    int expected = 0;
    {
        // The chain is built relative to an open directory, because a full path to the deeper
        // levels would be longer than the system accepts in one call.
        int fd = open(d.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        for (int level = 0; level < Depth; ++level) {
            // Levels 0, 10, 20 and so on up to 2,490 get a file, 250 in all, so a walk that gave
            // up at some depth would come out short.
            if (level % 10 == 0) {
                const int f = openat(fd, "L.DLL", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                ASSERT_GE(f, 0);
                ASSERT_EQ(write(f, "x", 1), 1);
                close(f);
                ++expected;
            }
            ASSERT_EQ(mkdirat(fd, "A", 0755), 0);
            const int next = openat(fd, "A", O_PATH | O_DIRECTORY | O_CLOEXEC);
            // The parent is closed as soon as the child is open, so building 2,500 levels holds a
            // single descriptor from one level to the next.
            close(fd);
            fd = next;
            ASSERT_GE(fd, 0);
        }
        close(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    for (const rlim_t limit : {rlim_t{64}, rlim_t{1024}}) {
        if (limit > saved.rlim_max) continue;
        // Only the soft limit is lowered. The hard limit stays as it was, which is what allows an
        // ordinary user to raise the soft one again afterwards.
        rlimit low = saved;
        low.rlim_cur = limit;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
        const int before = OpenDescriptors();
        {
            // A new platform for each limit, destroyed at the end of this block, so descriptors
            // kept by one round are not counted in the next.
            WatchedPlatform fresh{drives.Options()};
            FileTable found;
            bool searchFailed = false;
            SearchContext ctx{fresh,
                              prompt,
                              found,
                              searchFailed,
                              Dlls(true),
                              {},
                              [this] { return static_cast<double>(gen() >> 11) * 0x1.0p-53; },
                              {}};
            SearchDirTree(ctx, "D:");
            EXPECT_FALSE(searchFailed) << limit;
            ASSERT_EQ(found.FileCount, expected) << limit;
            ProcessFoundFiles(ctx);
            EXPECT_FALSE(searchFailed) << limit;
            ASSERT_EQ(found.FileCount, expected) << limit;
            for (int k = 1; k <= found.FileCount; ++k) {
                ASSERT_EQ(found.AtDisplay(k).Size, 1) << limit << " " << found.FullPathOf(k);
            }
            EXPECT_TRUE(prompt.Texts().empty()) << limit;
            // Measured while the platform is still alive, as it is the descriptors kept after a
            // search that matter. The bound is 64/4+4 = 20 at the low limit and 1024/4+4 = 260 at
            // the usual one.
            EXPECT_LE(OpenDescriptors() - before, static_cast<int>(limit / 4) + 4) << limit;
        }
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    }
    // Deeper than the temporary directory's own removal reaches.
    EXPECT_EQ(std::system(("rm -rf '" + d + "/A'").c_str()), 0);
}

TEST_F(SearchDrivers, LinksToDirectoriesAreNotFollowed) {
    File("REAL/F.DLL");
    // This link leads back to the root, so following it would search the same tree over and over.
    // ALIAS would end, but would list F.DLL a second time under another path.
    std::filesystem::create_directory_symlink(d, d + "/LOOP");
    std::filesystem::create_directory_symlink(d + "/REAL", d + "/ALIAS");
    Search(Dlls(true));
    EXPECT_EQ(Found(), std::vector<std::string>{"D:\\REAL\\F.DLL"});
    EXPECT_FALSE(failed);
}

TEST_F(SearchDrivers, VirtualFileSystemsAreNotDescended) {
    if (!std::filesystem::exists("/proc/self")) GTEST_SKIP() << "no /proc here";
    // With the drive at the host's root, Z:\PROC is /proc, a tree full of entries. An empty table
    // therefore means it was left out, not that there was nothing to find.
    drives.AddDriveAt('Z', "/");
    HostPlatform whole(drives.Options());
    SearchContext ctx{whole, prompt, table, failed, Template("*.*", true), {}, {}, {}};
    SearchDirTree(ctx, "Z:\\PROC");
    EXPECT_EQ(table.FileCount, 0);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(SearchDrivers, DeepTreeIsSearchedToTheBottom) {
    std::string rel;
    for (int level = 0; level < 300; ++level) rel += (level ? "/" : "") + std::string("L");
    File(rel + "/BOTTOM.DLL");
    Search(Dlls(true));
    ASSERT_EQ(table.FileCount, 1);
    EXPECT_EQ(table.FoundFiles[1].Name, "BOTTOM.DLL");
    // "D:" is two characters and each of the 300 levels adds a backslash and an L, 602 in all.
    EXPECT_EQ(table.FoundFiles[1].Path.size(), 2 + 2 * 300u);
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST_F(SearchDrivers, AStopEndsTheWalkAtOnceAndKeepsWhatWasFound) {
    // A large directory first (the stop comes while it is being added), then ten more.
    constexpr int Files = 3000;
    for (int n = 0; n < Files; ++n) File("A/F" + std::to_string(n) + ".DLL");
    for (int n = 0; n < 10; ++n) File("B" + std::to_string(n) + "/X.DLL");
    struct Case {
        const char* name;
        const char* dir;
        int stopAtRun;          // the run of the events after which the user has stopped
        std::size_t mostFound;  // what the table may hold then
    };
    // The runs: once per directory, and inside a large one every 256 names once the clock says
    // so (here always): in D:\A alone, at its start and after names 256 and 512.
    for (const Case& c : {Case{"before the first directory", "D:", 1, 0},
                          Case{"inside a large directory", "D:\\A", 3, 512},
                          Case{"between directories", "D:", 16, Files + 10}}) {
        table.ClearFileTable();
        failed = false;
        prompt.messages.clear();
        platform.eventRuns = 0;
        bool stop = false;
        platform.onEvents = [&] {
            // The flag stays set once raised, so comparing for equality is enough. Run 16 comes
            // before the end in any order: the whole walk would take 23, one each for the root, A
            // and the ten small directories, and 11 inside A.
            if (platform.eventRuns == c.stopAtRun) stop = true;
        };
        std::vector<std::pair<TablePosition, std::string>> progress;
        std::chrono::steady_clock::time_point now{};
        SearchContext ctx = Context(Dlls(true));
        // Each read moves the clock past the 50 ms wait, so every look inside the large directory
        // leads to a run of the events.
        ctx.Now = [&now] { return now += std::chrono::milliseconds(60); };
        ctx.StopRequested = [&stop] { return stop; };
        ctx.WalkProgress = [&progress](TablePosition found, const std::string& dir) {
            progress.emplace_back(found, dir);
        };
        SearchDirTree(ctx, c.dir);
        // The hook refers to the local stop flag, which ends with this round of the loop.
        platform.onEvents = nullptr;
        SCOPED_TRACE(c.name);
        // No run of the events after the stop, no message, no failure.
        EXPECT_EQ(platform.eventRuns, c.stopAtRun);
        EXPECT_FALSE(failed);
        EXPECT_TRUE(prompt.messages.empty());
        EXPECT_LE(static_cast<std::size_t>(table.FoundFileCount()), c.mostFound);
        // Fewer rows than the tree has files: in the third case this is what proves that the walk
        // was cut short.
        EXPECT_LT(table.FoundFileCount(), Files + 10);
        // Progress before every run of the events: the count so far and where the walk is.
        ASSERT_EQ(progress.size(), static_cast<std::size_t>(c.stopAtRun));
        // The first report comes before anything is listed, hence a count of 0 and the starting
        // directory as it was passed in.
        EXPECT_EQ(progress.front(), (std::pair<TablePosition, std::string>{0, c.dir}));
        for (std::size_t n = 1; n < progress.size(); ++n) {
            EXPECT_GE(progress[n].first, progress[n - 1].first);
            EXPECT_TRUE(StartsWith(progress[n].second, "D:\\")) << progress[n].second;
        }
        // Inside the large directory the walk stops at the name it had come to.
        if (std::string(c.dir) == "D:\\A") {
            // The rows added before the stop are kept, and name 513 is not added although the
            // listing had already returned it.
            EXPECT_EQ(table.FoundFileCount(), 512);
            EXPECT_EQ(progress.back(), (std::pair<TablePosition, std::string>{512, "D:\\A"}));
        }
    }
}

TEST_F(SearchDrivers, TheDetailsTellHowManyOfAllAreDone) {
    for (int n = 0; n < 5; ++n) File("F" + std::to_string(n) + ".DLL");
    SearchContext ctx = Context(Dlls(false));
    SearchDirTree(ctx, "D:");
    std::vector<std::pair<TablePosition, TablePosition>> told;
    ctx.DetailProgress = [&told](TablePosition done, TablePosition total) {
        told.emplace_back(done, total);
    };
    ProcessFoundFiles(ctx);
    EXPECT_FALSE(failed);
    // One report before the first row and one after the last; a list this short brings none in
    // between. The total is 5 from the start, so a caller can show a share right away.
    EXPECT_EQ(told, (std::vector<std::pair<TablePosition, TablePosition>>{{0, 5}, {5, 5}}));
}

}  // namespace
}  // namespace corvane
