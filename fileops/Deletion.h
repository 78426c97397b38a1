#pragma once

// Deleting one found file, refusing a file that a running program has mapped. Every refusal
// and failure is shown to the user here; callers act only on the result.

#include <optional>
#include <string>

#include "platform/Platform.h"
#include "platform/Prompt.h"

namespace corvane {

// Where a deleted file goes: the user's deletions to the Trash, from where they can be restored;
// the source of a finished move is removed for good (its copy is the file now).
enum class Removal { ToTrash, ForGood };

// What a deletion knows besides the path, and what it tells back.
struct DeletionContext {
    // The file that must be the one removed (the source of a move as it was copied); nothing:
    // whatever the platform expects of the path.
    const ListedFile* expected = nullptr;
    // Set when the file was refused because a running process has it mapped, when that
    // process could be named.
    std::optional<FileHolder>* holder = nullptr;
};

// True when the file was deleted. The file is first checked against the files the running
// processes have mapped (libraries, programs, any file): a mapped file is kept.
bool DeleteFoundFile(const std::string& path, Platform& platform, Prompt& prompt,
                     Removal removal = Removal::ForGood, DeletionContext context = {});

// True when some loaded module's file path equals path (exact, case-sensitive), or when path
// leads to the very file a loaded module comes from (another drive showing the same tree, a
// linked directory, a path longer than a module entry holds). Raises when the modules cannot
// be enumerated.
bool IsModuleLoaded(const std::string& path, Platform& platform);

// The status line's words for a file a process holds: "<path> is in use by <name> (process
// <id>)".
std::string HolderText(const std::string& path, const FileHolder& holder);

// The texts of the questions and refusals about one file.
std::string ChangedSinceSearchMessage(const std::string& path);
std::string NoTrashQuestion(const std::string& path);
std::string ChangedWhileMovedMessage(const std::string& path);

}  // namespace corvane
