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
#include "search/ChunkedArray.h"
#include "search/EventPacing.h"
#include "search/ResultList.h"

namespace corvane {

inline constexpr int VersionWidth = 15;

struct FoundFile {
    std::string Path;  // directory as the search passed it, no trailing backslash
    std::string Name;  // upper case
    std::int64_t Size = 0;
    std::string Stamp;                                     // "" until the details are fetched
    std::string Version = std::string(VersionWidth, ' ');  // at least 15 characters, never cut
    // The file as its details were read: the list's actions act on this file only.
    ListedFile Listed;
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

// Raised by AddFoundFile when the table cannot take another entry: memory ran out (or, in
// theory, the positions did).
class FileTableFull : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A position in the table (1..FileCount) and a display position; 32 bits, since a disk of today
// holds far more files than 16 bits can count.
using TablePosition = std::int32_t;

class FileTable {
public:
    static constexpr int GrowStep = 10;

    void ClearFileTable();
    // Appends one entry; the table grows as long as memory lasts, then raises FileTableFull.
    void AddFoundFile(const std::string& dir, const std::string& name);
    TablePosition FoundFileCount() const { return FileCount; }
    // Directory, one backslash, name of the file at display position k (1..FileCount).
    std::string FullPathOf(int k) const;
    // Fills list with one row per file in display order (item value = position), in one go, and
    // adds to stats. The rows' texts are this table's display lines, made when a row is shown.
    // Every file is listed; past the 99th extension the statistics stop growing and say so once.
    // Reports its own failures through prompt. pacer (may be null) is ticked once per row while
    // the statistics are counted; they are stored in stats at the end only.
    void FillFileList(ResultList& list, ExtensionStats& stats, Prompt& prompt,
                      EventPacer* pacer = nullptr) const;
    // The display line of the file at display position k: its six fields, tab-separated.
    std::string DisplayLine(int k) const;
    // The same line's fields, one string each, into fields (without making the line).
    void DisplayFieldsOf(int k, std::vector<std::string>& fields) const;
    // The display lines of this table as a list's rows ask for them: a row of an earlier filling
    // of the table (cleared since) has an empty text, so it can never stand for the new file at
    // its position. The table must outlive the rows.
    RowTextSource DisplayLines() const;
    // The fields of those lines, alike.
    RowFieldsSource DisplayFields() const;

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
    ChunkedArray<FoundFile> FoundFiles;  // entry 0 unused
    TablePosition FileCount = 0;
    std::vector<TablePosition> SortOrder;  // entry 0 unused

private:
    // Which filling of the table this is; changed by every clear, unique among all tables.
    std::uint64_t generation_ = NewGeneration();
    static std::uint64_t NewGeneration();
};

// Text after the first ".", "" when there is none or it is last.
std::string ExtensionOf(const std::string& name);

// The text form of a modification stamp kept in FoundFile::Stamp ("1995-03-15 14:05:09"), and
// back; nothing for a text that is no stamp (an empty Stamp included).
std::string StampText(const DateTime& stamp);
std::optional<DateTime> StampDateTime(const std::string& text);

// A version text as the Version field keeps it: blanks added on the right up to 15 characters; a
// longer text is kept whole.
std::string FitVersionField(const std::string& text);

}  // namespace corvane
