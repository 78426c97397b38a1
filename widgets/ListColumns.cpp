#include "widgets/ListColumns.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace corvane {

namespace {
// Its length (63) divides its width into the average character width.
const QString kAverageSample =
    QStringLiteral("ABCDEFGHIJKLMNOPQRTSUVWXYZabcdefghijklmnopqrstuvwxyz0123456789\\");

// Widths of texts in one font, fast for the plain ASCII that nearly every field is: the sum of
// its characters' advances; anything else is measured as a whole.
class FieldMeasure {
public:
    explicit FieldMeasure(const QFont& font) : metrics_(font) {
        for (int c = 0; c < 128; ++c) {
            ascii_[static_cast<std::size_t>(c)] = metrics_.horizontalAdvance(QChar(c));
            widest_ = std::max(widest_, ascii_[static_cast<std::size_t>(c)]);
        }
    }
    // No text of this many bytes can be wider.
    qreal Bound(std::size_t bytes) const { return static_cast<qreal>(bytes) * widest_; }
    qreal Width(std::string_view text) const {
        qreal w = 0;
        for (char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            if (c >= 128) {
                return metrics_.horizontalAdvance(
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
            }
            w += ascii_[c];
        }
        return w;
    }

private:
    QFontMetricsF metrics_;
    std::array<qreal, 128> ascii_{};
    qreal widest_ = 0;
};

// A horizontal scroll bar that takes no room: a one-row heading scrolls by it, and shows none.
class InvisibleScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;
    QSize sizeHint() const override { return {0, 0}; }
    QSize minimumSizeHint() const override { return {0, 0}; }
};

// The delegate of view, made if it has none of this kind yet.
void SetStops(QAbstractItemView* view, std::vector<qreal> px, int averageCharWidth) {
    auto* old = view->itemDelegate();
    view->setItemDelegate(new TabStopDelegate(std::move(px), view, averageCharWidth));
    if (old != nullptr && old->parent() == view) old->deleteLater();
}

}  // namespace

int AverageCharWidth(const QFont& font) {
    return std::max(
        1,
        static_cast<int>(std::lround(QFontMetrics(font).horizontalAdvance(kAverageSample) / 63.0)));
}

ColumnSetup ComputeColumns(const ColumnChars& chars, const QFont& font) {
    QFontMetrics fm(font);
    ColumnSetup s;
    s.averageCharWidth = AverageCharWidth(font);
    int stop = 0;
    for (int i = 1; i <= 6; ++i) {
        const int w =
            fm.horizontalAdvance(QString(chars[static_cast<std::size_t>(i)] + 1, QLatin1Char('X')));
        stop += 4 * (w / s.averageCharWidth);
        s.stops.push_back(stop);
        s.extent += w;
    }
    return s;
}

void ApplyTabStops(QAbstractItemView* view, const std::vector<int>& stops, int averageCharWidth) {
    if (view == nullptr) return;
    std::vector<qreal> px;
    px.reserve(stops.size());
    // Dialog units: four to the average character width.
    for (int s : stops) px.push_back(s * averageCharWidth / 4.0);
    SetStops(view, std::move(px), averageCharWidth);
}

ColumnSetup SetListColumns(const ColumnChars& chars, QAbstractItemView* list,
                           QAbstractItemView* heading) {
    ColumnSetup s = ComputeColumns(chars, list->font());
    ApplyTabStops(list, s.stops, s.averageCharWidth);
    ApplyTabStops(heading, s.stops, s.averageCharWidth);
    // The rows are as wide as all six columns, so the list scrolls sideways over them.
    list->setProperty("horizontalExtent", s.extent);
    // The heading's row reaches a view's width past the last column, so it can follow the list
    // to the end of its scrolling (the list's own view is narrowed by its scroll bar).
    if (heading != nullptr) heading->setProperty("horizontalExtent", s.extent + heading->width());
    return s;
}

