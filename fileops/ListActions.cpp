#include "fileops/ListActions.h"

#include <utility>

#include "fileops/Deletion.h"
#include "fileops/ExpectedFile.h"
#include "platform/AppTitle.h"

namespace corvane {

namespace {

constexpr const char* ConfirmDeletePrefix = "OK to delete ";
constexpr const char* ConfirmDeleteSuffix = "?";
constexpr const char* CopiedPrefix = "Copied ";
constexpr const char* MovedPrefix = "Moved ";
constexpr const char* ArchiveJoin = " to ";

std::string AsciiUpper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace

ListActions::ListActions(ResultList& list, const FileTable& table, OperationLogs& logs,
                         Platform& platform, Prompt& prompt,
                         ArchiveDestinationAsker askArchiveDestination)
    : list_(list),
      table_(table),
      logs_(logs),
      platform_(platform),
      prompt_(prompt),
      askArchiveDestination_(std::move(askArchiveDestination)) {}

std::optional<ListedFile> ListActions::ListedFileOfRow(int row) const {
    if (!PathOfRow(row)) return std::nullopt;
    const ListedFile& listed = table_.AtDisplay(list_.RowValue(row)).Listed;
    if (!listed.Known()) return std::nullopt;
    return listed;
}

std::optional<std::string> ListActions::PathOfRow(int row) const {
    if (row < 0 || row >= list_.RowCount()) return std::nullopt;
    const int position = list_.RowValue(row);
    if (position < 1 || position > table_.FoundFileCount()) return std::nullopt;
    // The row's text is the display line the table gave it when the list was filled; a table
    // rebuilt since holds another file at that position, with another line.
    if (list_.RowText(row) != table_.DisplayLine(position)) return std::nullopt;
    return table_.FullPathOf(position);
}

bool ListActions::DeleteSelectedFile(int selectedRow, bool notdelete) {
    status_.clear();
    const std::optional<std::string> path = PathOfRow(selectedRow);
    if (!path) return false;
    if (!notdelete) {
        const MessageAnswer answer =
            prompt_.Message({ConfirmDeletePrefix + *path + ConfirmDeleteSuffix, AppTitle,
                             MessageIcon::Stop, MessageButtons::YesNo, MessageAnswer::No});
        if (answer != MessageAnswer::Yes) return false;
    }
    if (!DeleteRowFile(selectedRow, *path, prompt_)) return false;
    list_.RemoveRow(selectedRow);
    return true;
}

bool ListActions::DeleteRowFile(int row, const std::string& path, Prompt& prompt) {
    const ExpectedFileScope expected(platform_, path, ListedFileOfRow(row));
    // Before the line is logged: a file that is not the row's, or one the user keeps rather
    // than lose for good, is no deletion.
    Removal removal = Removal::ToTrash;
    try {
        if (!platform_.TrashCanTake(path)) {
            const MessageAnswer answer =
                prompt.Message({NoTrashQuestion(path), AppTitle, MessageIcon::Question,
                                MessageButtons::YesNo, MessageAnswer::No});
            if (answer != MessageAnswer::Yes) return false;
            removal = Removal::ForGood;
        }
    } catch (const FileChangedError&) {
        prompt.Message({ChangedSinceSearchMessage(path), AppTitle, MessageIcon::None,
                        MessageButtons::Ok, MessageAnswer::Ok});
        return false;
    } catch (const std::exception&) {
        // A file that cannot be asked about (gone, unreadable): the deletion reports why.
    }
    // Logged before the attempt: a deletion that then fails keeps its line.
    logs_.AppendDeletionLine(list_.RowText(row));
    std::optional<FileHolder> holder;
    DeletionContext context;
    context.holder = &holder;
    if (!DeleteFoundFile(path, platform_, prompt, removal, context)) {
        if (holder) status_ = HolderText(path, *holder);
        return false;
    }
    return true;
}

std::string ListActions::ArchiveMessage(const std::string& source, const std::string& result) {
    const char* verb = nullptr;
    if (!result.empty() && result.front() == 'C') verb = CopiedPrefix;
    if (!result.empty() && result.front() == 'M') verb = MovedPrefix;
    if (verb == nullptr) return {};
    return verb + source + ArchiveJoin + AsciiUpper(result.substr(1));
}

bool ListActions::ArchiveSelectedFile(int selectedRow) {
    status_.clear();
    const std::optional<std::string> source = PathOfRow(selectedRow);
    if (!source || !askArchiveDestination_) return false;
    // The copy and the move's removal take the row's file only.
    const ExpectedFileScope expected(platform_, *source, ListedFileOfRow(selectedRow));
    const std::string result = askArchiveDestination_(*source);
    if (result == *source || result.empty()) return false;
    const std::string message = ArchiveMessage(*source, result);
    if (message.empty()) return false;
    prompt_.Message({message, AppTitle, MessageIcon::None, MessageButtons::Ok, MessageAnswer::Ok});
    logs_.AppendArchiveLine(message);
    list_.RemoveRow(selectedRow);
    return true;
}

}  // namespace corvane
