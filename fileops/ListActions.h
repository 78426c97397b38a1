#pragma once

// What the result list's drops, the Delete key and the File menu's Delete and Archive do with
// the selected row: delete its file after confirmation, or archive it through the destination
// dialog, logging each operation and removing the row when the file has gone or been archived.

#include <functional>
#include <optional>
#include <string>

#include "fileops/OperationLogs.h"
#include "platform/Platform.h"
#include "platform/Prompt.h"
#include "search/FileTable.h"
#include "search/ResultList.h"

namespace corvane {

// Shows the destination dialog for source and returns its outcome: "C" or "M" followed by the
// destination file, or source unchanged when nothing was done.
using ArchiveDestinationAsker = std::function<std::string(const std::string& source)>;

class ListActions {
public:
    // All references must outlive the object. list holds the rows that table filled.
    ListActions(ResultList& list, const FileTable& table, OperationLogs& logs, Platform& platform,
                Prompt& prompt, ArchiveDestinationAsker askArchiveDestination);

    // The full path of the file that row (0-based, -1 for none) shows; nothing when there is no
    // such row, or when the row was not made from the table as it stands now (a search rebuilt
    // the table since): such a row never acts.
    std::optional<std::string> PathOfRow(int row) const;

    // Both return true when the row was removed from the list; a row that PathOfRow does not
    // accept is ignored. notdelete: delete without asking "OK to delete ...?". Either acts
    // only on the file the row was listed with: another file under its path (renamed over it,
    // a directory on the way swapped) is refused and the row kept. A file no trash can take is
    // deleted for good only when the user says so; else it and its row are kept, unlogged.
    bool DeleteSelectedFile(int selectedRow, bool notdelete);
    bool ArchiveSelectedFile(int selectedRow);

    // What the status line should say after the last action: the process holding a file that
    // was refused as in use ("<path> is in use by <name> (process <id>)"); "" otherwise.
    const std::string& StatusText() const { return status_; }

private:
    // The file the row was listed with, when the search knew it.
    std::optional<ListedFile> ListedFileOfRow(int row) const;
    void Show(const std::string& text);

    ResultList& list_;
    const FileTable& table_;
    OperationLogs& logs_;
    Platform& platform_;
    Prompt& prompt_;
    ArchiveDestinationAsker askArchiveDestination_;
    std::string status_;
};

}  // namespace corvane
