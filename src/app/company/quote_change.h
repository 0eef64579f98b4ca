// How a quote moved, read from the texts the server wrote: the direction of a change, the arrow
// that shows it, and the ink that colours it while the ink theme is in force. The texts
// themselves are never reformatted; numbers are only read to pick an arrow or draw a line.
#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace vellmore::app {

enum class Direction { Unknown, Up, Down, Flat };

// A number as a quote writes it: optional blanks around, an optional sign ("+", "-" or the
// minus sign U+2212), digits with at most one decimal point or comma, and digit grouping by
// commas, blanks or thin spaces when a decimal point follows ("1,234.5", "1 234.5"). Anything
// else ("n/a", "", "12 EUR", "1e3") is not a number.
std::optional<double> readQuoteNumber(const QString& text);

// The direction of a change text: Up above zero, Down below, Flat at zero, Unknown when the
// text is not a number.
Direction changeDirection(const QString& change);

// "▲", "▼", "=" or "" for Unknown.
QString directionArrow(Direction d);

// "up", "down", "unchanged" or "" for Unknown: what a screen reader says for the arrow.
QString directionWord(Direction d);

// The change and its percentage as written: "+0.041 (+1.2%)"; the percentage in parentheses
// only when there is one.
QString changeValues(const QString& change, const QString& changePct);

// The change cell's text: the arrow, then the change and its percentage as written:
// "▲ +0.041 (+1.2%)"; without an arrow when the change is not a number; the percentage in
// parentheses only when there is one.
QString changeText(const QString& change, const QString& changePct);

// True while the installed theme is of the ink family: the ink theme (its background and
// foreground inks) or the Night theme.
bool inkThemeInForce();

// The ink for a rise or a fall on the backgrounds of the ink theme in force (lighter inks under
// Night); both read at 4.5:1 or more on the window background and on the entry and table
// background. Invalid for Flat and Unknown.
QColor changeInk(Direction d);

// WCAG 2 contrast ratio of two opaque colours, 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);

} // namespace vellmore::app
