// Window-wide keys: F5 and Ctrl+R reload the wire (as a selector change does) or, while the
// Company tab is current, refresh its watched quotes; Ctrl+Q closes the window and ends the
// program (also when closing it by hand would hide it to the tray), Ctrl+1 to Ctrl+4 choose the
// tabs, Ctrl+Shift+A marks every listed release read (while the Wire tab is on show). And Enter
// or Return on a focused push button presses it, as Space does.
#pragma once

namespace vellmore::app {

struct vellmoreUI;

// Installs the window-wide keys on `ui.tabs` and the Enter key on every push button under it.
// Call once, when the widget tree is complete.
void installShortcuts(vellmoreUI& ui);

} // namespace vellmore::app
