#pragma once

// A file's details (status and version block) read through its directory's descriptor: by the
// details step, and by the read-ahead with the directory it reads.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

namespace corvane::host {

// What FileStamp, FileLength and the version calls give for the file name of directory dirFd;
// false when the file could not be opened for want of descriptors, so that it is asked again
// once some are free. Length, stamp and version come from one open descriptor, so they are of
// one file even when another takes its name meanwhile. A file no longer there, or no longer a
// file, is gone. name ends where its text ends (zero-terminated). onlyByThisName: a link, or a
// file with more than one name, is not read (r neither ok nor gone).
bool ReadFileStatus(int dirFd, const char* name, bool version, FileDetailResult& r,
                    bool onlyByThisName = false);

// A file's details read with its directory's listing, under the directory's watch.
struct FileAhead {
    std::uint32_t entry = 0;  // its place in the listing's entries
    bool version = false;     // its version block was read too
    FileDetailResult details;
};

// Whether the walk's caller will ask for the details of the file name (files' templates).
bool Wanted(const TreeWalkFiles& files, std::string_view name);

}  // namespace corvane::host
