#pragma once

// The state HostPlatform keeps between calls and the helpers its files share. Internal to the
// platform: only the HostPlatform files include it. Each helper is defined in the file named
// beside its group.

#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/DirectoryCache.h"
#include "platform/DosText.h"
#include "platform/DriveTable.h"
#include "platform/Handles.h"
#include "platform/HostPlatform.h"
#include "platform/ModuleList.h"

namespace corvane::hostplatform {

using host::AsciiUpper;
using host::DirEntry;
using host::EntryKind;

// --- HostPlatform.cpp ----------------------------------------------------------------------------

[[noreturn]] void Fail(const std::string& what);
[[noreturn]] void FailErrno(const std::string& what, int err);

// Cuts text to at most max bytes without splitting a UTF-8 sequence.
std::string TruncateUtf8(const std::string& text, std::size_t max);
DateTime ToDateTime(std::time_t t);

// --- The state -----------------------------------------------------------------------------------

// An open text file (HostTextFiles.cpp).
struct TextFile {
    int fd = -1;
    TextMode mode = TextMode::Read;
    std::string buffer;
    std::size_t pos = 0;
    std::size_t scanned = 0;  // buffer[pos, scanned) holds no line end
    std::uint64_t read = 0;   // bytes read from the file since it was opened or rewound
    bool eof = false;
};

// Everything the platform keeps between calls; HostPlatform::State only names it.
struct HostState {
    HostPlatformOptions options;
    std::vector<host::Drive> drives;
    std::string winePrefix;  // as found; empty when there was none to look for
    host::DirectoryCache cache{host::VirtualMounts::FromMountInfo()};
    char currentDrive = 'C';
    std::map<char, std::vector<std::string>> currentDirs;  // DOS names below each drive's root

    std::vector<std::string> enumeration;
    std::size_t enumerationPos = 0;
    bool enumerating = false;
    const host::Listing* enumerationListing = nullptr;  // the listing the enumeration came from

    std::map<int, TextFile> files;
    std::mt19937_64 random;
    std::int64_t failCopyAfter = -1;
    std::function<void()> copyWritten;  // HostPlatform::OnCopyWritten

    // The version block last read, kept for the size-then-block pair of calls.
    struct {
        std::string hostPath;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = -1;
        std::int64_t mtimeNs = -1;
        std::vector<std::uint8_t> block;
    } version;

    struct Module {
        std::string dosPath;
        int processes = 0;
    };
    std::vector<Module> modules;
    std::size_t modulePos = 0;
    // The mapped files FirstModule read, kept for the ModuleIdentities call that follows it.
    std::vector<host::MappedFile> mappedFiles;
    bool mappedFilesHeld = false;

    // Every directory the file listings read, by the text it was asked by ("C:\A\B", a root
    // "C:"), with the names they handed out: the details of the files a search found are read
    // from these directories' descriptors once each directory on the way is shown unchanged,
    // instead of resolving each file's path again (HostDetails.cpp).
    struct ListedDir {
        std::string host;
        host::DirIdentity id;            // the directory as it was listed (trusted)
        std::vector<std::string> upper;  // the names handed out, in listing order
        std::vector<std::string> names;  // the same entries' host names
        // upper's positions in byte order of the names, the first of equal names first: built
        // by the details step when it first looks a name up (empty until then; whoever changes
        // upper replaces the whole record, which empties it).
        std::vector<std::uint32_t> byName = {};
        std::vector<std::uint32_t> entries = {};  // the same entries' places in the listing
        // The listing itself, where every listing on the way to it was watched (the remembered
        // directory's strong): its files' details read ahead answer while it stays the kept,
        // watched listing and no way to it changed since generation.
        std::weak_ptr<const host::Listing> listing = {};
        std::uint64_t generation = 0;
    };
    // Looked up by a text as it stands (a view), never copied for a lookup.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    std::unordered_map<std::string, ListedDir, TextHash, std::equal_to<>> listed;
    std::size_t listedNames = 0;
    std::uint64_t detailsFromListings = 0;
    std::uint64_t detailsReadAhead = 0;

    std::uint64_t calls = 0;  // path resolutions so far

    // Between BeginTreeWalk and EndTreeWalk; and when the events last ran (LetEventsRun).
    bool treeWalk = false;
    std::chrono::steady_clock::time_point eventsRan{};

