// The feed load: the wire's rows for the current market and language, and the status line.
#include "screens/story_list.h"
#include "shell/announce.h"
#include "shell/tasks.h"
#include "shell/vellmore_ui.h"

#include <QLabel>
#include <QTime>

namespace vellmore::app {

namespace {
constexpr std::int64_t storiesPerLoad = 40;
}

void reload(vellmoreUI& ui) {
    WireState* state = ui.state.get();
    state->setStatus(QStringLiteral("Loading…"));
    auto client = ui.client;
    const std::string market = ui.market;
    const std::string lang = ui.lang;
    vellmoreUI* record = &ui;
    startTask([record, state, client, market, lang](std::stop_token stop) {
        auto result = client->Feed(stop, market, lang, storiesPerLoad);
        post(*record, [record, state, client, market, lang, result = std::move(result)]() mutable {
            // The status line of the arrangement on screen speaks for both.
            QLabel* shown = record->status[record->status[1]->isVisible() ? 1 : 0];
            if (!result.ok()) {
                state->setStatus(qs(*result.error));
                announce(shown);
                return;
            }
            // Moved, not copied: a big feed costs the UI thread no copy of every story.
            state->replaceRows(std::move(result.value));
            showOpenRow(*record);
            spinTape(*record);
            const QString sep = QStringLiteral(" · ");
            state->setStatus(displayURL(*client) + sep + qs(market) + sep + qs(lang) + sep +
                             QTime::currentTime().toString(QStringLiteral("HH:mm")));
            announce(shown);
        });
    });
}

} // namespace vellmore::app
