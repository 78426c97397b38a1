#pragma once

// The rows of a result list: each row's display text and its item value (the display position
// of its file-table entry). The list filling writes through this interface; the main window
// shows a RowListModel in its list view; tests use the model without a view.

#include <QAbstractListModel>
#include <string>
#include <vector>

namespace corvane {

class ResultList {
public:
    virtual ~ResultList() = default;
    virtual void Clear() = 0;
    virtual void AddRow(const std::string& text, int value) = 0;
    virtual int RowCount() const = 0;
    virtual std::string RowText(int row) const = 0;
    virtual int RowValue(int row) const = 0;
    virtual void RemoveRow(int row) = 0;
};

// The list's rows as a Qt model: the display role (and the accessible text) is the display line
// with its tabs, Qt::UserRole the item value.
class RowListModel : public QAbstractListModel, public ResultList {
    Q_OBJECT
public:
    explicit RowListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void Clear() override;
    void AddRow(const std::string& text, int value) override;
    int RowCount() const override;
    std::string RowText(int row) const override;
    int RowValue(int row) const override;
    void RemoveRow(int row) override;

private:
    struct Row {
        std::string text;
        int value;
    };
    std::vector<Row> rows_;
};

}  // namespace corvane
