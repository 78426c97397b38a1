#pragma once

// The details of every listed file: size, modification stamp and, for program files, the file
// version from the file's version resource.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"
#include "platform/Prompt.h"
#include "search/EventPacing.h"
#include "search/FileTable.h"

namespace corvane {

// Fills Size, Stamp and Version of the entries 1..FileCount in display order. A file no longer
// there is dropped from the table (FileCount counts the rest). On the first file that cannot be
// measured or dated for another reason: sets searchFailed, shows "Error getting file info" and
// stops; that entry and all later ones keep what they had. progress (may be empty) is told the
// files read so far and the total, at the start and after each batch of files. Pending events
// run at least every EventInterval, through pacer (or, when it is null, the platform's own
// LetEventsRun): the files are read in batches sized to take a fraction of that time.
void GetCompleteInfo(
    FileTable& table, Platform& platform, Prompt& prompt, bool& searchFailed,
    const std::function<void(TablePosition done, TablePosition total)>& progress = {},
    EventPacer* pacer = nullptr);

// The file version of path as "1.00.00.950", or "(n/a)" when the file has no readable version
// block. Not fitted to the 15-character field (the caller does that).
std::string VersionText(Platform& platform, const std::string& path);

// The version text of a version block in the 16-bit layout, "(n/a)" when it is too short.
std::string VersionTextOfBlock(const std::vector<std::uint8_t>& block);

// True when the last three characters of path are DLL, VBX, EXE or VXD (upper case).
bool HasVersionedExtension(std::string_view path);

}  // namespace corvane
