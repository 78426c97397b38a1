#pragma once

// The operating-system services the program uses, behind one interface. Every path given to or
// returned by these operations is a DOS path ("C:", "C:\DIR\NAME.DLL"), held as bytes; only the
// implementation knows how DOS paths map onto the host. Operations that can fail raise
// PlatformError; none of them shows a message.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file a path leads to now is not the one the caller expects there (another file renamed
// over it, a directory on the way swapped); nothing was done to it.
class FileChangedError : public PlatformError {
public:
    using PlatformError::PlatformError;
};

// No trash can take the file: its volume's own trash fails the checks that keep it the user's
// alone, and the home trash cannot take it either. Nothing was done to it.
class NoTrashError : public PlatformError {
public:
    using PlatformError::PlatformError;
};

// Raised where a path leads to nothing: the file or a directory on its way is not there (also
// one that vanished since it was listed).
class NotFoundError : public PlatformError {
public:
    using PlatformError::PlatformError;
};

// Attribute bits of a directory entry.
inline constexpr int AttrReadOnly = 1;
inline constexpr int AttrHidden = 2;
inline constexpr int AttrSystem = 4;
inline constexpr int AttrDirectory = 16;

// Listing masks: ordinary, read-only, hidden and system files (no directories); and directories
// together with hidden entries.
inline constexpr int MaskFiles = AttrReadOnly | AttrHidden | AttrSystem;
inline constexpr int MaskDirectoriesAndHidden = AttrDirectory | AttrHidden;

struct DateTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

enum class TextMode {
    Read,    // existing file, from its first line
    Append,  // created when missing; lines go after the existing ones
    Write,   // created when missing, emptied when present
};

// What makes a file the same file whatever path leads to it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A file as it was when it was looked at (listed by a search, or copied): the same file still,
// unchanged, only while all of these agree. A zero identity knows no file and matches any.
struct ListedFile {
    FileIdentity identity;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;  // modification time, nanoseconds since the epoch
    bool Known() const { return identity.device != 0 || identity.inode != 0; }
    friend bool operator==(const ListedFile&, const ListedFile&) = default;
};

// A running process that has a file mapped.
struct FileHolder {
    std::string process;  // its name, as the system gives it
    int pid = 0;
};

// One found file whose details are asked for: its directory ("C:\DIR", a root "C:") and name.
struct FileDetailRequest {
    const std::string* dir = nullptr;
    const std::string* name = nullptr;
    bool version = false;  // the version block is wanted too
};

// What FileStamp, FileLength, VersionInfoSize and VersionInfo give for one file.
struct FileDetailResult {
    bool ok = false;    // false: the stamp or the length raised (the file vanished, ...)
    bool gone = false;  // not ok because the file is no longer there (NotFoundError)
    std::int64_t size = 0;
    DateTime stamp;
    std::vector<std::uint8_t> versionBlock;  // empty: no block, or it could not be read
    ListedFile listed;                       // the file measured; unknown where not told
};

// The files whose details a tree walk's caller will ask for (ReadFileDetails): those whose
// names match one of the templates ("*.DLL"), with the version block where versioned says so
// (it is given the name in upper case, and may be called on any thread).
struct TreeWalkFiles {
    std::vector<std::string> templates;
    std::function<bool(std::string_view upperName)> versioned;
};

// One entry of the loaded-module enumeration, laid out as the enumeration fills it.
struct ModuleEntry {
    std::uint32_t size = 276;  // set by the caller before the first call
    char moduleName[10] = {};  // zero-terminated
    std::uint16_t module = 0;
    std::uint16_t usageCount = 0;
    char exePath[256] = {};  // zero-terminated DOS path of the module's file
    std::uint16_t next = 0;  // enumeration position, used by the platform
};

class Platform {
public:
    Platform() = default;
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;
    virtual ~Platform() = default;

    // --- Directory listing -------------------------------------------------------------------
    // Names of the entries of one directory matching spec ("DIR\PATTERN") and mask, in listing
    // order, upper-cased. A missing or unreadable directory gives no names and no error.
    virtual std::vector<std::string> ListFiles(const std::string& spec, int mask) = 0;
    // Enumeration of one directory, one name per call, "" when exhausted. An invalid spec or a
    // drive that is not ready raises PlatformError. One enumeration at a time.
    virtual std::string FirstEntry(const std::string& spec, int mask) = 0;
    virtual std::string NextEntry() = 0;
    // A walk of the tree under dir is about to list its directories one by one, until
    // EndTreeWalk: an implementation may read them ahead, and with them the details of the
    // files that files names. Every answer stays the one it would be without this.
    virtual void BeginTreeWalk(const std::string& /*dir*/, const TreeWalkFiles& /*files*/) {}
    virtual void EndTreeWalk() {}

