// Icons read from image files the first time each size is drawn, so that decoding an image costs
// nothing at start-up.
#pragma once

#include <QIcon>
#include <QString>

#include <map>

namespace vellmore::app {

// An icon of square images, one file per side length in pixels: a size asked for is drawn from
// the smallest image at least that large (else the largest), read when it is first needed.
QIcon lazyIcon(std::map<int, QString> files);

// The program's icon at the sizes a desktop shows for a window or a tray (16 to 128 px, scaled
// from the 512-px artwork by the build). A platform that hands the window's icon to the desktop
// reads every size it holds when the window is made, so no larger size is kept here.
QIcon appIcon();

} // namespace vellmore::app
