#include "theme/lazy_icon.h"

#include <QDir>
#include <QFileInfo>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include <utility>

namespace vellmore::app {

namespace {

class LazyIconEngine final : public QIconEngine {
  public:
    explicit LazyIconEngine(std::map<int, QString> files) {
        for (auto& [side, path] : files)
            if (side > 0) images_.emplace(side, Image{std::move(path), {}});
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal ratio =
            painter->device() != nullptr ? painter->device()->devicePixelRatio() : 1;
        const int side = int(std::max(rect.width(), rect.height()) * ratio);
        loaded(side).paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return loaded(std::max(size.width(), size.height())).pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        if (images_.empty()) return {};
        const int largest = images_.rbegin()->first;
        return QSize(largest, largest)
            .scaled(size, Qt::KeepAspectRatio)
            .boundedTo({largest, largest});
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const auto& [side, image] : images_)
            sizes.append(QSize(side, side));
        return sizes;
    }
    QIconEngine* clone() const override { return new LazyIconEngine(*this); }
    QString key() const override { return QStringLiteral("VellmoreLazyIcon"); }
    bool isNull() override { return images_.empty(); }

  private:
    struct Image {
        QString path;
        QIcon icon; // read on first use
    };

    // The image a drawing `side` pixels across is made from, read now if it was not yet.
    QIcon& loaded(int side) {
        static QIcon none;
        if (images_.empty()) return none;
        auto it = images_.lower_bound(side);
        if (it == images_.end()) it = std::prev(images_.end());
        Image& image = it->second;
        if (image.icon.isNull()) {
            // Read as the format its name says, without asking every image-format plugin
            // whether it reads it too: that would load them all (and libjpeg with them).
            QImageReader reader(image.path, QFileInfo(image.path).suffix().toLatin1());
            reader.setAutoDetectImageFormat(false);
            image.icon = QIcon(QPixmap::fromImage(reader.read()));
        }
        return image.icon;
    }

    std::map<int, Image> images_;
};

} // namespace

QIcon lazyIcon(std::map<int, QString> files) {
    return QIcon(new LazyIconEngine(std::move(files)));
}

QIcon appIcon() {
    // The build puts each size at :/app-icon/NxN/apps/NAME.png, as in an icon theme.
    std::map<int, QString> files;
    const QDir root(QStringLiteral(":/app-icon"));
    for (const QString& folder : root.entryList(QDir::Dirs)) {
        const int side = folder.section(QLatin1Char('x'), 0, 0).toInt();
        const QDir apps(root.filePath(folder + QStringLiteral("/apps")));
        if (side <= 0) continue;
        // Picked by suffix rather than a name filter, which would compile a pattern per folder
        // before the first paint.
        for (const QString& image : apps.entryList(QDir::Files, QDir::Name)) {
            if (!image.endsWith(QStringLiteral(".png"))) continue;
            files.emplace(side, apps.filePath(image));
            break;
        }
    }
    return lazyIcon(std::move(files));
}

} // namespace vellmore::app
