// Telling a screen reader about an outcome the user did not move focus to (a feed that finished
// loading or failed, a quote that arrived, an answer that began or ended).
// Qt 6.4 has no announcement event, and its Linux bridge drops the Alert event, so each
// announcement does two things: it sends the Alert event from the widget that shows the
// outcome (bridges that present alerts, such as Windows', read that widget), and it shows the
// window's announcer, an object of the notification role whose name is the text to be heard.
// Readers on Linux (Orca) speak a notification when it shows, without moving the focus or
// reading anything else; it is the nearest thing to a polite live region that they present for
// a desktop program. Routine updates such as the tape's ticks send nothing.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace vellmore::app {

// Announces `source`'s own accessible name (`source` already shows the text to be heard).
void announce(QWidget* source);

// Announces `text`, a short summary of what `source` shows.
void announce(QWidget* source, const QString& text);

// For tests, where the offscreen platform has no accessibility bridge and so drops every
// accessibility event: `observer` is called with the source of each alert from now on (after
// lastAnnouncement() has the new text).
void observeAnnouncements(std::function<void(QWidget*)> observer);

// The text the window of `widget` last announced, empty before the first announcement.
QString lastAnnouncement(const QWidget* widget);

} // namespace vellmore::app
