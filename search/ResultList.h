#pragma once

// The rows of a result list: each row's display text and its item value (the display position
// of its file-table entry). The list filling writes through this interface; the main window
// shows a RowListModel in its list view; tests use the model without a view.

#include <QAbstractListModel>
#include <functional>
#include <string>
#include <vector>

namespace corvane {

// The text of the row whose item value is value.
using RowTextSource = std::function<std::string(int value)>;
// The tab-separated fields of that text, one string each, into fields (resized to their number;
// its strings keep their storage from one call to the next).
using RowFieldsSource = std::function<void(int value, std::vector<std::string>& fields)>;

// Splits text at its tabs into fields, as RowFieldsSource gives them.
void SplitFields(const std::string& text, std::vector<std::string>& fields);

class ResultList {
public:
    virtual ~ResultList() = default;
    virtual void Clear() = 0;
    virtual void AddRow(const std::string& text, int value) = 0;
    // Replaces every row at once: row i carries values[i] and the text textOf(values[i]);
    // fieldsOf (may be empty) gives that text's fields, cheaper than making and splitting it.
    // May raise when the list cannot take the rows; it then keeps those it took.
    virtual void SetRows(std::vector<int> values, RowTextSource textOf,
                         RowFieldsSource fieldsOf) = 0;
    virtual int RowCount() const = 0;
    virtual std::string RowText(int row) const = 0;
    // The tab-separated fields of RowText(row), into fields.
    virtual void RowFields(int row, std::vector<std::string>& fields) const {
        SplitFields(RowText(row), fields);
    }
    virtual int RowValue(int row) const = 0;
    virtual void RemoveRow(int row) = 0;
};

// The list's rows as a Qt model: the display role (and the accessible text) is the display line
// with its tabs, Qt::UserRole the item value. Rows set by SetRows hold only their item values;
// their texts are asked of the source when a view (or anyone) reads them.
class RowListModel : public QAbstractListModel, public ResultList {
    Q_OBJECT
public:
    explicit RowListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // As the list model's own, without its calls to rowCount and columnCount: a view asks it of
    // every row each time it lays them out.
    QModelIndex index(int row, int column = 0,
                      const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void Clear() override;
    void AddRow(const std::string& text, int value) override;
    void SetRows(std::vector<int> values, RowTextSource textOf, RowFieldsSource fieldsOf) override;
    int RowCount() const override;
    std::string RowText(int row) const override;
    void RowFields(int row, std::vector<std::string>& fields) const override;
    int RowValue(int row) const override;
    void RemoveRow(int row) override;
    // Takes every row of from (which is left empty) in one reset: rows made and measured where
    // no view shows them yet are laid out by the view once.
    void TakeRows(RowListModel& from);

private:
    // Rows added one by one keep their texts; rows set at once keep only their values.
    void KeepTexts();
    std::vector<int> values_;
    std::vector<std::string> texts_;  // one per row unless textOf_ is set
    RowTextSource textOf_;
    RowFieldsSource fieldsOf_;  // may be empty while textOf_ is set; empty when it is not
};

}  // namespace corvane
