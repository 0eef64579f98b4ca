// The headline tape: the first headline at once after each load, then the next every 4 seconds.
#include "vellmore_ui.h"

#include <QTabWidget>
#include <QTimer>

#include <memory>

namespace vellmore::app {

namespace {
constexpr int tapePeriodMs = 4000;
}

void spinTape(vellmoreUI& ui) {
    if (ui.rows.empty()) return;
    vellmoreUI* state = &ui;
    auto k = std::make_shared<std::uint64_t>(0);
    auto step = [state, k] {
        const auto& rows = state->rows;
        const Story& entry = rows[*k % rows.size()];
        state->tape.setText(qs(entry.Label) + QStringLiteral(" — ") + qs(entry.Title));
        ++*k;
    };
    step();
    if (ui.tapeOn) return;
    ui.tapeOn = true;
    // The timer keeps the counter of the call that started it for the rest of the run.
    auto* timer = new QTimer(ui.tabs);
    timer->setInterval(tapePeriodMs);
    QObject::connect(timer, &QTimer::timeout, timer, [state, step] {
        if (!state->rows.empty()) step();
    });
    timer->start();
}

} // namespace vellmore::app