void ScrollWithList(QAbstractItemView* heading, QAbstractItemView* list) {
    // A list view whose scroll bar is switched off shrinks its contents to its width and cannot
    // scroll at all; so the heading keeps a scroll bar, one that takes no room.
    heading->setHorizontalScrollBar(new InvisibleScrollBar(Qt::Horizontal, heading));
    heading->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    heading->setHorizontalScrollMode(list->horizontalScrollMode());
    QObject::connect(list->horizontalScrollBar(), &QScrollBar::valueChanged,
                     heading->horizontalScrollBar(), &QScrollBar::setValue);
}

std::vector<qreal> WidestFields(const ResultList& rows, const QFont& font, EventPacer* pacer) {
    const FieldMeasure measure(font);
    std::vector<qreal> widest;
    std::vector<std::string> fields;
    const int count = rows.RowCount();
    for (int row = 0; row < count; ++row) {
        if (pacer != nullptr) pacer->Tick();
        rows.RowFields(row, fields);
        if (widest.size() < fields.size()) widest.resize(fields.size(), 0);
        for (std::size_t field = 0; field < fields.size(); ++field) {
            const std::string& piece = fields[field];
            // Most fields cannot beat the widest so far; only the others are measured.
            if (measure.Bound(piece.size()) > widest[field]) {
                widest[field] = std::max(widest[field], measure.Width(piece));
            }
        }
    }
    return widest;
}

std::vector<qreal> FitColumnsToRows(const ColumnSetup& least, const ResultList& rows,
                                    QAbstractItemView* list, QAbstractItemView* heading) {
    const QFont font = list->font();
    const int average = AverageCharWidth(font);
    const std::vector<qreal> widest = WidestFields(rows, font);
    std::vector<qreal> ends;
    ends.reserve(least.stops.size());
    qreal end = 0;
    int previousStop = 0;
    for (std::size_t i = 0; i < least.stops.size(); ++i) {
        // Dialog units follow the font the list has now.
        const qreal leastWidth = (least.stops[i] - previousStop) * average / 4.0;
        previousStop = least.stops[i];
        // A widened column keeps one average character free before the next one.
        const qreal needed = i < widest.size() && widest[i] > 0 ? widest[i] + average : 0;
        end += std::max(leastWidth, std::ceil(needed));
        ends.push_back(end);
    }
    const int extent = std::max(static_cast<int>(std::ceil(end)),
                                least.extent * average / std::max(1, least.averageCharWidth));
    SetStops(list, ends, average);
    list->setProperty("horizontalExtent", extent);
    if (heading != nullptr) {
        SetStops(heading, ends, average);
        heading->setProperty("horizontalExtent", extent + heading->width());
    }
    // The views ask their rows' sizes again.
    list->doItemsLayout();
    if (heading != nullptr) heading->doItemsLayout();
    return ends;
}

void TakeRowsInBatches(QListView* view, RowListModel& rows, RowListModel& from, int batchRows,
                       EventPacer& pacer) {
    pacer.RunNow();  // the first batch's wait starts afresh
    view->setBatchSize(std::max(1, batchRows));
    view->setLayoutMode(QListView::Batched);
    rows.TakeRows(from);
    // The view's timer lays out a batch each time the events run; the last row has its place
    // once all are laid out.
    const int last = rows.RowCount() - 1;
    auto laidOut = [&] { return last < 0 || view->visualRect(rows.index(last)).isValid(); };
    const int runs = 4 * (last / std::max(1, batchRows) + 1) + 16;
    for (int n = 0; n < runs && !laidOut(); ++n) pacer.RunNow();
    view->setLayoutMode(QListView::SinglePass);
    // Should the events have started the layout again (a new font, say), the rest in one go.
    if (!laidOut()) view->doItemsLayout();
}

TabStopDelegate::TabStopDelegate(std::vector<qreal> stopsPx, QObject* parent, int averageCharWidth)
    : QStyledItemDelegate(parent),
      stops_(std::move(stopsPx)),
      averageCharWidth_(averageCharWidth) {}

std::vector<qreal> TabStopDelegate::StopsFor(const QFont& font) const {
    if (averageCharWidth_ <= 0) return stops_;
    const int now = AverageCharWidth(font);
    if (now == averageCharWidth_) return stops_;
    std::vector<qreal> scaled;
    scaled.reserve(stops_.size());
    for (qreal s : stops_) scaled.push_back(s * now / averageCharWidth_);
    return scaled;
}

