#include "vavavud/overlay.h"

#include "core/vellmore_ui.h"
#include "vavavud/vavavud_panel.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

namespace vellmore::app {

namespace {

bool takesTabFocus(const QWidget* w, const QWidget* within) {
    return within->isAncestorOf(w) && w->isVisibleTo(within) && w->isEnabled() &&
           (w->focusPolicy() & Qt::TabFocus) && w->focusProxy() == nullptr;
}

// Where the focus goes back to when the overlay closes: the Vavavud button of the arrangement on
// show, or else the first control of the wire that takes the keyboard.
QWidget* focusAfterOverlay(const vellmoreUI& ui) {
    for (auto* button : ui.wire->findChildren<QPushButton*>(QStringLiteral("vavavudButton")))
        if (takesTabFocus(button, ui.wire)) return button;
    for (QWidget* w = ui.wire->nextInFocusChain(); w != ui.wire; w = w->nextInFocusChain()) {
        if (takesTabFocus(w, ui.wire)) return w;
        if (w == ui.wire->window()) break;
    }
    return nullptr;
}

} // namespace

void showCopilot(vellmoreUI& ui, bool show) {
    if (ui.copilot == nullptr) return;
    if (show && ui.copilot->isHidden()) {
        ui.copilot->show();
        ui.copilot->raise();
        // The covered wire leaves the focus chain and the accessibility tree while the overlay
        // is up; it keeps its geometry and state beneath.
        if (ui.wire != nullptr) ui.wire->hide();
        if (ui.researchEntry != nullptr) ui.researchEntry->setFocus(Qt::OtherFocusReason);
    } else if (!show && !ui.copilot->isHidden()) {
        QWidget* focus = QApplication::focusWidget();
        const bool hadFocus = focus == nullptr || ui.copilot->isAncestorOf(focus);
        if (ui.wire != nullptr) ui.wire->show();
        ui.copilot->hide();
        if (hadFocus && ui.wire != nullptr)
            if (QWidget* next = focusAfterOverlay(ui)) next->setFocus(Qt::OtherFocusReason);
    }
    ui.copilot->update();
}

} // namespace vellmore::app
