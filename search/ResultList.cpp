#include "search/ResultList.h"

namespace corvane {

RowListModel::RowListModel(QObject* parent) : QAbstractListModel(parent) {}

int RowListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : RowCount();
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
    if (values_.empty() && !textOf_) return;
    beginResetModel();
    values_.clear();
    texts_.clear();
    textOf_ = nullptr;
    endResetModel();
}

void RowListModel::KeepTexts() {
    if (!textOf_) return;
    std::vector<std::string> texts;
    texts.reserve(values_.size());
    for (int v : values_) texts.push_back(textOf_(v));
    texts_ = std::move(texts);
    textOf_ = nullptr;
}

void RowListModel::AddRow(const std::string& text, int value) {
    KeepTexts();
    const int at = RowCount();
    beginInsertRows(QModelIndex(), at, at);
    values_.push_back(value);
    texts_.push_back(text);
    endInsertRows();
}

void RowListModel::SetRows(std::vector<int> values, RowTextSource textOf) {
    beginResetModel();
    values_ = std::move(values);
    texts_.clear();
    texts_.shrink_to_fit();
    textOf_ = std::move(textOf);
    endResetModel();
}

int RowListModel::RowCount() const { return static_cast<int>(values_.size()); }

std::string RowListModel::RowText(int row) const {
    const int value = values_.at(static_cast<std::size_t>(row));
    return textOf_ ? textOf_(value) : texts_[static_cast<std::size_t>(row)];
}

int RowListModel::RowValue(int row) const { return values_.at(static_cast<std::size_t>(row)); }

void RowListModel::RemoveRow(int row) {
    if (row < 0 || row >= RowCount()) return;
    beginRemoveRows(QModelIndex(), row, row);
    values_.erase(values_.begin() + row);
    if (!textOf_) texts_.erase(texts_.begin() + row);
    endRemoveRows();
}

}  // namespace corvane
