/*
 * Measures, places and paints a pill beside a wrapped story title. markerPlace() makes the choice
 * without painting; drawTitleWithMarker() then serves the places after the title and
 * drawMarkerAtEnd() the one on the label. Both the choice and the painting take the pill's size,
 * the gap and the line breaks from the same helpers, and a change to one side alone would make the
 * painted result differ from the place chosen.
 */
#include "company/story_marker.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vellmore::app {

namespace {

// Blank space between the title and the pill, and inside the pill beside its text.
int gapFor(const QFont& font) {
    return std::max(4, QFontMetrics(font).height() / 3);
}

// `text` wrapped to `width` in `font`.
void wrap(QTextLayout& layout, qreal width) {
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    // createLine() answers an invalid line once the text is used up. Each line must have its width
    // before its height is read, and is then stacked below the one before.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

// QTextLayout breaks a line at U+2028, not at a newline. One character replaces one, so positions
// in the layout are also positions in this string.
QString layoutText(const QString& text) {
    QString t = text;
    t.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return t;
}

void paintPill(QPainter* painter, const QRect& pillRect, const QFont& titleFont,
               const QString& marker, const MarkerColors& colors) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colors.fill);
    // Half the height as radius makes the ends full half circles.
    const qreal radius = pillRect.height() / 2.0;
    painter->drawRoundedRect(QRectF(pillRect), radius, radius);
    painter->setPen(colors.text);
    painter->setFont(markerFont(titleFont));
    painter->drawText(pillRect, Qt::AlignCenter, marker);
}

} // namespace

// Three symbols give the first and " +2".
QString markerText(const QStringList& symbols) {
    if (symbols.isEmpty()) return {};
    if (symbols.size() == 1) return symbols.front();
    return symbols.front() + QStringLiteral(" +%1").arg(symbols.size() - 1);
}

// A font has its size in points or in pixels, and the unset one reads as -1, so the one in use is
// scaled. Pixels are rounded and kept at 8 or more: 16 gives 13, and 9 gives 8.
QFont markerFont(const QFont& titleFont) {
    QFont f = titleFont;
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * 0.8);
    else if (f.pixelSize() > 0)
        f.setPixelSize(std::max(8, int(std::lround(f.pixelSize() * 0.8))));
    f.setBold(true);
    return f;
}

QSize markerSize(const QFont& titleFont, const QString& marker) {
    const QFontMetrics small(markerFont(titleFont));
    const int line = QFontMetrics(titleFont).height();
    const int pad = std::max(3, small.height() / 3);
    // The height is capped at a title line so that the row need not grow. With a small font 12
    // high and a title line of 15, the padding is 4 on each side and the height 14.
    return {small.horizontalAdvance(marker) + pad * 2, std::min(line, small.height() + 2)};
}

QRect drawTitleWithMarker(QPainter* painter, const QRect& area, const QFont& titleFont,
                          const QString& title, const QString& marker, const MarkerColors& colors) {
    const QSize pill = markerSize(titleFont, marker);
    const int gap = gapFor(titleFont);
    const qreal width = std::max(area.width(), 1);

    const QString text = layoutText(title);
    QTextLayout layout(text, titleFont, painter->device());
    wrap(layout, width);

    const QFontMetricsF fm(titleFont);
    // The lines that fit in the area; at least one.
    int shown = 0;
    // The first line counts even if the area is too short for it. Half a pixel of slack keeps a
    // fractional line height from costing a line.
    while (shown < layout.lineCount() &&
           (shown == 0 || layout.lineAt(shown).rect().bottom() <= area.height() + 0.5))
        ++shown;
    // What a line may use and still leave the gap and the pill: 200 wide, a pill of 40 and a gap
    // of 5 leave 155.
    const qreal room = width - pill.width() - gap;

    painter->save();
    painter->setPen(colors.title);
    painter->setFont(titleFont);
    qreal lastRight = 0;
    qreal lastTop = 0;
    qreal lastHeight = fm.height();
    for (int i = 0; i < shown; ++i) {
        const QTextLine line = layout.lineAt(i);
        const QPointF at = area.topLeft();
        const bool last = i == shown - 1;
        const bool fitsBeside = line.naturalTextWidth() <= room;
        const bool textEnds = i == layout.lineCount() - 1;
        // A line is drawn as wrapped unless it is the last one shown and either more text follows
        // it or the pill would not fit beside it.
        if (!last || (fitsBeside && textEnds)) {
            line.draw(painter, at);
            lastRight = line.naturalTextWidth();
        } else {
            // The rest of the title on one line, shortened to leave room for the pill.
            QString rest = text.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            const QString elided =
                fm.elidedText(rest.trimmed(), Qt::ElideRight, std::max<qreal>(room, 0));
            // drawText() at a point takes the baseline, so the line's ascent is added to its top;
            // line.draw() above works from the layout's origin instead.
            const QPointF base(area.left(), area.top() + line.y() + line.ascent());
            painter->drawText(base, elided);
            lastRight = fm.horizontalAdvance(elided);
        }
        if (last) {
            lastTop = line.y();
            lastHeight = line.height();
        }
    }
    // Rounded up so that the pill does not touch the last glyph; with no text before it, the gap
    // is left out too.
    const int left = area.left() + int(std::ceil(lastRight)) + (lastRight > 0 ? gap : 0);
    const int top = area.top() + int(lastTop + (lastHeight - pill.height()) / 2);
    // Held inside the right edge. QRect::right() is left + width - 1, hence the + 1: an area from
    // 0, 200 wide, has right() 199, and a pill of 40 starts at 160 at the latest.
    const QRect pillRect(std::min(left, area.right() - pill.width() + 1), top, pill.width(),
                         pill.height());
    paintPill(painter, pillRect, titleFont, marker, colors);
    painter->restore();
    return pillRect;
}

MarkerPlace markerPlace(const QFont& labelFont, const QString& label, const QFont& titleFont,
                        const QString& title, const QString& marker, int width, int titleHeight) {
    const QSize pill = markerSize(titleFont, marker);
    const qreal room = std::max(width, 1) - pill.width() - gapFor(titleFont);

    QTextLayout layout(layoutText(title), titleFont);
    wrap(layout, std::max(width, 1));
    const int lines = layout.lineCount();
    // The same half pixel of slack as in drawTitleWithMarker(), so both agree on whether the whole
    // title shows.
    const bool allShown =
        lines == 0 || layout.lineAt(lines - 1).rect().bottom() <= titleHeight + 0.5;
    if (allShown && (lines == 0 || layout.lineAt(lines - 1).naturalTextWidth() <= room))
        return MarkerPlace::AfterTitle;

    const QFontMetricsF labelMetrics(labelFont);
    const bool oneLine = !label.contains(QLatin1Char('\n'));
    // The label must be one unwrapped line that leaves the same room, and the pill may be at most
    // a pixel taller than it, or it would run into the title.
    if (oneLine && labelMetrics.horizontalAdvance(label) <= room &&
        pill.height() <= labelMetrics.height() + 1)
        return MarkerPlace::OnLabel;
    return MarkerPlace::Shortened;
}

QRect drawMarkerAtEnd(QPainter* painter, const QRect& line, const QFont& titleFont,
                      const QString& marker, const MarkerColors& colors) {
    const QSize pill = markerSize(titleFont, marker);
    const QRect pillRect(line.right() - pill.width() + 1,
                         line.top() + (line.height() - pill.height()) / 2, pill.width(),
                         pill.height());
    painter->save();
    paintPill(painter, pillRect, titleFont, marker, colors);
    painter->restore();
    return pillRect;
}

} // namespace vellmore::app
