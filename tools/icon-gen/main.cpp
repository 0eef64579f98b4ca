// Draws the 512 × 512 application icon and writes it as an RGBA PNG to the path given on the
// command line. Pure raster drawing: no application object and no display are needed.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <cstdio>

namespace {

constexpr int iconSize = 512;
constexpr double cornerRadius = 70;

const QColor green(0x1E, 0x3A, 0x2F); // the theme's primary colour
const QColor cream(0xF6, 0xF1, 0xE7); // the theme's background colour
const QColor gold(0xE7, 0xB1, 0x5A);

// Three left-aligned bars, growing longer downwards. The block sits a little below the middle so
// that together with the disc above it the picture is balanced on the square.
constexpr double barLeft = 100;
constexpr double barHeight = 40;
constexpr double barGap = 35;
constexpr double barLengths[] = {145, 225, 315};
constexpr double barEndRadius = 6;
constexpr double barBlockDrop = 20;

// The disc, upper right.
constexpr double discDiameter = 60;
constexpr double discCentreFromRight = 130;
constexpr double discCentreFromTop = 125;

QImage drawIcon() {
    QImage image(iconSize, iconSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    painter.setBrush(green);
    painter.drawRoundedRect(QRectF(0, 0, iconSize, iconSize), cornerRadius, cornerRadius);

    constexpr int barCount = sizeof barLengths / sizeof barLengths[0];
    constexpr double blockHeight = barCount * barHeight + (barCount - 1) * barGap;
    double top = (iconSize - blockHeight) / 2 + barBlockDrop;
    for (int i = 0; i < barCount; ++i) {
        painter.setBrush(i == 0 ? cream : gold);
        painter.drawRoundedRect(QRectF(barLeft, top, barLengths[i], barHeight), barEndRadius,
                                barEndRadius);
        top += barHeight + barGap;
    }

    painter.setBrush(gold);
    const QPointF discCentre(iconSize - discCentreFromRight, discCentreFromTop);
    painter.drawEllipse(discCentre, discDiameter / 2, discDiameter / 2);
    painter.end();

    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argc > 0 ? argv[0] : "vellmore-icon-gen");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    if (!drawIcon().save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
