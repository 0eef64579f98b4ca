#include "window/shortcuts.h"
#include "wire/feed_load.h"

#include "company/company_tab.h"
#include "core/vellmore_ui.h"
#include "core/wire_state.h"
#include "reading/tray.h"
#include "wire/read_marks.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>

namespace vellmore::app {

namespace {

// Presses the watched push button on Enter or Return. Qt presses a button on Space everywhere,
// but on Enter only for a dialog's default buttons.
class EnterPresses final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            modifiers != Qt::NoModifier)
            return false;
        auto* button = qobject_cast<QPushButton*>(watched);
        if (button == nullptr || !button->isEnabled()) return false;
        if (!key->isAutoRepeat()) button->click();
        return true;
    }
};

void shortcut(QWidget* owner, const QKeySequence& keys, std::function<void()> action) {
    auto* s = new QShortcut(keys, owner);
    s->setContext(Qt::WindowShortcut);
    QObject::connect(s, &QShortcut::activated, owner, std::move(action));
}

} // namespace

void installShortcuts(vellmoreUI& ui) {
    vellmoreUI* state = &ui;
    QTabWidget* tabs = ui.tabs;
    // While the Company tab is current they refresh its watched quotes instead.
    auto refresh = [state, tabs] {
        if (auto* company = qobject_cast<CompanyTab*>(tabs->currentWidget()))
            company->refreshWatchlist();
        else
            reload(*state);
    };
    shortcut(tabs, QKeySequence(Qt::Key_F5), refresh);
    shortcut(tabs, QKeySequence(Qt::CTRL | Qt::Key_R), refresh);
    // Quits also while closing the window would only hide it to the tray.
    shortcut(tabs, QKeySequence(Qt::CTRL | Qt::Key_Q), [state, tabs] {
        if (state->tray != nullptr)
            state->tray->quit();
        else
            tabs->window()->close();
    });
    const Qt::Key digits[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4};
    for (int i = 0; i < 4; ++i)
        shortcut(tabs, QKeySequence(Qt::CTRL | digits[i]), [tabs, i] { tabs->setCurrentIndex(i); });
    // Every release listed on the Wire tab marked read.
    shortcut(tabs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), [state, tabs] {
        if (tabs->currentIndex() == 0 && state->readMarks != nullptr)
            state->readMarks->markAllListed();
    });

    auto* enter = new EnterPresses(tabs);
    for (auto* button : tabs->findChildren<QPushButton*>())
        button->installEventFilter(enter);
}

} // namespace vellmore::app
