// The headline tape's rotation: the first headline at once after each load, then the next every
// 4 seconds. Both headers' tapes follow the headline in the wire's state.
#include "base/client_text.h"
#include "core/vellmore_ui.h"
#include "core/wire_state.h"

#include <QTimer>

#include <memory>

namespace vellmore::app {

namespace {
constexpr int tapePeriodMs = 4000;
}

void spinTape(vellmoreUI& ui) {
    WireState* state = ui.state.get();
    if (state->rows().empty()) return;
    auto k = std::make_shared<std::uint64_t>(0);
    auto step = [state, k] {
        const auto& rows = state->rows();
        const Story& entry = rows[*k % rows.size()];
        state->setHeadline(qs(entry.Label) + QStringLiteral(" — ") + qs(entry.Title));
        ++*k;
    };
    step();
    if (ui.tapeOn) return;
    ui.tapeOn = true;
    // The timer keeps the counter of the call that started it for the rest of the run; it lives
    // with the rows it reads.
    auto* timer = new QTimer(state);
    timer->setInterval(tapePeriodMs);
    QObject::connect(timer, &QTimer::timeout, timer, [state, step] {
        if (!state->rows().empty()) step();
    });
    timer->start();
}

} // namespace vellmore::app
