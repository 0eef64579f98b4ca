// vellmore-icon-resize SOURCE.png OUTPUT_ROOT NAME SIZE...: writes SOURCE scaled to each SIZE as
// OUTPUT_ROOT/<SIZE>x<SIZE>/apps/NAME.png, the layout of a freedesktop icon theme such as
// hicolor. Large reductions go by halves first, so thin parts of the picture keep their weight.
// Pure raster work: no application object and no display are needed.
#include <QDir>
#include <QImage>
#include <QString>

#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

QImage scaledTo(QImage image, int side) {
    while (image.width() >= 2 * side)
        image = image.scaled(image.width() / 2, image.height() / 2, Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    if (image.width() != side)
        image = image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

bool parseSide(const char* text, int& side) {
    const char* end = text + std::strlen(text);
    const auto [at, ec] = std::from_chars(text, end, side);
    return ec == std::errc() && at == end && side > 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s SOURCE.png OUTPUT_ROOT NAME SIZE...\n",
                     argc > 0 ? argv[0] : "vellmore-icon-resize");
        return 2;
    }
    QImage source(QString::fromLocal8Bit(argv[1]));
    if (source.isNull() || source.width() != source.height()) {
        std::fprintf(stderr, "%s: not a square image\n", argv[1]);
        return 1;
    }
    source = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QString root = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        int side = 0;
        if (!parseSide(argv[i], side) || side > source.width()) {
            std::fprintf(stderr, "bad size: %s\n", argv[i]);
            return 2;
        }
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(side);
        const QString path = folder + QStringLiteral("/") + name + QStringLiteral(".png");
        if (!QDir().mkpath(folder) ||
            !scaledTo(source, side).convertToFormat(QImage::Format_ARGB32).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
