// Opening a story the store keeps (found by the search, or named elsewhere) in the wire's story
// view, as if it had been selected in the list of the arrangement on show: the Wire tab comes to
// the front with the Vavavud overlay closed, the story becomes the current release (the vote bar
// and Keep act on it, it is marked read), and on a narrow window the story page is shown. The
// story's saved text (its fetched full text, else the feed's body) is shown at once, so it reads
// offline too; the full story is then fetched as for any opened release and replaces it when the
// server answers. UI thread only.
#pragma once

#include "client/client.h"

#include <cstdint>
#include <functional>

namespace vellmore::app {

struct vellmoreUI;

// Opens `story` (a record as the store returns it: Body is its saved text) in the story view and
// gives the keyboard to the view.
void openStoredStory(vellmoreUI& ui, const Story& story);

// Looks release `id` up in the store under the current server and opens it. `done`, when given,
// is told on the UI thread whether the store had it (false when the store is unavailable);
// nothing is opened when it had not. Before the store has opened, the look-up waits for it.
void openStoredStory(vellmoreUI& ui, std::int64_t id, std::function<void(bool found)> done = {});

} // namespace vellmore::app
