// The vote bars: Up, Neutral and Down on the release opened last, and the outcome note. The
// buttons are always enabled; with no release open they send nothing, and screen readers are
// told to open a release first.
#include "shell/tasks.h"
#include "shell/theme.h"
#include "shell/vellmore_ui.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>

namespace vellmore::app {

namespace {
const QString voteButtonName = QStringLiteral("voteButton");

QString voteDescription(const vellmoreUI& ui) {
    return ui.currentID != 0 ? QString() : QStringLiteral("Open a release to vote");
}
} // namespace

QWidget* voteBar(vellmoreUI& ui, int i) {
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(themePadding());
    vellmoreUI* state = &ui;
    const std::pair<const char*, const char*> buttons[] = {
        {"Up", "up"}, {"Neutral", "neutral"}, {"Down", "down"}};
    for (const auto& [caption, value] : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(caption));
        button->setObjectName(voteButtonName);
        button->setAccessibleDescription(voteDescription(ui));
        const std::string vote = value;
        QObject::connect(button, &QPushButton::clicked, button,
                         [state, vote] { cast(*state, vote); });
        row->addWidget(button);
    }
    row->addWidget(ui.voteNotes[i], 1);
    return bar;
}

void updateVoteBars(vellmoreUI& ui) {
    for (auto* button : ui.tabs->findChildren<QPushButton*>(voteButtonName))
        button->setAccessibleDescription(voteDescription(ui));
}

void cast(vellmoreUI& ui, const std::string& vote) {
    const std::int64_t id = ui.currentID;
    if (id == 0) return;
    auto client = ui.client;
    vellmoreUI* state = &ui;
    startTask([state, client, id, vote](std::stop_token stop) {
        auto result = client->Vote(stop, id, vote);
        const QString note = qs(result.ok() ? result.value : *result.error);
        post(*state, [state, note] { state->voteNotes.setText(note); });
    });
}

} // namespace vellmore::app
