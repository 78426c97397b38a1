// The list actions on a selection of rows: one question or one destination for all of them,
// then each file through the same checks, log lines and operations as a single row, and one
// summary of the files that were refused instead of a box for each.

#include <algorithm>
#include <map>
#include <utility>

#include "fileops/Archive.h"
#include "fileops/Deletion.h"
#include "fileops/ExpectedFile.h"
#include "fileops/ListActions.h"
#include "platform/AppTitle.h"

namespace corvane {

namespace {

constexpr const char* ConfirmManyPrefix = "Delete these ";
constexpr const char* ConfirmManySuffix = " files ?";
constexpr const char* NotDeletedSuffix = " files were not deleted:";
constexpr const char* NotArchivedSuffix = " files were not archived:";
constexpr const char* ArchivedSuffix = " files archived:";
constexpr const char* CopiedNotMoved = "Copied, not moved";
constexpr const char* KeptAtYourAnswer = "Kept, as you answered";
constexpr const char* AndMorePrefix = "... and ";
constexpr const char* AndMoreSuffix = " more";
// A summary names at most this many files of each kind; the rest are counted.
constexpr std::size_t NamedPerGroup = 8;

// Passes every question on to the user and keeps the plain messages (the reasons a file was
// refused) for the summary, so that a selection does not bring up a box per file.
class CollectingPrompt : public Prompt {
public:
    explicit CollectingPrompt(Prompt& user) : user_(user) {}

    MessageAnswer Message(const MessageRequest& request) override {
        if (request.buttons != MessageButtons::Ok) return user_.Message(request);
        kept_.push_back(request.text);
        return MessageAnswer::Ok;
    }
    std::optional<std::string> Input(const InputRequest& request) override {
        return user_.Input(request);
    }
    void Beep() override { user_.Beep(); }

