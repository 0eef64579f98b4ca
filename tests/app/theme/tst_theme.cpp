// The ink theme under a dark desktop: its five colours stay, and every other colour is the
// light one that suits them.
#include "theme/theme.h"

#include <QApplication>
#include <QLineEdit>
#include <QPalette>
#include <QTest>

#include <cmath>

using namespace vellmore::app;

namespace {

double luminance(const QColor& c) {
    auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

class ThemeTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // A dark desktop: the platform's palette, before the theme is installed.
        QApplication::setPalette(QPalette(QColor(0x2A, 0x2A, 0x2E), QColor(0x1E, 0x1E, 0x20)));
        QCOMPARE(systemVariant(), ThemeVariant::Dark);
        installTheme(*qApp, inkTheme());
        QCOMPARE(currentVariant(), ThemeVariant::Dark);
    }

    void deferredColoursAreTheLightOnes() {
        const QPalette p = QApplication::palette();
        const auto light = [](const QString& role) {
            return defaultTheme()->Color(role, ThemeVariant::Light);
        };
        QCOMPARE(p.color(QPalette::Window), QColor(0xF6, 0xF1, 0xE7));
        QCOMPARE(p.color(QPalette::Base), QColor(0xFF, 0xFA, 0xF2));
        QCOMPARE(p.color(QPalette::PlaceholderText), light(role::placeholder));
        QCOMPARE(p.color(QPalette::Mid), light(role::inputBorder)); // row separators
        QCOMPARE(p.color(QPalette::Disabled, QPalette::Text), light(role::disabled));
        QCOMPARE(p.color(QPalette::BrightText), light(role::error));
    }

    // What the user sees: the placeholder as drawn on the entry reads against its fill.
    void placeholderReadsOnTheEntry() {
        QLineEdit entry;
        entry.setPlaceholderText(QStringLiteral("you@example.com"));
        entry.resize(240, 32);
        const QImage image = entry.grab().toImage();
        const QColor fill = image.pixelColor(image.width() - 4, image.height() / 2);
        QCOMPARE(fill, QColor(0xFF, 0xFA, 0xF2));
        QColor darkest = fill;
        // Inside the frame: the placeholder's strokes only.
        for (int y = 4; y < image.height() - 4; ++y)
            for (int x = 4; x < image.width() / 2; ++x)
                if (luminance(image.pixelColor(x, y)) < luminance(darkest))
                    darkest = image.pixelColor(x, y);
        const double ratio = contrast(darkest, fill);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("placeholder contrast %1:1 (%2)")
                                              .arg(ratio, 0, 'f', 2)
                                              .arg(darkest.name())));
    }
};

QTEST_MAIN(ThemeTest)
#include "tst_theme.moc"
