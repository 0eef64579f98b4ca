// The first window on a small screen: its size is clamped to the screen's available area, and
// when its content asks for more than that area, its minimum size is lowered to fit so that the
// whole window (the tab bar at its bottom included) stays on the screen.
#pragma once

class QWidget;

namespace vellmore::app {

// Call after the window's content is in place and before it is shown.
void fitToScreen(QWidget& window);

} // namespace vellmore::app
