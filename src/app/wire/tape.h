// The headline tape's rotation. UI thread only.
#pragma once

namespace vellmore::app {

struct vellmoreUI;

// Shows the first headline of the rows at once, then the next every 4 seconds.
void spinTape(vellmoreUI& ui);

} // namespace vellmore::app
