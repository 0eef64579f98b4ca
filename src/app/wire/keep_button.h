// The "Keep" toggle beside the vote buttons of each vote bar: pressed while the release opened
// last is kept for good; pressing it keeps the release or lets it go (as Ctrl+D does). With no
// release open it does nothing and tells screen readers to open a release first.
#pragma once

class QPushButton;
class QWidget;

namespace vellmore::app {

struct vellmoreUI;

// Makes the toggle and puts it after the vote buttons of `bar`. With `noteBelow` (the narrow
// story page, where four buttons fill the row) the bar's note moves to a line under them.
QPushButton* addKeepButton(vellmoreUI& ui, QWidget* bar, bool noteBelow);

} // namespace vellmore::app
