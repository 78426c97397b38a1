#pragma once

// File, Export List: the rows of the result list as a CSV file (RFC 4180: a header line, fields
// quoted where they hold a comma, a quote or a line end, lines ending in CR LF; UTF-8), written
// beside the target and renamed over it, so an old file survives any failure.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/Prompt.h"
#include "search/FileTable.h"
#include "search/ResultList.h"

namespace corvane {

// One exported row: what the list shows of one file, and where it is on the host.
struct ExportRow {
    std::string name;
    std::string dosPath;
    std::string hostPath;  // "" when the path cannot be resolved (an ambiguous name)
    std::int64_t size = 0;
    std::string modified;  // ISO 8601 local date and time, "1995-03-15T14:05:09"; "" when unknown
    std::string version;   // as the list shows it, without the field's padding
};

// The rows of list given by rowsInOrder (the order shown) whose files are in table as it stands
// (a row of an earlier search is left out, as it can be acted on no more).
std::vector<ExportRow> ExportRows(const ResultList& list, const std::vector<int>& rowsInOrder,
                                  const FileTable& table, Platform& platform);

// The CSV text: the header line, then one line per row. Bytes that are not UTF-8 become U+FFFD.
std::string ListCsv(const std::vector<ExportRow>& rows);

// Writes text to hostPath: an existing file there is replaced only when the user says so; the
// text goes into a temporary file beside it that is renamed over it once complete. True when
// written; a refusal or a failure (its message shown through prompt) leaves the old file as it
// was.
bool ExportToFile(const std::string& hostPath, const std::string& text, Prompt& prompt);

}  // namespace corvane
