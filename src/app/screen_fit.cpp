/*
 * Shrinks a window, and its minimum size where needed, to the screen's available area and moves it
 * inside.
 */
#include "screen_fit.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace vellmore::app {

void fitToScreen(QWidget& window) {
    QScreen* screen = window.screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    if (area.isEmpty()) return;

    if (QLayout* layout = window.layout()) layout->activate();
    const QSize wanted = window.minimumSizeHint().expandedTo(window.minimumSize());
    // The minimum has to come down first, since resize cannot go below it.
    if (wanted.width() > area.width() || wanted.height() > area.height())
        window.setMinimumSize(wanted.boundedTo(area.size()));
    window.resize(window.size().boundedTo(area.size()));

    // Keep the window's top left corner where the whole window fits.
    const QPoint at(std::clamp(window.x(), area.left(), area.right() - window.width() + 1),
                    std::clamp(window.y(), area.top(), area.bottom() - window.height() + 1));
    // right() is inclusive, hence the + 1: in an area 1366 wide from 0, a window 1000 wide gets x
    // from 0 to 366. A window not yet placed explicitly is left alone.
    if (window.testAttribute(Qt::WA_Moved) && at != window.pos()) window.move(at);
}

} // namespace vellmore::app
