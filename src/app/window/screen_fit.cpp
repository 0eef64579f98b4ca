/*
 * Keeps a window within its screen's available area in two passes. fitToScreen() first clamps the
 * size without a frame, since the frame's thickness is not known yet. FitWithFrame then waits for
 * the first show, clamps again with the real frame and moves the window inside.
 */
#include "window/screen_fit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace vellmore::app {

namespace {

QRect availableArea(const QWidget& window) {
    QScreen* screen = window.screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

// Fits `window` with its frame (`frame` around the content) into `area`.
void fit(QWidget& window, const QRect& area, const QMargins& frame) {
    const QSize room = area.size().shrunkBy(frame);
    // Pending layout changes are applied first, so that the minimum size hint reflects the current
    // content.
    if (QLayout* layout = window.layout()) layout->activate();
    const QSize wanted = window.minimumSizeHint().expandedTo(window.minimumSize());
    // The minimum is lowered before resizing, since a widget cannot shrink below it. Wanting
    // 1100x500 in a room of 1024x600 sets the minimum to 1024x500.
    if (wanted.width() > room.width() || wanted.height() > room.height())
        window.setMinimumSize(wanted.boundedTo(room));
    window.resize(window.size().boundedTo(room));
}

// Once the window is shown its frame is known: fits it again with the frame, and moves it
// where the whole of it is on the screen.
class FitWithFrame final : public QObject {
  public:
    explicit FitWithFrame(QWidget& window) : QObject(&window), window_(window) {
        window.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &window_ || event->type() != QEvent::Show) return false;
        // Runs for one show only, so hiding and showing the window later does not move it again.
        window_.removeEventFilter(this);
        deleteLater();
        const QRect area = availableArea(window_);
        const QRect outer = window_.frameGeometry();
        const QRect inner = window_.geometry();
        if (area.isEmpty() || area.contains(outer)) return false;
        const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                             outer.right() - inner.right(), outer.bottom() - inner.bottom());
        fit(window_, area, frame);
        const QSize outerSize = window_.size().grownBy(frame);
        // The +1 is there because QRect's right() is left + width - 1. In an area from 0 to 999, a
        // window 800 wide may start at 0 to 200, so x = 300 becomes 200.
        window_.move(std::clamp(outer.x(), area.left(), area.right() + 1 - outerSize.width()),
                     std::clamp(outer.y(), area.top(), area.bottom() + 1 - outerSize.height()));
        return false;
    }

  private:
    QWidget& window_;
};

} // namespace

void fitToScreen(QWidget& window) {
    const QRect area = availableArea(window);
    if (area.isEmpty()) return;
    fit(window, area, {});
    // The window owns this object through its parent, and it deletes itself after the first show.
    new FitWithFrame(window);
}

} // namespace vellmore::app
