#include "wire/narrow_pages.h"

#include "base/announce.h"
#include "core/vellmore_ui.h"
#include "core/wire_state.h"
#include "wire/story_view.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedLayout>

namespace vellmore::app {

QWidget* narrowListPage(const vellmoreUI& ui) {
    auto* stack = qobject_cast<QStackedLayout*>(ui.wireNarrow->layout());
    return stack != nullptr && stack->count() > 0 ? stack->widget(0) : nullptr;
}

void focusStoryPage(vellmoreUI& ui) {
    if (StoryView* page = ui.story; page != nullptr && page->backButton()) {
        page->backButton()->setFocus(Qt::OtherFocusReason);
        // The page the keyboard moved to is read out, as a sighted reader sees it.
        announce(page->text(), ui.state->storyText());
    }
}

void backToWire(vellmoreUI& ui) {
    ui.story->hide();
    if (QWidget* listPage = narrowListPage(ui)) listPage->show();
    ui.wireNarrow->update();
    // The keyboard comes back to the narrow list, on the row that is open.
    if (QListView* list = ui.narrowList; list != nullptr && list->isVisible()) {
        const QModelIndexList selected = list->selectionModel()->selectedIndexes();
        if (!selected.isEmpty()) list->scrollTo(selected.first());
        list->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace vellmore::app
