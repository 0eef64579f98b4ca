// Draws the 512 × 512 application icon and writes it as an RGBA PNG to the first path given on
// the command line; with a second path, also writes a Windows .ico made from it (PNG-compressed
// entries of 16 to 256 pixels, as Windows Vista and later read them). Pure raster drawing: no
// application object and no display are needed.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QtEndian>

#include <cstdint>
#include <cstdio>
#include <vector>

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

void appendLE16(QByteArray& out, std::uint16_t value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void appendLE32(QByteArray& out, std::uint32_t value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// An ICO file: the directory, then one PNG per size.
QByteArray makeIco(const QImage& icon) {
    const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
    std::vector<QByteArray> pngs;
    for (int size : sizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .save(&buffer, "PNG");
        pngs.push_back(png);
    }

    QByteArray ico;
    appendLE16(ico, 0); // reserved
    appendLE16(ico, 1); // type: icon
    appendLE16(ico, static_cast<std::uint16_t>(pngs.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(pngs.size());
    for (std::size_t i = 0; i < pngs.size(); ++i) {
        const auto side = static_cast<char>(sizes[i] >= 256 ? 0 : sizes[i]); // 0 means 256
        ico.append(side).append(side);
        ico.append('\0').append('\0'); // no palette, reserved
        appendLE16(ico, 1);            // colour planes
        appendLE16(ico, 32);           // bits per pixel
        appendLE32(ico, static_cast<std::uint32_t>(pngs[i].size()));
        appendLE32(ico, offset);
        offset += static_cast<std::uint32_t>(pngs[i].size());
    }
    for (const auto& png : pngs)
        ico.append(png);
    return ico;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.png [OUTPUT.ico]\n",
                     argc > 0 ? argv[0] : "vellmore-icon-gen");
        return 2;
    }
    const QImage icon = drawIcon();
    if (!icon.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    if (argc == 3) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        const QByteArray ico = makeIco(icon);
        if (!file.open(QIODevice::WriteOnly) || file.write(ico) != ico.size()) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
    }
    return 0;
}
