// Headings: the section titles and the product title. A heading is a one-line plain-text label
// in bold, and screen readers are told it is a heading (QAccessible::Heading). A section title is
// `scale` times the size of the text around it (the application font, or the text size chosen
// for its area); the product title keeps a fixed font of its own.
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

class QGroupBox;

namespace vellmore::app {

// A tab's or panel's section title, relative to the application font.
inline constexpr double sectionScale = 1.65;

// The product title: "Vellmore", bold, 26 units (pixels, whatever the application font or the
// text size), in titleColor whatever the theme.
inline const QColor titleColor{0x1E, 0x3A, 0x2F};
inline constexpr int titlePixelSize = 26;
QLabel* titleText();
// Under the Night theme the title keeps its colour and stands on a strip of the ink theme's
// paper, where it reads; under any other theme it stands on the window as it always did.
// titleText fits a new title; fitTitlesToTheme fits every title after the theme changed.
void fitTitleToTheme(QLabel* title);
void fitTitlesToTheme();

// A new heading label with `text`.
QLabel* headingLabel(const QString& text, double scale = sectionScale);

// Makes `label` a heading: its scale is kept with it, its font set from `base` (normally the
// application font) and its accessible role becomes Heading. Call before the label is shown.
void markHeading(QLabel* label, double scale, const QFont& base);

// Makes `label` a heading in `font`, which neither the text size nor the application font
// changes. Call before the label is shown.
void markFixedHeading(QLabel* label, const QFont& font);

// The heading's scale, or 0 when `widget` is not a scaled heading (a fixed one included).
double headingScale(const QWidget* widget);

// Whether `widget` is a heading, scaled or fixed.
bool isHeading(const QWidget* widget);

// A group box's title in bold and its content in the normal weight. Only the weight is set, so
// sizes still follow the text size of the area around it. Call once the content is in place.
void boldGroupTitle(QGroupBox* group);

// The bold font `scale` times the size of `base`.
QFont headingFont(const QFont& base, double scale);

} // namespace vellmore::app
