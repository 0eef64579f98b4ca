// Telling a screen reader about an outcome the user did not move focus to (a feed that finished
// loading or failed). Qt 6.4 has no announcement event: the nearest it offers is the Alert
// event, sent here once per outcome from the label that shows it, whose accessible name is the
// outcome's text. How a reader presents an alert is up to the platform's accessibility bridge;
// the label's ordinary name change reaches it as well. Routine updates such as the tape's ticks
// send no alert.
#pragma once

#include <functional>

class QWidget;

namespace vellmore::app {

// Sends one alert from `source`, which already shows the text to be heard.
void announce(QWidget* source);

// For tests, where the offscreen platform has no accessibility bridge and so drops every
// accessibility event: `observer` is called with the source of each alert from now on.
void observeAnnouncements(std::function<void(QWidget*)> observer);

} // namespace vellmore::app