    // --- Files --------------------------------------------------------------------------------
    virtual int FileAttributes(const std::string& path) = 0;
    // FileAttributes without the read-only bit, taken from the directory listing alone with no
    // permission check: for callers that test only the directory or hidden bit, such as a tree
    // search asking about every entry it enumerated. Raises as FileAttributes does.
    virtual int ListedAttributes(const std::string& path) {
        return FileAttributes(path) & ~AttrReadOnly;
    }
    // ListedAttributes of each name directly in dir ("C:\DIR", a root "C:"), in order, as if each
    // were asked now; raises as the first failing one would, except that a name no longer there
    // (vanished since it was enumerated, or its directory did) gives 0. The default asks for each
    // alone.
    virtual std::vector<int> ListedAttributesOf(const std::string& dir,
                                                const std::vector<std::string>& names);
    // Length in bytes (64-bit: today's files pass 2 GiB). Raises for a missing or unreadable file.
    virtual std::int64_t FileLength(const std::string& path) = 0;
    // Last modification, local time. Raises for a missing file.
    virtual DateTime FileStamp(const std::string& path) = 0;
    // The details of many found files, in request order, each as the calls above would give
    // it now (the block as VersionInfoSize and VersionInfo give it, empty where they raise or
    // fail). An implementation may read several at once, and from what its listings hold where
    // that is shown to be current.
    virtual std::vector<FileDetailResult> ReadFileDetails(
        const std::vector<FileDetailRequest>& requests);
    // An action on a file (DeleteFile, MoveToTrash, TrashCanTake, CopyFile's source) given
    // expected, or a path that ExpectListed named, checks the file it opens against it and
    // raises FileChangedError, doing nothing, when that is another file or it was changed.

    // Deletes at once; raises when the file is missing, read-only, locked or the drive fails.
    virtual void DeleteFile(const std::string& path, const ListedFile* expected = nullptr) = 0;
    // Moves the file to the desktop's Trash, from where the user can restore it. Raises
    // NoTrashError, the file untouched, where no trash can take it; else as DeleteFile does.
    virtual void MoveToTrash(const std::string& path, const ListedFile* expected = nullptr) {
        (void)path;
        (void)expected;
        throw NoTrashError("no trash");
    }
    // Whether MoveToTrash would find a trash for the file now (the volume's own trash
    // directories it would make are made). Raises as MoveToTrash does, NoTrashError aside.
    virtual bool TrashCanTake(const std::string& /*path*/) { return false; }
    // Copies, replacing an existing target only once the new copy is complete on disk; a failed
    // copy leaves the target as it was and no partial file behind; the copy is the user's alone
    // until it is complete. Returns the source as it was copied. Raises on failure.
    virtual ListedFile CopyFile(const std::string& source, const std::string& target,
                                const ListedFile* expected = nullptr) = 0;
    // Until called again, the actions above check the file at path (its text as given) against
    // listed, as if it were given them as expected; nothing forgets it.
    void ExpectListed(const std::string& path, const std::optional<ListedFile>& listed) {
        expectedPath_ = path;
        expected_ = listed;
    }
    // True when both paths lead to one existing file or directory, also through two different
    // texts (another drive on the same tree, a linked directory); false when either is missing.
    // Raises when a path cannot be resolved. The default knows only the texts themselves.
    virtual bool SameEntry(const std::string& a, const std::string& b) { return a == b; }
    // The host file system's own path for a DOS path, to show the user or hand to the desktop
    // (its file manager, the clipboard); never used to act on a file. Raises when the path
    // cannot be resolved (an ambiguous name) or the platform has no such paths.
    virtual std::string HostPathOf(const std::string& /*dosPath*/) {
        throw PlatformError("no host paths here");
    }
    // The identity of the file a path leads to; nothing when there is no file there. Raises
    // when the path cannot be resolved.
    virtual std::optional<FileIdentity> IdentityOf(const std::string& /*path*/) {
        return std::nullopt;
    }
    // The file a path leads to now (identity, size, modification time), no link followed;
    // nothing when there is no regular file there. Raises when the path cannot be resolved.
    virtual std::optional<ListedFile> ListedFileOf(const std::string& /*path*/) {
        return std::nullopt;
    }

