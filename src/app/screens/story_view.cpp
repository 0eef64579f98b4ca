// Opening a release: its text at once from the list row, then the full story from the server.
#include "shell/tasks.h"
#include "shell/vellmore_ui.h"
#include "widgets/adaptive_layout.h"

#include <QWidget>

namespace vellmore::app {

namespace {

QString storyText(const Story& s, const std::string& bodyPart) {
    return qs(s.Label) + QStringLiteral("\n\n") + qs(s.Title) + QStringLiteral("\n") + qs(s.When) +
           QStringLiteral("\n\n") + qs(bodyPart);
}

} // namespace

void open(vellmoreUI& ui, bool narrow, const Story& selected) {
    const Story row = selected;
    ui.currentID = row.ID;
    updateVoteBars(ui);
    ui.voteNotes.setText(QString());
    ui.detail.setText(storyText(row, row.Summary));

    // The same width that chooses the arrangement decides the page switch.
    if (narrow && ui.wire != nullptr && ui.wire->width() < wideThreshold) {
        if (QWidget* listPage = narrowListPage(ui)) listPage->hide();
        ui.story->show();
    }

    auto client = ui.client;
    vellmoreUI* state = &ui;
    startTask([state, client, row](std::stop_token stop) {
        auto result = client->Story(stop, row.ID, row);
        if (!result.ok()) return;
        const Story& s = result.value;
        const QString text = storyText(s, s.Body.empty() ? s.Summary : s.Body);
        post(*state, [state, text] { state->detail.setText(text); });
    });
}

} // namespace vellmore::app
