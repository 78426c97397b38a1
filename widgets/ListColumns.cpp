#include "widgets/ListColumns.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QTextOption>
#include <cmath>

namespace corvane {

namespace {
// Its length (63) divides its width into the average character width.
const QString kAverageSample =
    QStringLiteral("ABCDEFGHIJKLMNOPQRTSUVWXYZabcdefghijklmnopqrstuvwxyz0123456789\\");
}  // namespace

int AverageCharWidth(const QFont& font) {
    return std::max(1, static_cast<int>(std::lround(
                           QFontMetrics(font).horizontalAdvance(kAverageSample) / 63.0)));
}

ColumnSetup ComputeColumns(const ColumnChars& chars, const QFont& font) {
    QFontMetrics fm(font);
    ColumnSetup s;
    s.averageCharWidth = AverageCharWidth(font);
    int stop = 0;
    for (int i = 1; i <= 6; ++i) {
        const int w = fm.horizontalAdvance(QString(chars[static_cast<std::size_t>(i)] + 1, QLatin1Char('X')));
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
    auto* old = view->itemDelegate();
    view->setItemDelegate(new TabStopDelegate(std::move(px), view, averageCharWidth));
    if (old != nullptr && old->parent() == view) old->deleteLater();
}

ColumnSetup SetListColumns(const ColumnChars& chars, QAbstractItemView* list,
                           QAbstractItemView* heading) {
    ColumnSetup s = ComputeColumns(chars, list->font());
    ApplyTabStops(list, s.stops, s.averageCharWidth);
    ApplyTabStops(heading, s.stops, s.averageCharWidth);
    // The rows are as wide as all six columns, so the list scrolls sideways over them.
    list->setProperty("horizontalExtent", s.extent);
    return s;
}

TabStopDelegate::TabStopDelegate(std::vector<qreal> stopsPx, QObject* parent, int averageCharWidth)
    : QStyledItemDelegate(parent), stops_(std::move(stopsPx)), averageCharWidth_(averageCharWidth) {}

std::vector<qreal> TabStopDelegate::StopsFor(const QFont& font) const {
    if (averageCharWidth_ <= 0) return stops_;
    const int now = AverageCharWidth(font);
    if (now == averageCharWidth_) return stops_;
    std::vector<qreal> scaled;
    scaled.reserve(stops_.size());
    for (qreal s : stops_) scaled.push_back(s * now / averageCharWidth_);
    return scaled;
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

    QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    QTextOption to;
    to.setWrapMode(QTextOption::NoWrap);
    QList<qreal> tabs;
    const std::vector<qreal> stops = StopsFor(opt.font);
    for (qreal s : stops) tabs.push_back(s);
    to.setTabArray(tabs);
    painter->save();
    const bool selected = (opt.state & QStyle::State_Selected) != 0;
    painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(opt.font);
    // Stops count from the row's left edge, as in a list box.
    r.setWidth(std::max(r.width(), static_cast<int>(stops.empty() ? 0 : stops.back()) + 400));
    painter->setClipRect(option.rect);
    painter->drawText(QRectF(r), text, to);
    painter->restore();
}

QSize TabStopDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    const QVariant extent = parent() != nullptr ? parent()->property("horizontalExtent") : QVariant();
    const std::vector<qreal> stops = StopsFor(option.font);
    const double scale = stops_.empty() || stops_.back() <= 0 ? 1.0 : stops.back() / stops_.back();
    s.setWidth(std::max(static_cast<int>(extent.toInt() * scale),
                        static_cast<int>(stops.empty() ? 0 : stops.back())));
    return s;
}

}  // namespace corvane
