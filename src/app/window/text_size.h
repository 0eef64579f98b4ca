// Text size, kept in the preferences for the next runs: Ctrl+Plus (also Ctrl+=) makes the story
// text, the answer and the Live TV, Company and Settings tabs larger, Ctrl+Minus smaller (never
// below 8 pixels) and Ctrl+0 returns them to the system font's size. Section titles keep their
// proportion to the text around them, and follow the system font when it changes.
#pragma once

namespace vellmore::app {

struct vellmoreUI;

// Adds the shortcuts to the window that holds ui.tabs. Called once by newUI.
void installTextSize(vellmoreUI& ui);

// The factor now in force (1 = the system size).
double textSizeFactor(const vellmoreUI& ui);

} // namespace vellmore::app
