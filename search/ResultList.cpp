#include "search/ResultList.h"

namespace corvane {

RowListModel::RowListModel(QObject* parent) : QAbstractListModel(parent) {}

int RowListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant RowListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= RowCount()) return {};
    const Row& r = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return QString::fromStdString(r.text);
        case Qt::UserRole:
            return r.value;
        default:
            return {};
    }
}

void RowListModel::Clear() {
    if (rows_.empty()) return;
    beginResetModel();
    rows_.clear();
    endResetModel();
}

void RowListModel::AddRow(const std::string& text, int value) {
    const int at = RowCount();
    beginInsertRows(QModelIndex(), at, at);
    rows_.push_back({text, value});
    endInsertRows();
}

int RowListModel::RowCount() const { return static_cast<int>(rows_.size()); }

std::string RowListModel::RowText(int row) const { return rows_.at(static_cast<std::size_t>(row)).text; }

int RowListModel::RowValue(int row) const { return rows_.at(static_cast<std::size_t>(row)).value; }

void RowListModel::RemoveRow(int row) {
    if (row < 0 || row >= RowCount()) return;
    beginRemoveRows(QModelIndex(), row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

}  // namespace corvane
