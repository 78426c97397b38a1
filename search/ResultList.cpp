/*
 * Holds list rows in one of two forms and serves them to Qt views. Rows added singly store their
 * text in texts_, parallel to values_; rows set in bulk keep only values_ and get their text from
 * textOf_ on each read. AddRow converts the second form to the first before appending, so the two
 * never mix. Changes to the set of rows are bracketed by the model's begin and end calls, which
 * keep views in step.
 */
#include "search/ResultList.h"

namespace corvane {

// "A\t\tB" gives "A", "" and "B"; an empty text gives one empty field, not none.
void SplitFields(const std::string& text, std::vector<std::string>& fields) {
    std::size_t n = 0;
    std::size_t from = 0;
    for (;;) {
        const std::size_t tab = text.find('\t', from);
        if (fields.size() <= n) fields.emplace_back();
        fields[n++].assign(text, from, tab == std::string::npos ? std::string::npos : tab - from);
        if (tab == std::string::npos) break;
        from = tab + 1;
    }
    // Drops strings left over from an earlier text with more fields.
    fields.resize(n);
}

RowListModel::RowListModel(QObject* parent) : QAbstractListModel(parent) {}

int RowListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : RowCount();
}

QModelIndex RowListModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || row >= RowCount() || column != 0 || parent.isValid()) return {};
    return createIndex(row, column);
}

QVariant RowListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= RowCount()) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return QString::fromStdString(RowText(index.row()));
        case Qt::UserRole:
            return values_[static_cast<std::size_t>(index.row())];
        default:
            return {};
    }
}

void RowListModel::Clear() {
    // A source without rows still goes through the reset, so that it is released.
    if (values_.empty() && !textOf_) return;
    beginResetModel();
    values_.clear();
    texts_.clear();
    textOf_ = nullptr;
    fieldsOf_ = nullptr;
    endResetModel();
}

void RowListModel::KeepTexts() {
    if (!textOf_) return;
    // Built aside, so a source that raises midway leaves the rows as they were.
    std::vector<std::string> texts;
    texts.reserve(values_.size());
    for (int v : values_) texts.push_back(textOf_(v));
    texts_ = std::move(texts);
    textOf_ = nullptr;
    fieldsOf_ = nullptr;
}

void RowListModel::AddRow(const std::string& text, int value) {
    // Must precede the push to values_, or the source would be asked for the new row too.
    KeepTexts();
    const int at = RowCount();
    beginInsertRows(QModelIndex(), at, at);
    values_.push_back(value);
    texts_.push_back(text);
    endInsertRows();
}

void RowListModel::SetRows(std::vector<int> values, RowTextSource textOf,
                           RowFieldsSource fieldsOf) {
    beginResetModel();
    values_ = std::move(values);
    texts_.clear();
    texts_.shrink_to_fit();
    textOf_ = std::move(textOf);
    fieldsOf_ = textOf_ ? std::move(fieldsOf) : nullptr;
    endResetModel();
}

int RowListModel::RowCount() const { return static_cast<int>(values_.size()); }

std::string RowListModel::RowText(int row) const {
    // at() raises on a bad row before the unchecked index into texts_ is reached.
    const int value = values_.at(static_cast<std::size_t>(row));
    return textOf_ ? textOf_(value) : texts_[static_cast<std::size_t>(row)];
}

void RowListModel::RowFields(int row, std::vector<std::string>& fields) const {
    if (!fieldsOf_) {
        SplitFields(RowText(row), fields);
        return;
    }
    fieldsOf_(values_.at(static_cast<std::size_t>(row)), fields);
}

int RowListModel::RowValue(int row) const { return values_.at(static_cast<std::size_t>(row)); }

void RowListModel::TakeRows(RowListModel& from) {
    if (&from == this) return;
    from.beginResetModel();
    beginResetModel();
    values_ = std::move(from.values_);
    texts_ = std::move(from.texts_);
    textOf_ = std::move(from.textOf_);
    fieldsOf_ = std::move(from.fieldsOf_);
    // A moved-from std::function may still hold a callable, so from is emptied explicitly.
    from.values_.clear();
    from.texts_.clear();
    from.textOf_ = nullptr;
    from.fieldsOf_ = nullptr;
    endResetModel();
    from.endResetModel();
}

void RowListModel::RemoveRow(int row) {
    if (row < 0 || row >= RowCount()) return;
    beginRemoveRows(QModelIndex(), row, row);
    values_.erase(values_.begin() + row);
    // With a source set texts_ is empty, and erasing from it would be undefined.
    if (!textOf_) texts_.erase(texts_.begin() + row);
    endRemoveRows();
}

}  // namespace corvane
