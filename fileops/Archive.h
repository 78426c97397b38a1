#pragma once

// Archiving one found file into another directory by copy or move: the work of the destination
// dialog's Ok button, without the dialog.

#include <optional>
#include <string>

#include "platform/Platform.h"
#include "platform/Prompt.h"

namespace corvane {

// path up to and including its last backslash ("C:\WINDOWS\" for "C:\WINDOWS\SAMPLE.DLL");
// "" when it has none.
std::string DirectoryPart(const std::string& path);

// Copies source into destinationDir (the path the directory list shows, "C:\" at a root) and,
// when move is set, then deletes the source. Returns "C" + the destination file when the file
// was copied (also a move whose deletion was refused or failed; the refusal has been shown),
// "M" + the destination file when it was moved, and nothing when the dialog must stay open: the
// destination is the source's own directory, a file of that name is there and the user chose
// not to replace it, the source is not the file the platform expects there, or the copy failed
// (its message has been shown and both files are as they were). A move removes the source only
// while its name still leads to the file copied, unchanged; else both are kept and it says so.
std::optional<std::string> PerformArchive(const std::string& source,
                                          const std::string& destinationDir, bool move,
                                          Platform& platform, Prompt& prompt);

}  // namespace corvane