void TabStopDelegate::SetStops(std::vector<qreal> stopsPx, int averageCharWidth) {
    stops_ = std::move(stopsPx);
    averageCharWidth_ = averageCharWidth;
}

void TabStopDelegate::KeepFieldsInColumns(int middle) { middle_ = middle; }

QString TabStopDelegate::ShownField(const QString& piece, std::size_t field,
                                    const QFont& font) const {
    if (middle_ < 0 || field >= stops_.size()) return piece;
    const QFontMetricsF fm(font);
    const qreal start = field == 0 ? 0 : stops_[field - 1];
    // Half an average character stays free before the next column.
    const qreal room = stops_[field] - start - std::max(1, averageCharWidth_) / 2.0;
    if (fm.horizontalAdvance(piece) <= room) return piece;
    // The blanks that align a field on the right are the first to go.
    const QString text = piece.trimmed();
    return fm.elidedText(text,
                         static_cast<int>(field) == middle_ ? Qt::ElideMiddle : Qt::ElideRight,
                         std::max<qreal>(0, room));
}

std::vector<qreal> TabStopDelegate::FieldStarts(const QString& text, const QFont& font) const {
    const QFontMetricsF fm(font);
    const std::vector<qreal> stops = StopsFor(font);
    std::vector<qreal> starts;
    if (middle_ >= 0) {
        // Each field in its own column, whatever the one before it holds.
        const qsizetype fields = text.count(QLatin1Char('\t')) + 1;
        for (qsizetype field = 0; field < fields; ++field) {
            const auto f = static_cast<std::size_t>(field);
            starts.push_back(f == 0 ? 0 : (f - 1 < stops.size() ? stops[f - 1] : stops.back()));
        }
        return starts;
    }
    qreal previousEnd = 0;
    qsizetype from = 0;
    for (std::size_t field = 0;; ++field) {
        const qsizetype tab = text.indexOf(QLatin1Char('\t'), from);
        const QString piece = text.mid(from, tab < 0 ? -1 : tab - from);
        qreal x = field == 0 ? 0 : (field - 1 < stops.size() ? stops[field - 1] : previousEnd);
        if (field > 0 && x < previousEnd) {
            // Its column is taken: on to the next stop, as a tab would go.
            const auto next = std::upper_bound(stops.begin(), stops.end(), previousEnd);
            x = next != stops.end() ? *next : previousEnd + fm.horizontalAdvance(QLatin1Char(' '));
        }
        starts.push_back(x);
        previousEnd = x + fm.horizontalAdvance(piece);
        if (tab < 0) break;
        from = tab + 1;
    }
    return starts;
}

void TabStopDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    painter->save();
    const bool selected = (opt.state & QStyle::State_Selected) != 0;
    painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(opt.font);
    painter->setClipRect(option.rect);
    // Stops count from the row's left edge, as in a list box.
    const std::vector<qreal> starts = FieldStarts(text, opt.font);
    const QFontMetricsF fm(opt.font);
    qsizetype from = 0;
    std::size_t field = 0;
    for (qreal x : starts) {
        const qsizetype tab = text.indexOf(QLatin1Char('\t'), from);
        const QString piece =
            ShownField(text.mid(from, tab < 0 ? -1 : tab - from), field++, opt.font);
        const QRectF box(r.left() + x, r.top(), fm.horizontalAdvance(piece) + 2, r.height());
        painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, piece);
        if (tab < 0) break;
        from = tab + 1;
    }
    painter->restore();
}

QSize TabStopDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    const QVariant extent =
        parent() != nullptr ? parent()->property("horizontalExtent") : QVariant();
    const std::vector<qreal> stops = StopsFor(option.font);
    const double scale = stops_.empty() || stops_.back() <= 0 ? 1.0 : stops.back() / stops_.back();
    s.setWidth(extent.isValid() ? static_cast<int>(extent.toInt() * scale)
                                : static_cast<int>(stops.empty() ? 0 : stops.back()));
    return s;
}

}  // namespace corvane
