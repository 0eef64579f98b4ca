#include "wire/story_delegate.h"

#include "company/story_marker.h"
#include "theme/theme.h"
#include "widgets/marked_text.h"
#include "wire/story_model.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vellmore::app {

namespace {

struct RowLayout {
    QFont labelFont;
    QFont titleFont;
    int padding;
};

RowLayout rowLayout(const QStyleOptionViewItem& option) {
    RowLayout l{option.font, option.font, themePadding()};
    l.labelFont.setBold(true);
    return l;
}

// The width the texts of a row get in a view `rowWidth` wide; paint and measure both use it.
int textWidth(int rowWidth, int padding) {
    return std::max(rowWidth - padding * 4, 1);
}

// Height of `text` wrapped at `width` in `font`.
int wrappedHeight(const QString& text, const QFont& font, int width) {
    const QFontMetrics fm(font);
    const QRect r = fm.boundingRect(
        QRect(0, 0, std::max(width, 1), std::numeric_limits<int>::max() / 2),
        Qt::TextWordWrap | Qt::AlignLeft, text.isEmpty() ? QStringLiteral(" ") : text);
    return r.height();
}

// Height of `text` at `width` when its single-line width is `natural`: one line when it fits.
int textHeight(const QString& text, int natural, const QFont& font, int width) {
    if (natural <= width && !text.contains(QLatin1Char('\n'))) return QFontMetrics(font).height();
    return wrappedHeight(text, font, width);
}

int singleLineWidth(const QString& text, const QFont& font) {
    return QFontMetrics(font).horizontalAdvance(text);
}

double luminance(const QColor& c) {
    auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor mix(const QColor& from, const QColor& to, double t) {
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

} // namespace

QColor readInk(const QPalette& palette) {
    const QColor text = palette.color(QPalette::Text);
    const QColor base = palette.color(QPalette::Base);
    if (contrast(text, base) <= readContrast) return text;
    // The contrast falls as the ink nears the background: find the furthest step that keeps it.
    double near = 0, far = 1;
    for (int i = 0; i < 16; ++i) {
        const double t = (near + far) / 2;
        (contrast(mix(text, base, t), base) >= readContrast ? near : far) = t;
    }
    // Rounded to 8-bit channels as it is painted, the colour must still read at the ratio.
    QColor ink(mix(text, base, near).rgb());
    while (contrast(ink, base) < readContrast && near > 0) {
        near = std::max(0.0, near - 1.0 / 256);
        ink = QColor(mix(text, base, near).rgb());
    }
    return ink;
}

StoryDelegate::StoryDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void StoryDelegate::clearCache() {
    cache_.clear();
}

StoryDelegate::Measure& StoryDelegate::measureOf(std::size_t row) const {
    const std::size_t chunk = row / chunkRows;
    if (chunk >= cache_.size()) cache_.resize(chunk + 1);
    if (!cache_[chunk]) cache_[chunk] = std::make_unique<Measure[]>(chunkRows);
    return cache_[chunk][row % chunkRows];
}

void StoryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    // The keyboard's row, when the list has focus: a frame, so browsing is visible.
    if (opt.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(opt);
        focus.rect = option.rect.adjusted(1, 1, -1, -2);
        focus.backgroundColor = option.palette.color(
            (opt.state & QStyle::State_Selected) ? QPalette::Highlight : QPalette::Base);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }

    const RowLayout l = rowLayout(option);
    const bool selected = option.state & QStyle::State_Selected;
    const bool read = index.data(StoryListModel::ReadRole).toBool();
    const QColor ink = selected ? option.palette.color(QPalette::HighlightedText)
                       : read   ? readInk(option.palette)
                                : option.palette.color(QPalette::Text);
    const int width = textWidth(option.rect.width(), l.padding);
    const QRect area(option.rect.left() + l.padding * 2, option.rect.top() + l.padding, width,
                     option.rect.height() - l.padding * 2);
    const QString label = index.data(StoryListModel::LabelRole).toString();
    const QString title = index.data(StoryListModel::TitleRole).toString();
    // Search results: the matched words marked by a painted highlight.
    const QList<MarkWord> matched = markWords(index.data(StoryListModel::MatchRole).toStringList());
    const QColor markFill =
        selected ? option.palette.color(QPalette::Base) : option.palette.color(QPalette::Highlight);
    const QColor markInk = selected ? option.palette.color(QPalette::Text)
                                    : option.palette.color(QPalette::HighlightedText);
    auto drawText = [&](const QRect& r, const QFont& font, const QString& text) {
        if (matched.isEmpty()) {
            painter->drawText(r, Qt::TextWordWrap | Qt::AlignLeft, text);
        } else {
            drawMarkedText(painter, r, font, text, markRanges(text, matched, markFill, markInk));
        }
    };

    painter->save();
    painter->setPen(ink);
    painter->setFont(l.labelFont);
    const int labelHeight = wrappedHeight(label, l.labelFont, width);
    drawText(QRect(area.left(), area.top(), width, labelHeight), l.labelFont, label);
    // A new release: a bar down the row's leading edge in the primary ink, as tall as the row
    // and wider with larger text, and a dot in the margin before its label line; the row keeps
    // its height.
    if (index.data(StoryListModel::NewRole).toBool()) {
        const QFontMetrics fm(l.labelFont);
        const QColor mark = selected ? ink : option.palette.color(QPalette::Highlight);
        const int bar = std::clamp(fm.height() / 6, 3, l.padding);
        const int room = l.padding * 2 - bar;
        const int d = std::max(room - 2, 4);
        const QRectF dot(option.rect.left() + bar + (room - d) / 2.0,
                         area.top() + (fm.height() - d) / 2.0, d, d);
        painter->fillRect(
            QRect(option.rect.left(), option.rect.top(), bar, option.rect.height() - 1), mark);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(mark);
        painter->drawEllipse(dot);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(ink);
    }
    painter->setFont(l.titleFont);
    const int top = area.top() + labelHeight + l.padding / 2;
    // A kept story: a ribbon in the margin before its title line, beside where a new
    // release's bar runs; the row keeps its height.
    if (index.data(StoryListModel::KeptRole).toBool()) {
        const int bar = std::clamp(QFontMetrics(l.labelFont).height() / 6, 3, l.padding);
        const int room = l.padding * 2 - bar;
        const qreal w = std::max(room - 2, 6);
        drawKeptRibbon(painter, option.rect.left() + bar + room / 2.0, top + 1, w, ink);
    }
    const QString snippet = index.data(StoryListModel::SnippetRole).toString();
    const int snippetHeight = snippet.isEmpty() ? 0 : QFontMetrics(l.titleFont).height();
    const QRect titleArea(area.left(), top, width,
                          area.bottom() - top + 1 -
                              (snippetHeight ? snippetHeight + l.padding / 2 : 0));
    if (!snippet.isEmpty()) {
        const QRect line(area.left(), titleArea.bottom() + 1 + l.padding / 2, width, snippetHeight);
        painter->save();
        if (!selected) painter->setPen(readInk(option.palette));
        drawMarkedText(painter, line, l.titleFont, snippet,
                       markRanges(snippet, matched, markFill, markInk), true);
        painter->restore();
    }
    const QStringList marks = index.data(StoryListModel::WatchMarkRole).toStringList();
    if (marks.isEmpty()) {
        drawText(titleArea, l.titleFont, title);
    } else {
        // The watched company's marker within the row's own space: after the title, or at the
        // end of the label line where the title has no room left for it.
        const QColor primary = option.palette.color(QPalette::Highlight);
        const QColor onPrimary = option.palette.color(QPalette::HighlightedText);
        const MarkerColors colors{ink, selected ? onPrimary : primary,
                                  selected ? primary : onPrimary};
        const QString marker = markerText(marks);
        const MarkerPlace place =
            markerPlace(l.labelFont, label, l.titleFont, title, marker, width, titleArea.height());
        if (place == MarkerPlace::OnLabel) {
            drawText(titleArea, l.titleFont, title);
            drawMarkerAtEnd(painter, QRect(area.left(), area.top(), width, labelHeight),
                            l.titleFont, marker, colors);
        } else {
            drawTitleWithMarker(painter, titleArea, l.titleFont, title, marker, colors);
        }
    }
    // A hairline between rows.
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
}

QSize StoryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const RowLayout l = rowLayout(option);
    // A list row is as wide as the view's viewport (the view maps every row to that width).
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const int rowWidth = view ? view->viewport()->width() : 400;
    const int width = textWidth(rowWidth, l.padding);
    if (cacheFont_ != option.font) {
        cache_.clear();
        cacheFont_ = option.font;
    }
    const int row = index.row();
    if (row < 0) return {rowWidth, 0};

    Measure& m = measureOf(std::size_t(row));
    if (m.width != width) {
        const QString label = index.data(StoryListModel::LabelRole).toString();
        const QString title = index.data(StoryListModel::TitleRole).toString();
        if (m.labelWidth < 0) {
            m.labelWidth = singleLineWidth(label, l.labelFont);
            m.titleWidth = singleLineWidth(title, l.titleFont);
        }
        m.height = textHeight(label, m.labelWidth, l.labelFont, width) +
                   textHeight(title, m.titleWidth, l.titleFont, width) + l.padding * 2 +
                   l.padding / 2 + 1;
        // A search result's line of text around its match.
        if (!index.data(StoryListModel::SnippetRole).toString().isEmpty())
            m.height += QFontMetrics(l.titleFont).height() + l.padding / 2;
        m.width = width;
    }
    return {rowWidth, m.height};
}

} // namespace vellmore::app
