#pragma once

// What the result list's drops, the Delete key and the File menu's Delete and Archive do with
// the selected row: delete its file after confirmation, or archive it through the destination
// dialog, logging each operation and removing the row when the file has gone or been archived.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fileops/OperationLogs.h"
#include "platform/Platform.h"
#include "platform/Prompt.h"
#include "search/FileTable.h"
#include "search/ResultList.h"

namespace corvane {

// Shows the destination dialog for source and returns its outcome: "C" or "M" followed by the
// destination file, or source unchanged when nothing was done.
using ArchiveDestinationAsker = std::function<std::string(const std::string& source)>;

// Where many files go at once, chosen once for all of them.
struct ArchiveChoice {
    std::string destinationDir;  // as the directory list shows it
    bool move = false;
};
// Asks for the destination of count files; nothing when the user cancelled.
using ArchiveChoiceAsker = std::function<std::optional<ArchiveChoice>(int count)>;

// What an action on several rows did: how many rows were removed, how many files refused.
struct SelectionOutcome {
    bool wentAhead = false;  // false: declined at the question, cancelled, or nothing to act on
    int removed = 0;
    int refused = 0;
};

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

    // The same for the rows of a selection (any order; rows PathOfRow does not accept are left
    // out). One row goes as above; several are asked about once ("Delete these N files ?", or
    // one destination), then each file goes its own way through the checks, the log and the
    // Trash or the copy; the files refused keep their rows, and one box at the end says which
    // were refused and why.
    SelectionOutcome DeleteSelectedFiles(std::vector<int> rows, bool notdelete);
    SelectionOutcome ArchiveSelectedFiles(std::vector<int> rows);
    void SetArchiveChoiceAsker(ArchiveChoiceAsker ask) { askArchiveChoice_ = std::move(ask); }
    const ArchiveChoiceAsker& ChoiceAsker() const { return askArchiveChoice_; }

    // What the status line should say after the last action: the process holding a file that
    // was refused as in use ("<path> is in use by <name> (process <id>)"); "" otherwise.
    const std::string& StatusText() const { return status_; }

private:
    // The file the row was listed with, when the search knew it.
    std::optional<ListedFile> ListedFileOfRow(int row) const;
    // The checks, the log line and the deletion of one row's file, its messages through prompt;
    // the row itself is left to the caller. True when the file is gone.
    bool DeleteRowFile(int row, const std::string& path, Prompt& prompt);
    // "Copied <source> to <DESTINATION>" or "Moved …" for an archive's result ("C…" or "M…"
    // and the destination); "" for any other result.
    static std::string ArchiveMessage(const std::string& source, const std::string& result);

    ResultList& list_;
    const FileTable& table_;
    OperationLogs& logs_;
    Platform& platform_;
    Prompt& prompt_;
    ArchiveDestinationAsker askArchiveDestination_;
    ArchiveChoiceAsker askArchiveChoice_;
    std::string status_;
};

}  // namespace corvane
