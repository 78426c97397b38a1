#pragma once

// Columns made of tab stops: a list shows tab-separated rows, and the column set-up computes the
// stops from the list's font as a list box does (dialog units of four per average character).
// Those stops are the columns' least widths: once a list is filled, a column widens to its
// widest field, so every field starts at its own column and under its own heading.

#include <QAbstractItemView>
#include <QListView>
#include <QStyledItemDelegate>
#include <array>
#include <vector>

#include "search/EventPacing.h"
#include "search/ResultList.h"

namespace corvane {

// Column widths in characters, index 1..6 (index 0 unused).
using ColumnChars = std::array<int, 7>;

// Stops in dialog units and the list's horizontal extent in pixels, from the view's font.
struct ColumnSetup {
    std::vector<int> stops;  // stop(1)..stop(6)
    int extent = 0;          // sum of the six column widths in pixels
    int averageCharWidth = 0;
};

ColumnSetup ComputeColumns(const ColumnChars& chars, const QFont& font);

// Gives list and heading (may be null) the tab stops of chars: a delegate that draws each row's
// fields at the stops, and a horizontal extent covering all columns.
ColumnSetup SetListColumns(const ColumnChars& chars, QAbstractItemView* list,
                           QAbstractItemView* heading);
void ApplyTabStops(QAbstractItemView* view, const std::vector<int>& stops, int averageCharWidth);

// The widest text of each tab-separated field of rows, in pixels of font; one entry per field
// that any row has. pacer (may be null) is ticked once per row.
std::vector<qreal> WidestFields(const ResultList& rows, const QFont& font,
                                EventPacer* pacer = nullptr);

// Widens the columns of list and heading (may be null) to the widest field of rows, measured in
// the list's font; no column gets narrower than the stops of least. Returns the column ends in
// pixels, as both views' delegates now hold them.
std::vector<qreal> FitColumnsToRows(const ColumnSetup& least, const ResultList& rows,
                                    QAbstractItemView* list, QAbstractItemView* heading);

// Makes heading scroll sideways with list, to the same offset, without a scroll bar of its own.
void ScrollWithList(QAbstractItemView* heading, QAbstractItemView* list);

// Draws a row's tab-separated fields, each from the start of its own column (0 for the first,
// then the stops, in pixels). A field that finds its column already taken by the one before it
// goes to the next stop past that one's end, as a tab does.
class TabStopDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // stopsPx are the stops in the font whose average character width is averageCharWidth; a
    // row drawn in another font (the window was scaled) gets its stops scaled alike, as dialog
    // units follow the font.
    TabStopDelegate(std::vector<qreal> stopsPx, QObject* parent, int averageCharWidth = 0);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // A row is as wide as its view's "horizontalExtent" property (in the stops' font, scaled
    // alike), or as its last stop where the view has none.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    const std::vector<qreal>& StopsPx() const { return stops_; }
    // New stops, as the constructor takes them. The rows' size does not follow: a view whose
    // extent stays keeps its layout and only needs drawing again.
    void SetStops(std::vector<qreal> stopsPx, int averageCharWidth);
    // Where each field of text starts, in pixels from the row's text edge, drawn in font.
    std::vector<qreal> FieldStarts(const QString& text, const QFont& font) const;
    // From now on the stops are the ends of the columns and every field is drawn inside its own
    // column, elided when it is longer: in the middle for column middle (0-based), at the end
    // for the others.
    void KeepFieldsInColumns(int middle);
    bool FieldsInColumns() const { return middle_ >= 0; }
    // The text field (0-based) shows in its column, drawn in font.
    QString ShownField(const QString& piece, std::size_t field, const QFont& font) const;

private:
    std::vector<qreal> StopsFor(const QFont& font) const;
    std::vector<qreal> stops_;
    int averageCharWidth_;
    int middle_ = -1;
};

// rows takes every row of from (see RowListModel::TakeRows); view, which shows rows, lays them
// out batchRows at a time with the pending events run by pacer between the batches, and on
// return has laid them all out, as in one pass, which it goes on using.
void TakeRowsInBatches(QListView* view, RowListModel& rows, RowListModel& from, int batchRows,
                       EventPacer& pacer);

// Average character width of font as the column set-up measures it.
int AverageCharWidth(const QFont& font);

}  // namespace corvane
