// The feed load: the wire's rows for the current market and language, and the status line.
// UI thread only.
#pragma once

namespace vellmore::app {

struct vellmoreUI;

// One feed load (reload is loadWire with refresh false). A refresh is the same request with the
// same status texts, and it keeps the reader's place: the open story, the selected row and
// each list's place.
void loadWire(vellmoreUI& ui, bool refresh);

void reload(vellmoreUI& ui);

} // namespace vellmore::app
