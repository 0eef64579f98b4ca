// An icon read from an image file the first time it is drawn, so that decoding a large image
// costs nothing at start-up.
#pragma once

#include <QIcon>
#include <QSize>
#include <QString>

namespace vellmore::app {

// `size` is the image's own size, reported before the file is read.
QIcon lazyIcon(const QString& path, QSize size);

} // namespace vellmore::app
