#pragma once

// Deleting one found file, refusing a library that a running program has loaded. Every refusal
// and failure is shown to the user here; callers act only on the result.

#include <string>

#include "platform/Platform.h"
#include "platform/Prompt.h"

namespace corvane {

// Where a deleted file goes: the user's deletions to the Trash, from where they can be restored;
// the source of a finished move is removed for good (its copy is the file now).
enum class Removal { ToTrash, ForGood };

// True when the file was deleted. A path ending in exactly "DLL" or "VBX" is first checked
// against the loaded modules; any other ending (lower case included) is not checked.
bool DeleteFoundFile(const std::string& path, Platform& platform, Prompt& prompt,
                     Removal removal = Removal::ForGood);

// True when some loaded module's file path equals path (exact, case-sensitive), or when path
// leads to the very file a loaded module comes from (another drive showing the same tree, a
// linked directory, a path longer than a module entry holds). Raises when the modules cannot
// be enumerated.
bool IsModuleLoaded(const std::string& path, Platform& platform);

}  // namespace corvane
