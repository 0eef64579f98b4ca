// The reading choices at work in the window: the wire refreshed on a timer, new releases
// marked and told of, the tray icon, and the view kept for the next start. Each is off until
// chosen, and then only reaches the window through the pieces installed here. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

class QWidget;

namespace vellmore::app {

class ReleaseNotifier;
struct vellmoreUI;

// Called by newUI before the screens are built: the reading options, and with "Start where I
// left off" the last market and language, so the selectors show them and the first load uses
// them.
void prepareReading(vellmoreUI& ui);

// Called by newUI once the widget tree is complete: the refresh timer, the tray controller, the
// notices of crossed price alerts, the last tab (with "Start where I left off"), and the
// recording of the view for the next start.
void installReading(vellmoreUI& ui);

// The releases of the rows on screen that no earlier load of this market and language had, in
// feed order, as the store tells after a successful load (nothing after the first load of a
// market and language). They are marked new; after a refresh, with "Notify me of new
// releases", one desktop notice tells of them (of those the notice choice asks for).
void newReleasesFound(vellmoreUI& ui, const std::vector<std::int64_t>& ids, bool refresh);

// The window's desktop notifier, made when the first notice is due.
ReleaseNotifier* notifierOf(vellmoreUI& ui);

// Brings the window back on the Wire tab with the release selected (and so open), when it is
// still listed. A click on a notice leads here.
void showRelease(vellmoreUI& ui, std::int64_t id);

// The listed releases not opened yet.
int unreadCount(const vellmoreUI& ui);

} // namespace vellmore::app
