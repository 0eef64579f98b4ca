// Headings: the product title and the section titles. A heading is a one-line plain-text label
// in bold, `scale` times the size of the text around it (the application font, or the text
// size chosen for its area), and screen readers are told it is a heading (QAccessible::Heading).
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

namespace vellmore::app {

// Sizes relative to the application font.
inline constexpr double titleScale = 2.15;   // the product title
inline constexpr double sectionScale = 1.65; // a tab's or panel's section title

// The product title: "Vellmore", bold, titleScale times the application font, in titleColor
// whatever the theme.
inline const QColor titleColor{0x1E, 0x3A, 0x2F};
QLabel* titleText();

// A new heading label with `text`.
QLabel* headingLabel(const QString& text, double scale = sectionScale);

// Makes `label` a heading: its scale is kept with it, its font set from `base` (normally the
// application font) and its accessible role becomes Heading. Call before the label is shown.
void markHeading(QLabel* label, double scale, const QFont& base);

// The heading's scale, or 0 when `widget` is not a heading.
double headingScale(const QWidget* widget);

// The bold font `scale` times the size of `base`.
QFont headingFont(const QFont& base, double scale);

} // namespace vellmore::app
