// The Vavavud overlay over the Wire tab: shown and hidden with the keyboard and screen readers
// kept on the side that is on show. UI thread only.
#pragma once

namespace vellmore::app {

struct vellmoreUI;

// Shows or hides the Vavavud overlay and redraws it. While it is up, the wire beneath is out
// of reach of the keyboard and of screen readers and the question entry has the focus; hiding
// it returns the focus to the Vavavud button on show, if the focus was in the overlay.
void showCopilot(vellmoreUI& ui, bool show);

} // namespace vellmore::app