    // --- Text files (lines end with CR LF on disk) --------------------------------------------
    virtual int OpenTextFile(const std::string& path, TextMode mode) = 0;
    // Reads the next line without its line end; raises at the end of the file.
    virtual std::string ReadLine(int handle) = 0;
    virtual bool AtEndOfFile(int handle) = 0;
    virtual void Rewind(int handle) = 0;
    // Writes text and CR LF; the line is handed to the operating system at once.
    virtual void WriteLine(int handle, const std::string& text) = 0;
    virtual void CloseFile(int handle) = 0;
    // Replaces the file by the given lines in one step: the new content is written beside the
    // old file and renamed over it, so the old file survives any failure.
    virtual void ReplaceTextFile(const std::string& path,
                                 const std::vector<std::string>& lines) = 0;

    // --- The program and its process ----------------------------------------------------------
    // Directory of the program's executable; a drive root ends with "\", others do not.
    virtual std::string ProgramDirectory() = 0;
    // True when another copy of this program is running (for the same user).
    virtual bool PreviousInstance() = 0;
    virtual void SetProgramTitle(const std::string& title) = 0;
    // Starts a program detached, never waiting for it; raises when it cannot be started.
    virtual void StartProgram(const std::string& commandLine) = 0;
    // Handles the pending user-interface events once. Within a tree walk (BeginTreeWalk) an
    // implementation may pass over a call that comes less than a quarter of a millisecond after
    // the events last ran.
    virtual void LetEventsRun() = 0;
    [[noreturn]] virtual void EndProcess() = 0;

    // --- Random numbers and the clock ---------------------------------------------------------
    virtual void SeedRandom(std::uint32_t seed) = 0;
    // 0 <= r < 1.
    virtual double Random() = 0;
    virtual DateTime Now() = 0;

    // --- Version resources and loaded modules -------------------------------------------------
    // Size of the file's version block in the 16-bit layout, 0 when it has none.
    virtual std::uint32_t VersionInfoSize(const std::string& path, std::uint32_t& handle) = 0;
    virtual bool VersionInfo(const std::string& path, std::uint32_t handle, std::uint32_t size,
                             std::uint8_t* buffer) = 0;
    virtual bool FirstModule(ModuleEntry& entry) = 0;
    virtual bool NextModule(ModuleEntry& entry) = 0;
    // The identities of the files the loaded modules come from, whatever their paths (a path
    // may be longer than an entry holds, or lead there through another drive). Raises when the
    // list of loaded modules cannot be read at all. Right after FirstModule it tells of the
    // list that call read.
    virtual std::vector<FileIdentity> ModuleIdentities() { return {}; }
    // A running process that has the file mapped (or runs it); nothing when none is seen.
    virtual std::optional<FileHolder> HolderOf(const FileIdentity& /*file*/) {
        return std::nullopt;
    }

    // --- Drives and current directories (the DOS view behind the drive and directory lists) ---
    // Drive names in letter order, each as "X:".
    virtual std::vector<std::string> Drives() = 0;
    // The drive's root exists and can be read.
    virtual bool DriveReady(const std::string& drive) = 0;
    // The current drive ("X:") and each drive's own current directory ("X:\DIR", root "X:\").
    virtual std::string CurrentDrive() = 0;
    virtual std::string CurrentDirectory(const std::string& drive) = 0;
    // Makes dir the current directory of its drive and its drive the current drive; raises when
    // the drive is not ready or dir is no directory.
    virtual void ChangeDirectory(const std::string& dir) = 0;
    // Makes the directory dir ("X:\DIR\NEW") in its existing parent; raises when it exists,
    // the parent is missing or may not be written. The default cannot.
    virtual void CreateDirectory(const std::string& dir) {
        throw PlatformError("cannot make the directory " + dir);
    }

    // --- The host behind the DOS view (for paths the user types or a file dialog gives) ------
    // Host path to DOS path, "" when no drive holds it. The default knows no host.
    virtual std::string DosPathOf(const std::string& /*hostPath*/) { return {}; }
    // What a drive ("X:") stands for, as the user knows it: a folder of the Wine prefix by its
    // name there ("drive_c"), else the host directory ("/"); "" when unknown.
    virtual std::string DriveMapping(const std::string& /*drive*/) { return {}; }

protected:
    // The expectation that the actions on path check: explicit wins over ExpectListed's;
    // nullptr when none is known.
    const ListedFile* ExpectationFor(const std::string& path, const ListedFile* explicitOne) const {
        if (explicitOne != nullptr && explicitOne->Known()) return explicitOne;
        if (expected_ && expected_->Known() && path == expectedPath_) return &*expected_;
        return nullptr;
    }

private:
    std::string expectedPath_;
    std::optional<ListedFile> expected_;
};

}  // namespace corvane
