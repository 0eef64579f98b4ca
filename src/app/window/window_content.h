// The window's content: the record and the whole widget tree, built from the features' screens.
// UI thread only.
#pragma once

#include <memory>

class QWidget;

namespace vellmore::app {

class Preferences;
struct vellmoreUI;

// Builds the record and the whole widget tree; the caller puts `tabs` into `win`. The record
// lives as long as the window.
std::unique_ptr<vellmoreUI> newUI(Preferences& app, QWidget* win);

// newUI, with `tabs` made the whole content of `win` (no margin around it), as the program's
// window has it. When `win` is first shown, the keyboard is in the story list on show.
std::unique_ptr<vellmoreUI> newWindowContent(Preferences& app, QWidget* win);

} // namespace vellmore::app
