#include "wire/stored_story.h"

#include "base/app_store.h"
#include "core/vellmore_ui.h"
#include "core/wire_state.h"
#include "vavavud/overlay.h"
#include "widgets/adaptive_layout.h"
#include "wire/narrow_pages.h"
#include "wire/story_view.h"

#include <QLabel>
#include <QScrollArea>
#include <QTabWidget>

#include <optional>

namespace vellmore::app {

namespace {

// The wide pane's story view, which holds the story text shown beside the wide list.
StoryView* wideStoryView(const vellmoreUI& ui) {
    for (QWidget* w = ui.wideDetail(); w != nullptr; w = w->parentWidget())
        if (auto* view = qobject_cast<StoryView*>(w)) return view;
    return nullptr;
}

} // namespace

void openStoredStory(vellmoreUI& ui, const Story& story) {
    if (ui.tabs != nullptr) ui.tabs->setCurrentIndex(0);
    showCopilot(ui, false);
    const bool wide = ui.wire != nullptr && AdaptiveLayout::isWide(ui.wire->width());
    open(ui, !wide, story);
    // The saved text at once: offline, the fetch that open started answers with the row itself.
    if (!story.Body.empty()) ui.state->setStoryText(storyText(story, story.Body));
    if (!wide) {
        focusStoryPage(ui);
    } else if (StoryView* view = wideStoryView(ui)) {
        if (auto* scroll = view->findChild<QScrollArea*>()) scroll->setFocus(Qt::OtherFocusReason);
    }
}

void openStoredStory(vellmoreUI& ui, std::int64_t id, std::function<void(bool)> done) {
    if (ui.appStore == nullptr) {
        if (done) done(false);
        return;
    }
    const std::string server = store::serverKey(ui.client->Base);
    vellmoreUI* record = &ui;
    ui.appStore->read(
        ui.tabs, [server, id](const store::Store& s) { return s.story(server, id); },
        [record, done = std::move(done)](std::optional<Story> found) {
            if (found) openStoredStory(*record, *found);
            if (done) done(found.has_value());
        });
}

} // namespace vellmore::app
