// The narrow arrangement's two pages: the list page and, above it, the story page of the row
// opened. UI thread only.
#pragma once

class QWidget;

namespace vellmore::app {

struct vellmoreUI;

// The story page's "Back to wire" (also Escape, Alt+Left and Backspace on the page): returns
// the narrow arrangement to its list page and the keyboard to the narrow list, on the open row.
void backToWire(vellmoreUI& ui);

// Gives the keyboard to the narrow story page (its "Back to wire" button).
void focusStoryPage(vellmoreUI& ui);

// The first child of the narrow arrangement, its list page (null if it has none).
QWidget* narrowListPage(const vellmoreUI& ui);

} // namespace vellmore::app
