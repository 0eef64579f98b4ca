// A story row's marker for a watched company: a small pill with the company's symbol, painted
// inside the space the row already has, so the row keeps its height. It goes after the title's
// last line when there is room beside it; else at the right end of the label line, so the
// title stays whole; only when neither has room does the title's last line give way ("…").
// The title wraps at word boundaries as QPainter::drawText with Qt::TextWordWrap wraps it.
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

enum class MarkerPlace {
    AfterTitle, // beside the title's last line
    OnLabel,    // at the right end of the (one-line) label above the title
    Shortened,  // after the title, whose last shown line gives way for it
};

// Where the pill for `marker` goes in a row whose label and title wrap to `width`, the title
// having `titleHeight` pixels.
MarkerPlace markerPlace(const QFont& labelFont, const QString& label, const QFont& titleFont,
                        const QString& title, const QString& marker, int width, int titleHeight);

// Paints the pill alone at the right end of `line`, centred on it. Returns its rectangle.
QRect drawMarkerAtEnd(QPainter* painter, const QRect& line, const QFont& titleFont,
                      const QString& marker, const MarkerColors& colors);

// Paints `title` in `area` (not below it) with the pill after it. Returns the pill's rectangle.
QRect drawTitleWithMarker(QPainter* painter, const QRect& area, const QFont& titleFont,
                          const QString& title, const QString& marker, const MarkerColors& colors);

} // namespace vellmore::app
