#pragma once

// Deleting one found file, refusing a library that a running program has loaded. Every refusal
// and failure is shown to the user here; callers act only on the result.

#include <string>

#include "platform/Platform.h"
#include "platform/Prompt.h"

namespace corvane {

// True when the file was deleted. A path ending in exactly "DLL" or "VBX" is first checked
// against the loaded modules; any other ending (lower case included) is not checked.
bool DeleteFoundFile(const std::string& path, Platform& platform, Prompt& prompt);

// True when some loaded module's file path equals path (exact, case-sensitive).
bool IsModuleLoaded(const std::string& path, Platform& platform);

}  // namespace corvane
