#include "core/vellmore_ui.h"

#include "core/wire_state.h"

#include <QTabWidget>

namespace vellmore::app {

vellmoreUI::vellmoreUI()
    : state(std::make_unique<WireState>()), client(state->client()), market(state->market()),
      lang(state->lang()), rows(state->rows()), currentID(state->currentID()) {}

vellmoreUI::~vellmoreUI() {
    // Widgets first: their connections reach this record and its state.
    delete tree_.data();
}

} // namespace vellmore::app
