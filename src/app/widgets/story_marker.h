// A story row's marker for a watched company: a small pill with the company's symbol, painted
// after the row's title line inside the space the title already has, so the row keeps its
// height. The title wraps at word boundaries as QPainter::drawText with Qt::TextWordWrap wraps
// it; when the pill does not fit beside the last line, that line gives way ("…").
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

class QPainter;

namespace vellmore::app {

struct MarkerColors {
    QColor title; // the title's ink
    QColor fill;  // the pill
    QColor text;  // the pill's text
};

// The pill's text for the symbols a story names: the first, and "+N" for the others.
QString markerText(const QStringList& symbols);

// The pill's font for a title in `titleFont`: smaller, bold.
QFont markerFont(const QFont& titleFont);

// The pill's size beside a title in `titleFont`; never taller than a line of it.
QSize markerSize(const QFont& titleFont, const QString& marker);

// Paints `title` in `area` (not below it) with the pill after it. Returns the pill's rectangle.
QRect drawTitleWithMarker(QPainter* painter, const QRect& area, const QFont& titleFont,
                          const QString& title, const QString& marker, const MarkerColors& colors);

} // namespace vellmore::app
