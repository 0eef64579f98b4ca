// The one road from a background task to the widgets: a task ends with uiDoFor(context, f), where
// `context` is the object the result is meant for, taken on the UI thread before the task starts
// (the window's content, ui.tabs, for results meant for the window as a whole). The store's
// results come the same way, through AppStore (base/app_store.h).
#pragma once

#include <functional>

class QObject;

namespace vellmore::app {

// Runs f on the UI thread: queued behind what was handed over before (first in, first out).
// Without an application object f runs at once on the calling thread.
void uiDo(std::function<void()> f);

// Like uiDo, but f is dropped unheard when `context` is destroyed before f's turn comes, so a
// late result never reaches a widget that is gone. With no application object f runs at once.
void uiDoFor(QObject* context, std::function<void()> f);

// Runs f on the UI thread `turns` turns of the event loop from now (at once for 0), unless
// `context` is destroyed first. Calls made in one turn for the same number of turns run in the
// order they were made; fewer turns run first.
void afterTurns(QObject* context, int turns, std::function<void()> f);

} // namespace vellmore::app
