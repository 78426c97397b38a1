#pragma once

// The store of one search: every file found, the display order, and the per-extension
// statistics gathered while the result list is filled.

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/Prompt.h"
#include "search/ResultList.h"

namespace corvane {

inline constexpr int VersionWidth = 15;

struct FoundFile {
    std::string Path;  // directory as the search passed it, no trailing backslash
    std::string Name;  // upper case
    std::int64_t Size = 0;
    std::string Stamp;                                     // "" until the details are fetched
    std::string Version = std::string(VersionWidth, ' ');  // always exactly 15 characters
};

struct ExtStat {
    std::string Ext;
    std::int64_t Files = 0;
    std::int64_t Size = 0;
    std::int32_t Dups = 0;
    std::int64_t DupSize = 0;
};

// Read by the analysis window; reset (ExtCount = 0) at the start of every search.
struct ExtensionStats {
    std::array<ExtStat, 101> ExtStats{};
    std::int16_t ExtCount = 0;
};

// Raised by AddFoundFile when the table cannot take another entry.
class FileTableFull : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FileTable {
public:
    static constexpr int GrowStep = 10;
    static constexpr int MaxEntries = 32767;

    void ClearFileTable();
    // Appends one entry; raises FileTableFull past 32767 entries.
    void AddFoundFile(const std::string& dir, const std::string& name);
    std::int16_t FoundFileCount() const { return FileCount; }
    // Directory, one backslash, name of the file at display position k (1..FileCount).
    std::string FullPathOf(int k) const;
    // Empties list, adds one display line per file in display order (item value = position),
    // adds to stats. Reports its own failures through prompt.
    void FillFileList(ResultList& list, ExtensionStats& stats, Prompt& prompt) const;
    // The display line of the file at display position k.
    std::string DisplayLine(int k) const;

    // Entry at display position k.
    FoundFile& AtDisplay(int k) {
        return FoundFiles[static_cast<std::size_t>(SortOrder[static_cast<std::size_t>(k)])];
    }
    const FoundFile& AtDisplay(int k) const {
        return FoundFiles[static_cast<std::size_t>(SortOrder[static_cast<std::size_t>(k)])];
    }
    // Highest index of FoundFiles (its capacity as the table counts it).
    int Capacity() const {
        return FoundFiles.empty() ? 0 : static_cast<int>(FoundFiles.size()) - 1;
    }

    // Kept public for the sort, the duplicate filter and the detail step, which work on them
    // directly; other code uses the operations above.
    std::vector<FoundFile> FoundFiles;  // entry 0 unused
    std::int16_t FileCount = 0;
    std::vector<std::int16_t> SortOrder;  // entry 0 unused
};

// Text after the first ".", "" when there is none or it is last.
std::string ExtensionOf(const std::string& name);

// The text form of a modification stamp kept in FoundFile::Stamp ("1995-03-15 14:05:09"), and
// back; nothing for a text that is no stamp (an empty Stamp included).
std::string StampText(const DateTime& stamp);
std::optional<DateTime> StampDateTime(const std::string& text);

// A version text stored in the fixed-width Version field: blanks added on the right, or cut.
std::string FitVersionField(const std::string& text);

}  // namespace corvane
