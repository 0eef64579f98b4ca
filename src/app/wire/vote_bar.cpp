// The vote bars: Up, Neutral and Down on the release opened last, and the outcome note. The
// buttons are always enabled; with no release open they send nothing, and screen readers are
// told to open a release first.
#include "wire/vote_bar.h"

#include "base/announce.h"
#include "base/client_text.h"
#include "base/tasks.h"
#include "base/ui_do.h"
#include "core/vellmore_ui.h"
#include "core/wire_state.h"
#include "theme/theme.h"
#include "widgets/plain_label.h"
#include "wire/keep_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <string>

namespace vellmore::app {

namespace {
const QString voteButtonName = QStringLiteral("voteButton");

QString voteDescription(std::int64_t currentID) {
    return currentID != 0 ? QString() : QStringLiteral("Open a release to vote");
}
} // namespace

VoteBar::VoteBar(WireState& state, QWidget* parent) : QWidget(parent), state_(state) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(themePadding());
    const std::pair<const char*, const char*> buttons[] = {
        {"Up", "up"}, {"Neutral", "neutral"}, {"Down", "down"}};
    for (const auto& [caption, value] : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(caption));
        button->setObjectName(voteButtonName);
        button->setAccessibleDescription(voteDescription(state.currentID()));
        const std::string vote = value;
        connect(button, &QPushButton::clicked, this, [this, vote] { emit voteChosen(vote); });
        row->addWidget(button);
    }
    note_ = plainLabel(state.voteNote());
    row->addWidget(note_, 1);
    connect(&state, &WireState::voteNoteChanged, note_, &QLabel::setText);
    connect(&state, &WireState::currentIDChanged, this, &VoteBar::followCurrent);
}

void VoteBar::followCurrent() {
    for (auto* button : findChildren<QPushButton*>(voteButtonName))
        button->setAccessibleDescription(voteDescription(state_.currentID()));
}

VoteBar* voteBar(vellmoreUI& ui, WireLayout layout) {
    auto* bar = new VoteBar(*ui.state);
    if (ui.kept != nullptr) addKeepButton(ui, bar, layout == WireLayout::Narrow);
    vellmoreUI* record = &ui;
    QObject::connect(bar, &VoteBar::voteChosen, bar,
                     [record](const std::string& vote) { cast(*record, vote); });
    return bar;
}

void cast(vellmoreUI& ui, const std::string& vote) {
    const std::int64_t id = ui.currentID;
    if (id == 0) return;
    auto client = ui.client;
    WireState* state = ui.state.get();
    const vellmoreUI* record = &ui;
    QObject* context = ui.tabs; // the results are meant for the window
    startTask([context, record, state, client, id, vote](std::stop_token stop) {
        auto result = client->Vote(stop, id, vote);
        const QString note = qs(result.ok() ? result.value : *result.error);
        uiDoFor(context, [record, state, note] {
            state->setVoteNote(note);
            // The note of the arrangement on screen speaks for both.
            announce(record->voteNotes[record->voteNotes[1]->isVisible() ? 1 : 0]);
        });
    });
}

} // namespace vellmore::app