    // The kept messages as one line (a two-line message joined by " - "); fallback when none.
    std::string Reason(const char* fallback) const {
        std::string reason;
        for (const std::string& text : kept_) {
            if (!reason.empty()) reason += " - ";
            for (char c : text) {
                if (c == '\r') {
                    reason += " - ";
                } else {
                    reason += c;
                }
            }
        }
        return reason.empty() ? std::string(fallback) : reason;
    }
    void Clear() { kept_.clear(); }

private:
    Prompt& user_;
    std::vector<std::string> kept_;
};

// The refused files of a selection, grouped by their reason in the order the reasons came up.
class Refusals {
public:
    void Add(const std::string& reason, const std::string& path) {
        if (groups_.count(reason) == 0) order_.push_back(reason);
        groups_[reason].push_back(path);
        ++count_;
    }
    int Count() const { return count_; }
    // "reason:" and the files, one a line, each group after a blank line.
    std::string Text() const {
        std::string text;
        for (const std::string& reason : order_) {
            text += "\r\r" + reason + ":";
            const std::vector<std::string>& paths = groups_.at(reason);
            for (std::size_t i = 0; i < paths.size() && i < NamedPerGroup; ++i) {
                text += "\r" + paths[i];
            }
            if (paths.size() > NamedPerGroup) {
                text += "\r" + std::string(AndMorePrefix) +
                        std::to_string(paths.size() - NamedPerGroup) + AndMoreSuffix;
            }
        }
        return text;
    }

private:
    std::vector<std::string> order_;
    std::map<std::string, std::vector<std::string>> groups_;
    int count_ = 0;
};

void ShowSummary(Prompt& prompt, const std::string& text) {
    prompt.Message({text, AppTitle, MessageIcon::None, MessageButtons::Ok, MessageAnswer::Ok});
}

// The rows in list order, each once.
std::vector<int> Ordered(std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

}  // namespace

SelectionOutcome ListActions::DeleteSelectedFiles(std::vector<int> rows, bool notdelete) {
    status_.clear();
    std::vector<std::pair<int, std::string>> files;
    for (int row : Ordered(std::move(rows))) {
        if (std::optional<std::string> path = PathOfRow(row)) files.emplace_back(row, *path);
    }
    SelectionOutcome outcome;
    if (files.empty()) return outcome;
    if (files.size() == 1) {
        // A refused single file has had its own box and keeps its row.
        outcome.removed = DeleteSelectedFile(files.front().first, notdelete) ? 1 : 0;
        outcome.wentAhead = outcome.removed == 1;
        return outcome;
    }
    const int count = static_cast<int>(files.size());
    if (!notdelete) {
        const MessageAnswer answer = prompt_.Message(
            {ConfirmManyPrefix + std::to_string(count) + ConfirmManySuffix, AppTitle,
             MessageIcon::Question, MessageButtons::YesNo, MessageAnswer::No});
        if (answer != MessageAnswer::Yes) return outcome;
    }
    outcome.wentAhead = true;
    CollectingPrompt collecting(prompt_);
    Refusals refusals;
    std::vector<int> gone;
    for (const auto& [row, path] : files) {
        // The same checks and log line as for one row; the questions still go to the user.
        collecting.Clear();
        if (DeleteRowFile(row, path, collecting)) {
            gone.push_back(row);
        } else {
            refusals.Add(collecting.Reason(KeptAtYourAnswer), path);
        }
    }
    // From the bottom up, so the rows still to go keep their numbers.
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) list_.RemoveRow(*it);
    outcome.removed = static_cast<int>(gone.size());
    outcome.refused = refusals.Count();
    if (refusals.Count() > 0) {
        ShowSummary(prompt_, std::to_string(refusals.Count()) + " of " + std::to_string(count) +
                                 NotDeletedSuffix + refusals.Text());
    }
    return outcome;
}

SelectionOutcome ListActions::ArchiveSelectedFiles(std::vector<int> rows) {
    status_.clear();
    std::vector<std::pair<int, std::string>> files;
    for (int row : Ordered(std::move(rows))) {
        if (std::optional<std::string> path = PathOfRow(row)) files.emplace_back(row, *path);
    }
    SelectionOutcome outcome;
    if (files.empty()) return outcome;
    if (files.size() == 1) {
        outcome.removed = ArchiveSelectedFile(files.front().first) ? 1 : 0;
        outcome.wentAhead = outcome.removed == 1;
        return outcome;
    }
    if (!askArchiveChoice_) return outcome;
    const int count = static_cast<int>(files.size());
    const std::optional<ArchiveChoice> choice = askArchiveChoice_(count);
    if (!choice) return outcome;
    outcome.wentAhead = true;
    CollectingPrompt collecting(prompt_);
    Refusals refusals;
    Refusals notMoved;
    std::vector<std::string> done;
    std::vector<int> gone;
    for (const auto& [row, source] : files) {
        collecting.Clear();
        // The copy and the move's removal take the row's file only.
        const ExpectedFileScope expected(platform_, source, ListedFileOfRow(row));
        const std::optional<std::string> result =
            PerformArchive(source, choice->destinationDir, choice->move, platform_, collecting);
        if (!result || result->empty()) {
            refusals.Add(collecting.Reason(KeptAtYourAnswer), source);
            continue;
        }
        const std::string message = ArchiveMessage(source, *result);
        logs_.AppendArchiveLine(message);
        done.push_back(message);
        // A move whose source could not be deleted is a copy; the row goes as after any copy.
        if (choice->move && result->front() == 'C') {
            const std::string why = collecting.Reason("");
            notMoved.Add(why.empty() ? CopiedNotMoved : CopiedNotMoved + std::string(" - ") + why,
                         source);
        }
        gone.push_back(row);
    }
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) list_.RemoveRow(*it);
    outcome.removed = static_cast<int>(gone.size());
    outcome.refused = refusals.Count();

    std::string summary;
    if (!done.empty()) {
        summary = std::to_string(done.size()) + " of " + std::to_string(count) + ArchivedSuffix;
        for (std::size_t i = 0; i < done.size() && i < NamedPerGroup; ++i) {
            summary += "\r" + done[i];
        }
        if (done.size() > NamedPerGroup) {
            summary += "\r" + std::string(AndMorePrefix) +
                       std::to_string(done.size() - NamedPerGroup) + AndMoreSuffix;
        }
        summary += notMoved.Text();
    }
    if (refusals.Count() > 0) {
        if (!summary.empty()) summary += "\r\r";
        summary += std::to_string(refusals.Count()) + " of " + std::to_string(count) +
                   NotArchivedSuffix + refusals.Text();
    }
    ShowSummary(prompt_, summary);
    return outcome;
}

}  // namespace corvane
