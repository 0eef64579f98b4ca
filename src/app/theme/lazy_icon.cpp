#include "theme/lazy_icon.h"

#include <QIconEngine>
#include <QPainter>

namespace vellmore::app {

namespace {

class LazyIconEngine final : public QIconEngine {
  public:
    LazyIconEngine(QString path, QSize size) : path_(std::move(path)), size_(size) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        loaded().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return loaded().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        return size_.scaled(size, Qt::KeepAspectRatio).boundedTo(size_);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {size_}; }
    QIconEngine* clone() const override { return new LazyIconEngine(path_, size_); }
    QString key() const override { return QStringLiteral("VellmoreLazyIcon"); }
    bool isNull() override { return false; }

  private:
    QIcon& loaded() {
        if (icon_.isNull()) icon_ = QIcon(path_);
        return icon_;
    }

    QString path_;
    QSize size_;
    QIcon icon_;
};

} // namespace

QIcon lazyIcon(const QString& path, QSize size) {
    return QIcon(new LazyIconEngine(path, size));
}

} // namespace vellmore::app