    // The directory last resolved or listed, by the text it was given as ("C:\A\B", a root
    // "C:"), so that the names a visit asks about next are looked up in its listing at once.
    struct {
        bool valid = false;
        // Every listing on the way to it is watched: names resolved from it hold for any
        // operation while the cache's generation stays the same.
        bool strong = false;
        // Every listing above it is watched (its own may not be): its names hold while the
        // generation stays the same and its own listing is confirmed.
        bool wayWatched = false;
        // Set by a listing of the directory and cleared by every other operation on a path and
        // by the event handling: the calls of one directory visit (list, enumerate, ask each
        // entry's attributes) share one listing.
        bool visit = false;
        std::string text;
        char letter = 'C';
        std::string host;
        std::string dos;
        std::shared_ptr<const host::Listing> listing;
        std::uint64_t generation = 0;
        host::Fd fd;  // the directory opened, for permission checks of its names
    } memo;
    // The directories a tree walk went down through to the remembered one, each the parent of
    // the next, the last one the remembered one's parent; only the lowest MaxWaySteps. Emptied
    // whenever a directory is remembered otherwise. Each one's text and paths are the
    // remembered directory's cut short (a walk down a deep chain copies no path).
    struct WayStep {
        std::size_t textSize = 0;
        std::size_t hostSize = 0;
        std::size_t dosSize = 0;
        std::shared_ptr<const host::Listing> listing;
        bool strong = false;
    };
    static constexpr std::size_t MaxWaySteps = 64;
    std::deque<WayStep> way;
};

struct DosPath {
    char letter = 'C';
    std::vector<std::string> components;  // as given, "." and ".." applied
};

// What a DOS path leads to on the host.
struct Resolved {
    char letter = 'C';
    std::string host;  // names that were not found are kept as given
    std::string dos;   // "X:" then "\NAME" for each component, upper case
    bool isRoot = false;
    bool exists = false;
    EntryKind kind = EntryKind::Other;
    bool linkToDirectory = false;
    bool parentExists = false;  // the directory that holds (or would hold) the last name
    std::string parentHost;
    std::shared_ptr<const host::Listing> parentListing;
    bool watchedChain = true;  // every listing the resolution went through is watched
    bool viaMemo = false;      // the last name was looked up in the remembered directory
    std::string lastName;      // host name of the last component, or the name as given
};

// --- HostPaths.cpp -------------------------------------------------------------------------------

std::string JoinHost(const std::string& dir, std::string_view name);
bool IsDriveLetter(char c);
DosPath ParseDosPath(const std::vector<host::Drive>& drives, char currentDrive,
                     const std::map<char, std::vector<std::string>>& currentDirs,
                     const std::string& path);
Resolved ResolveDos(HostState& s, const DosPath& dp, const std::string& text);
bool IsAbsoluteDos(const std::string& text);
void Remember(HostState& s, std::string text, char letter, std::string hostDir, std::string dos,
              std::shared_ptr<const host::Listing> listing, bool strong, bool wayWatched);
// The remembered directory, its text and paths set already (a step of a walk grows or cuts them
// in place), now has this listing; its descriptor is given up unless keepFd.
void RememberListing(HostState& s, std::shared_ptr<const host::Listing> listing, bool strong,
                     bool wayWatched, bool keepFd = false);
Resolved ResolvePath(HostState& s, const std::string& path);
// stat of a resolved file, relative to the remembered directory's descriptor where it was
// resolved from there.
int StatName(HostState& s, const Resolved& r, struct stat& st);

// --- HostFiles.cpp -------------------------------------------------------------------------------

void WriteAll(int fd, const char* data, std::size_t size, const std::string& what);

void RequireFile(const Resolved& r, const std::string& path);
bool Writable(const std::string& hostPath);

// The directory that holds the last name of a DOS path, opened for acting on that name: from
// its drive's root down, one component at a time through directory descriptors, following no
// link on the way, so that what the path leads to now is what is acted on. Each name is matched
// ignoring ASCII case in the directory as it is now; more than one match raises.
class ActingDir {
public:
    ActingDir(HostState& s, const std::string& dosPath);
    ~ActingDir();
    ActingDir(const ActingDir&) = delete;
    ActingDir& operator=(const ActingDir&) = delete;

    int fd() const { return fd_; }
    // Host name of the last component; the name as given when there is no such entry.
    const std::string& name() const { return name_; }
    // DOS path of the directory ("X:" at a root) and of the name in it.
    const std::string& dosDir() const { return dosDir_; }
    std::string dosPath() const { return dosDir_ + "\\" + AsciiUpper(name_); }
    // Host path of the directory, for what only takes a path.
    const std::string& hostDir() const { return hostDir_; }
    // The entry's own status, links not followed; false when there is no entry.
    bool exists() const { return exists_; }
    const struct stat& status() const { return st_; }
    // Raises unless the name is a regular file (a link to one is not).
    void RequireRegular(const std::string& path) const;
    // The user may write the entry (effective ids, as an open would use them).
    bool Writable() const;

private:
    int fd_ = -1;
    std::string name_;
    std::string dosDir_;
    std::string hostDir_;
    bool exists_ = false;
    struct stat st_ {};
};

// Opens the name of an acting directory for reading only when it is a regular file: a FIFO
// would block the open, a device would be read without end.
int OpenRegularForReading(const ActingDir& dir, const std::string& path, struct stat& st);

// A new file in an acting directory, unique by name, renamed over the target once complete.
struct TempFileAt {
    const ActingDir& dir;
    int fd = -1;
    std::string name;

    // mode: the permissions it is created with (the umask applies).
    explicit TempFileAt(const ActingDir& dir, mode_t mode = 0666);
    TempFileAt(const TempFileAt&) = delete;
    TempFileAt& operator=(const TempFileAt&) = delete;
    ~TempFileAt();

    void Discard();
    // fsync, close and rename over the directory's name: the target is either old or new.
    void Commit();
};

// The file a status describes, as ListedFile tells of it.
ListedFile ListedOfStatus(const struct stat& st);
// Raises FileChangedError unless st is the file expected (when one is).
void RequireExpected(const struct stat& st, const ListedFile* expected, const std::string& path);

// --- HostDrives.cpp ------------------------------------------------------------------------------

const host::Drive* FindDrive(const std::vector<host::Drive>& drives, char letter);
bool RootReady(const host::Drive& d);
// The DOS names below a drive's root in a DOS path "X:\A\B".
std::vector<std::string> ComponentsOf(const std::string& dos);

}  // namespace corvane::hostplatform

namespace corvane {

struct HostPlatform::State : hostplatform::HostState {};

}  // namespace corvane
