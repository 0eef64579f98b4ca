/*
 * Turns plain labels into headings by storing a marker property on them, setting their font and
 * giving them the heading role for screen readers. Because the markers are dynamic properties,
 * isHeading and headingScale recognise a heading from a QWidget pointer without a label subclass.
 * The accessibility factory reads the same markers, so they have to be set before the heading's
 * interface is made. Product titles carry one more marker, by which fitTitlesToTheme finds them
 * among the application's widgets.
 */
#include "widgets/heading.h"

#include "theme/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QGroupBox>
#include <QVariant>

namespace vellmore::app {

namespace {

constexpr const char* scaleProperty = "vellmoreHeadingScale";
constexpr const char* fixedProperty = "vellmoreHeadingFixed";
constexpr const char* titleProperty = "vellmoreTitle";
// The paper the title stands on under the Night theme: the ink theme's background.
const QColor titlePaper{0xF6, 0xF1, 0xE7};

// A heading label as screen readers see it: role Heading, named by its text.
class HeadingAccessible final : public QAccessibleWidget {
  public:
    explicit HeadingAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Heading) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? static_cast<const QLabel*>(widget())->text() : name;
        }
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* headingInterface(const QString& className, QObject* object) {
    // Returning null leaves the object to Qt's other factories. An object that is no widget casts
    // to null, which isHeading answers with false.
    if (className != QLatin1String("QLabel") || !isHeading(qobject_cast<QWidget*>(object)))
        return nullptr;
    return new HeadingAccessible(static_cast<QLabel*>(object));
}

void installHeadingInterface() {
    static const bool installed = [] {
        QAccessible::installFactory(headingInterface);
        return true;
    }();
    (void)installed;
}

// Setting the text may already have made (and cached) the plain label's interface: drop it so
// that the next query makes the heading's.
void dropPlainInterface(QLabel* label) {
    // The query makes an interface when none is cached. The callers have set the marker by then,
    // so a new one is already a heading's and stays; only one made earlier with another role is
    // removed.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(label);
        made != nullptr && made->role() != QAccessible::Heading)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace

QFont headingFont(const QFont& base, double scale) {
    QFont font;
    font.setBold(true);
    font.setItalic(false);
    font.setUnderline(false);
    // Only the size is taken from base; the family is the application font's. A font set in pixels
    // reports no positive point size, so its pixel size is scaled and rounded: 16 at 1.65 is 26.4,
    // giving 26.
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * scale);
    else
        font.setPixelSize(int(base.pixelSize() * scale + 0.5));
    return font;
}

double headingScale(const QWidget* widget) {
    if (widget == nullptr) return 0;
    const QVariant v = widget->property(scaleProperty);
    return v.isValid() ? v.toDouble() : 0;
}

bool isHeading(const QWidget* widget) {
    return headingScale(widget) > 0 ||
           (widget != nullptr && widget->property(fixedProperty).toBool());
}

void markHeading(QLabel* label, double scale, const QFont& base) {
    installHeadingInterface();
    label->setProperty(scaleProperty, scale);
    label->setFont(headingFont(base, scale));
    dropPlainInterface(label);
}

void markFixedHeading(QLabel* label, const QFont& font) {
    installHeadingInterface();
    label->setProperty(fixedProperty, true);
    label->setFont(font);
    dropPlainInterface(label);
}

QLabel* headingLabel(const QString& text, double scale) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    markHeading(label, scale, QApplication::font());
    return label;
}

QLabel* titleText() {
    auto* label = new QLabel(QStringLiteral("Vellmore"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    label->setContentsMargins(0, 0, 0, 0);
    QFont font;
    font.setPixelSize(titlePixelSize);
    font.setBold(true);
    font.setItalic(false);
    font.setUnderline(false);
    markFixedHeading(label, font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, titleColor);
    label->setPalette(palette);
    label->setForegroundRole(QPalette::WindowText);
    label->setProperty(titleProperty, true);
    fitTitleToTheme(label);
    return label;
}

void fitTitleToTheme(QLabel* title) {
    const bool night = nightThemeInForce();
    QPalette palette = title->palette();
    // The paper colour is set under every theme but painted only while the background is filled,
    // so leaving Night needs no earlier colour restored.
    palette.setColor(QPalette::Window, titlePaper);
    title->setPalette(palette);
    title->setAutoFillBackground(night);
    const int side = night ? themePadding() : 0;
    title->setContentsMargins(side, 0, side, 0);
}

void fitTitlesToTheme() {
    for (QWidget* w : QApplication::allWidgets())
        if (w->property(titleProperty).toBool())
            if (auto* label = qobject_cast<QLabel*>(w)) fitTitleToTheme(label);
}

void boldGroupTitle(QGroupBox* group) {
    QFont bold;
    bold.setBold(true);
    group->setFont(bold);
    QFont normal;
    normal.setBold(false);
    // A widget's font passes down to its children, so the bold set on the group would reach the
    // content too. Normal weight on the direct children stops it there, and deeper widgets inherit
    // from them.
    for (QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setFont(normal);
}

} // namespace vellmore::app
