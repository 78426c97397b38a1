// The main window's result list as the user reads it: the sort by a heading, the count and total
// in the status line, each row's whole path in its tooltip, and the search's progress.

#include <QHelpEvent>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QToolTip>
#include <algorithm>
#include <exception>

#include "app/core/RowOrder.h"
#include "app/ui/MainWindow.h"
#include "app/ui/WaitWindow.h"
#include "widgets/FittedColumns.h"

namespace corvane {

namespace {

const char* const kHeadings[] = {"File name", "Path", "Size", "Date", "Version", "Time"};
// Marks of the sorted column's heading: ascending, descending.
const char16_t kAscending = u'\u25B2';
const char16_t kDescending = u'\u25BC';

// The wait window shows progress at most this often.
constexpr qint64 kProgressIntervalMs = 100;

}  // namespace

void MainWindow::ShowHeading() {
    QString text;
    for (int i = 0; i < 6; ++i) {
        if (i > 0) text += QLatin1Char('\t');
        text += QString::fromLatin1(kHeadings[i]);
        if (i == sortColumn_) {
            text += QLatin1Char(' ');
            text += QChar(sortDescending_ ? kDescending : kAscending);
        }
    }
    headingRows_.Clear();
    headingRows_.AddRow(text.toStdString(), 0);
}

void MainWindow::SortByColumn(int column) {
    // While a search fills the list it lets events run: the rows stay as it put them.
    if (searching_ || column < 0 || column >= 6 || rows_.RowCount() == 0) return;
    sortDescending_ = column == sortColumn_ ? !sortDescending_ : false;
    sortColumn_ = column;
    std::vector<int> values;
    values.reserve(static_cast<std::size_t>(rows_.RowCount()));
    for (int row = 0; row < rows_.RowCount(); ++row) values.push_back(rows_.RowValue(row));
    // The rows picked, by the files they show, and the current one among them.
    std::vector<int> picked;
    for (int row : SelectedRows()) picked.push_back(rows_.RowValue(row));
    std::sort(picked.begin(), picked.end());
    const int current = SelectedRow() >= 0 ? rows_.RowValue(SelectedRow()) : 0;
    std::vector<int> sorted = SortedRows(table_, values, KeyOfColumn(column), sortDescending_);
    try {
        rows_.SetRows(sorted, table_.DisplayLines(), table_.DisplayFields());
    } catch (const std::exception&) {
        // The list keeps the rows it took; their values still name their files.
    }
    // The rows that were selected stay selected where they now stand, the current one in view.
    if (!picked.empty()) {
        QItemSelection selection;
        int currentRow = -1;
        for (int row = 0; row < rows_.RowCount(); ++row) {
            const int value = rows_.RowValue(row);
            if (!std::binary_search(picked.begin(), picked.end(), value)) continue;
            selection.select(rows_.index(row), rows_.index(row));
            if (value == current) currentRow = row;
        }
        if (currentRow >= 0) SelectRow(currentRow);
        files_->selectionModel()->select(selection, QItemSelectionModel::Select);
        if (currentRow >= 0) files_->scrollTo(rows_.index(currentRow));
    }
    ShowHeading();
}

void MainWindow::ShowHint(const QString& hint) {
    const QString& text = hint.isEmpty() ? summary_ : hint;
    if (info_->text() != text) info_->setText(text);
}

void MainWindow::RowsChanged() {
    if (summary_.isEmpty()) return;
    const QString before = summary_;
    summary_ = QString::fromStdString(corvane::SummaryText(SummarizeRows(table_, rows_)));
    // The line follows the rows unless it shows a hint or another message just now.
    if (info_->text() == before) info_->setText(summary_);
}

void MainWindow::ShowFullPathTip(QHelpEvent* event) {
    const QModelIndex i = files_->indexAt(event->pos());
    const int k = i.isValid() ? rows_.RowValue(i.row()) : 0;
    if (k < 1 || k > table_.FoundFileCount()) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(event->globalPos(), QString::fromStdString(table_.FullPathOf(k)),
                       files_->viewport(), files_->visualRect(i));
}

void MainWindow::SearchProgress(std::int64_t found, const std::string& dir) {
    if (wait_ == nullptr) return;
    if (progressShown_.isValid() && progressShown_.elapsed() < kProgressIntervalMs) return;
    progressShown_.start();
    wait_->ShowFound(found, QString::fromStdString(dir));
}

void MainWindow::DetailProgress(std::int64_t done, std::int64_t total) {
    if (wait_ == nullptr) return;
    // The first count of the details comes with the step's own text.
    if (done != 0 && progressShown_.isValid() && progressShown_.elapsed() < kProgressIntervalMs) {
        return;
    }
    progressShown_.start();
    wait_->ShowDetails(done, total);
}

}  // namespace corvane
