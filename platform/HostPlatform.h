#pragma once

// The platform services on a POSIX host: DOS paths over the host file system (a Wine prefix's
// drive table, else C: as the file-system root), the running processes' mapped files as the
// module list, version resources read from the files' own bytes.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/Platform.h"

namespace corvane {

struct HostPlatformOptions {
    // Wine prefix whose dosdevices/ gives the drive table. Empty: $WINEPREFIX, else ~/.wine.
    std::string winePrefix;
    // When false the prefix is not looked up in the environment (tests want only their own).
    bool prefixFromEnvironment = true;
    // Host path of the program's executable. Empty: the running executable.
    std::string programHostPath;
    // Directory of the single-instance lock. Empty: $XDG_RUNTIME_DIR, else a private directory
    // of the user's under the cache directory.
    std::string lockDirectory;
    // Root of the processes' status files (the module list). Empty: /proc.
    std::string procRoot;
    // False: no kernel change reports; every kept listing is checked by its directory's identity
    // (as on file systems whose changes the kernel may not report).
    bool directoryWatches = true;
    // How old the change reports may be that a listing call of a tree walk answers from (read
    // within the walk); 0: every call reads them.
    std::int64_t walkReportsAgeNs = 2'000'000;
};

class HostPlatform : public Platform {
public:
    explicit HostPlatform(HostPlatformOptions options = {});
    ~HostPlatform() override;

    std::vector<std::string> ListFiles(const std::string& spec, int mask) override;
    std::string FirstEntry(const std::string& spec, int mask) override;
    std::string NextEntry() override;
    void BeginTreeWalk(const std::string& dir, const TreeWalkFiles& files) override;
    void EndTreeWalk() override;
    int FileAttributes(const std::string& path) override;
    int ListedAttributes(const std::string& path) override;
    std::vector<int> ListedAttributesOf(const std::string& dir,
                                        const std::vector<std::string>& names) override;
    std::int64_t FileLength(const std::string& path) override;
    DateTime FileStamp(const std::string& path) override;
    std::vector<FileDetailResult> ReadFileDetails(
        const std::vector<FileDetailRequest>& requests) override;
    void DeleteFile(const std::string& path, const ListedFile* expected = nullptr) override;
    void MoveToTrash(const std::string& path, const ListedFile* expected = nullptr) override;
    bool TrashCanTake(const std::string& path) override;
    ListedFile CopyFile(const std::string& source, const std::string& target,
                        const ListedFile* expected = nullptr) override;
    bool SameEntry(const std::string& a, const std::string& b) override;
    std::optional<FileIdentity> IdentityOf(const std::string& path) override;
    std::optional<ListedFile> ListedFileOf(const std::string& path) override;
    int OpenTextFile(const std::string& path, TextMode mode) override;
    std::string ReadLine(int handle) override;
    bool AtEndOfFile(int handle) override;
    void Rewind(int handle) override;
    void WriteLine(int handle, const std::string& text) override;
    void CloseFile(int handle) override;
    void ReplaceTextFile(const std::string& path, const std::vector<std::string>& lines) override;
    std::string ProgramDirectory() override;
    bool PreviousInstance() override;
    void SetProgramTitle(const std::string& title) override;
    void StartProgram(const std::string& commandLine) override;
    void LetEventsRun() override;
    [[noreturn]] void EndProcess() override;
    void SeedRandom(std::uint32_t seed) override;
    double Random() override;
    DateTime Now() override;
    std::uint32_t VersionInfoSize(const std::string& path, std::uint32_t& handle) override;
    bool VersionInfo(const std::string& path, std::uint32_t handle, std::uint32_t size,
                     std::uint8_t* buffer) override;
    bool FirstModule(ModuleEntry& entry) override;
    bool NextModule(ModuleEntry& entry) override;
    std::vector<FileIdentity> ModuleIdentities() override;
    std::optional<FileHolder> HolderOf(const FileIdentity& file) override;
    std::vector<std::string> Drives() override;
    bool DriveReady(const std::string& drive) override;
    std::string CurrentDrive() override;
    std::string CurrentDirectory(const std::string& drive) override;
    void ChangeDirectory(const std::string& dir) override;
    void CreateDirectory(const std::string& dir) override;

    // DOS path to host path, each component matched ignoring ASCII case; raises PlatformError
    // when a component is ambiguous or the drive is unknown. A missing last component keeps the
    // name as given.
    std::string HostPathOf(const std::string& dosPath) override;
    // Host path to DOS path (longest matching drive root, upper-cased; a root is "X:"); "" when
    // no drive holds it.
    std::string DosPathOf(const std::string& hostPath) override;
    // A root inside the Wine prefix by its path there ("drive_c"), any other by its host path.
    std::string DriveMapping(const std::string& drive) override;

    // Files whose details ReadFileDetails has read from the directories the listings read
    // (the rest were asked as the single calls ask them).
    std::uint64_t DetailsFromListings() const;
    // Of those, the files whose details were read ahead with their directories' listings.
    std::uint64_t DetailsReadAhead() const;

    // Test seam: until the read-ahead of the tree walk begun last has read all it may now.
    void WaitForTreeWalk();
    // Test seam: the next copies fail after writing this many bytes (negative: never).
    void FailCopyWritesAfter(std::int64_t bytes);
    // Test seam: called once a copy (CopyFile, or a move to the home trash from another volume)
    // has written everything and before it checks its source again, so that a test can change
    // the source at that very moment. Empty: nothing is called.
    void OnCopyWritten(std::function<void()> hook);

private:
    // A directory shown current, with its way, by one group of a ReadFileDetails call, kept
    // open for the next group (HostDetails.cpp).
    struct GroupAnchor;
    // ReadFileDetails of requests whose directories may all hold a descriptor at once.
    void ReadGroupDetails(std::span<const FileDetailRequest> requests,
                          std::span<FileDetailResult> results, GroupAnchor& anchor);
    FileDetailResult ReadOneFileDetails(const FileDetailRequest& request);
    // Answers the requests whose files' details were read ahead and are still current; the
    // places of the rest, in order.
    std::vector<std::size_t> AnswerReadAhead(const std::vector<FileDetailRequest>& requests,
                                             std::vector<FileDetailResult>& results);
    // ReadFileDetails from the directories' listings and the files themselves.
    std::vector<FileDetailResult> ReadListedDetails(const std::vector<FileDetailRequest>& requests);

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace corvane
