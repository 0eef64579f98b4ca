#include "wire/keep_button.h"

#include "core/vellmore_ui.h"
#include "core/wire_state.h"
#include "wire/kept_stories.h"

#include <QBoxLayout>
#include <QPushButton>

namespace vellmore::app {

QPushButton* addKeepButton(vellmoreUI& ui, QWidget* bar) {
    auto* button = new QPushButton(QStringLiteral("Keep"));
    button->setObjectName(QStringLiteral("keepButton"));
    button->setCheckable(true);
    KeptStories* kept = ui.kept;
    WireState* state = ui.state.get();
    auto follow = [button, kept, state] {
        const std::int64_t id = state->currentID();
        button->setChecked(id != 0 && kept->isKept(id));
        button->setAccessibleDescription(id == 0 ? QStringLiteral("Open a release to keep it")
                                                 : QString());
    };
    follow();
    QObject::connect(state, &WireState::currentIDChanged, button, follow);
    QObject::connect(kept, &KeptStories::keptChanged, button, follow);
    QObject::connect(kept, &KeptStories::reset, button, follow);
    QObject::connect(button, &QPushButton::clicked, button, [kept, follow] {
        kept->toggleCurrent();
        follow(); // also with no release open: the button stays up
    });
    if (auto* row = qobject_cast<QBoxLayout*>(bar->layout())) {
        // After Up, Neutral and Down, before the note.
        int at = 0;
        for (int i = 0; i < row->count(); ++i)
            if (qobject_cast<QPushButton*>(row->itemAt(i)->widget())) at = i + 1;
        row->insertWidget(at, button);
    }
    return button;
}

} // namespace vellmore::app
