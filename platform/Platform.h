#pragma once

// The operating-system services the program uses, behind one interface. Every path given to or
// returned by these operations is a DOS path ("C:", "C:\DIR\NAME.DLL"), held as bytes; only the
// implementation knows how DOS paths map onto the host. Operations that can fail raise
// PlatformError; none of them shows a message.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane {

class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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

// What makes a file the same file whatever path leads to it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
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
    // EndTreeWalk: an implementation may read them ahead. Every answer stays the one it would
    // be without this.
    virtual void BeginTreeWalk(const std::string& /*dir*/) {}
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
    // Deletes at once; raises when the file is missing, read-only, locked or the drive fails.
    virtual void DeleteFile(const std::string& path) = 0;
    // Moves the file to the desktop's Trash, from where the user can restore it; where its
    // volume has no usable trash it is deleted at once. Raises as DeleteFile does.
    virtual void MoveToTrash(const std::string& path) { DeleteFile(path); }
    // Copies, replacing an existing target only once the new copy is complete on disk; a failed
    // copy leaves the target as it was and no partial file behind. Raises on failure.
    virtual void CopyFile(const std::string& source, const std::string& target) = 0;
    // True when both paths lead to one existing file or directory, also through two different
    // texts (another drive on the same tree, a linked directory); false when either is missing.
    // Raises when a path cannot be resolved. The default knows only the texts themselves.
    virtual bool SameEntry(const std::string& a, const std::string& b) { return a == b; }
    // The identity of the file a path leads to; nothing when there is no file there. Raises
    // when the path cannot be resolved.
    virtual std::optional<FileIdentity> IdentityOf(const std::string& /*path*/) {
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
    // Handles the pending user-interface events once.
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
};

}  // namespace corvane
