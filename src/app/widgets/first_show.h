// Work a widget needs only once it is on screen.
#pragma once

#include <functional>

class QWidget;

namespace vellmore::app {

// Runs `run` once, when `widget` is first shown, or at once if it is visible already. For what
// is costly to set up and of no use on a page, tab or pane the user has not opened: a text
// control behind a selectable label, a line edit's clear button (whose icon loads the image
// plugins). Nothing runs if the widget goes first.
void onFirstShow(QWidget* widget, std::function<void()> run);

} // namespace vellmore::app
