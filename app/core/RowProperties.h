#pragma once

// The Properties of one listed file, as the row menu shows them: its name and paths, its size
// in bytes, its date and time, its version, and whether a running program holds it.

#include <string>

#include "platform/Platform.h"
#include "search/FileTable.h"

namespace corvane {

// The text of the Properties box for the file at display position position of table (lines
// separated by carriage returns). The in-use check is asked now.
std::string RowPropertiesText(const FileTable& table, int position, Platform& platform);

}  // namespace corvane
