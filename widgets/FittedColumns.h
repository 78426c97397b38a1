#pragma once

// The columns of a result list that fits its view: every column at least as wide as its tab
// stops make it, each one as wide as its widest field, except one (the path) that takes the room
// the view has left and shows a longer field elided in the middle. The user widens a column by
// dragging its heading's right edge, and a click on a heading (without moving) asks for a sort
// by that column.

#include <QAbstractItemView>
#include <QObject>
#include <vector>

#include "search/ResultList.h"
#include "widgets/ListColumns.h"

namespace corvane {

// Column ends in pixels from the widths: least (from the stops, in dialog units of average/4)
// for every column; widest fields plus one average character of room; the user's widths (0: none)
// win over both but never go below the least; the column elided gets what viewWidth leaves, up
// to what its widest field needs (and no less than eight characters, so that where the others
// leave less than its least width, every column still stays in view).
std::vector<qreal> FitColumnsToView(const ColumnSetup& least, const std::vector<qreal>& widest,
                                    const std::vector<qreal>& userWidths, int elided, int average,
                                    int viewWidth);

// The width, in pixels, of the rows whose columns FitColumnsToView lays out: the columns with the
// elided one at its floor (or as the user set it). Past that floor the elided column only takes
// what the view leaves, which never makes the view scroll; so the view scrolls sideways as far
// as over the columns' ends, whatever its width, and a resize lays out no rows again.
int RowsExtent(const ColumnSetup& least, const std::vector<qreal>& widest,
               const std::vector<qreal>& userWidths, int elided, int average);

class FittedColumns : public QObject {
    Q_OBJECT
public:
    // elided: the column (0-based) that gives up room when the view is narrow.
    FittedColumns(const ColumnSetup& least, QAbstractItemView* list, QAbstractItemView* heading,
                  int elided);

    // Measures the widest field of every column of rows again and lays the columns out. pacer
    // (may be null) is ticked once per row measured.
    void Refit(const ResultList& rows, EventPacer* pacer = nullptr);
    // Lays the columns out for the view's width as it is now.
    void Layout();
    // Forgets the widths the user dragged.
    void ForgetUserWidths();
    const std::vector<qreal>& Ends() const { return ends_; }
    // The column under x, in pixels of the heading's viewport; -1 for none.
    int ColumnAt(int x) const;
    // The column whose right edge is within a few pixels of x, in the heading's viewport; -1.
    int EdgeAt(int x) const;
    // Sets a column's width as a drag of its edge does (never below its least width).
    void SetUserWidth(int column, qreal width);

Q_SIGNALS:
    // A heading was clicked, not dragged.
    void HeadingClicked(int column);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qreal LeastWidth(int column) const;
    // x in the heading's viewport to x in the row (scrolled, less the text margin).
    qreal RowX(int x) const;
    ColumnSetup least_;
    // The list owns this object; the heading may go first (it is then forgotten). The
    // viewports are only compared with, never used: their events arrive also while the views
    // are being destroyed.
    QAbstractItemView* list_;
    QAbstractItemView* heading_;
    QObject* listViewport_;
    QObject* headingViewport_ = nullptr;
    int elided_;
    std::vector<qreal> widest_;
    std::vector<qreal> user_;
    std::vector<qreal> ends_;
    // A press on the heading: where, and the column whose edge it took (-1: a click).
    bool pressed_ = false;
    bool moved_ = false;
    int pressX_ = 0;
    int dragColumn_ = -1;
    qreal dragStartWidth_ = 0;
};

}  // namespace corvane
