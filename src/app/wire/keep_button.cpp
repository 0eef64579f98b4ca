#include "wire/keep_button.h"

#include "core/vellmore_ui.h"
#include "core/wire_state.h"
#include "widgets/marked_text.h"
#include "wire/kept_stories.h"

#include <QBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace vellmore::app {

namespace {

// The kept ribbon in the caption's ink, a line of the caption high.
QIcon ribbonIcon(const QPushButton* button) {
    const int h = button->fontMetrics().height();
    const qreal ratio = button->devicePixelRatioF();
    QPixmap pixmap(QSize(h * 2 / 3, h) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const qreal width = h / 2.0;
    // Captions are drawn in the window's background colour on the dark button fill.
    drawKeptRibbon(&painter, h / 3.0, h / 6.0, width, button->palette().color(QPalette::Window));
    return QIcon(pixmap);
}

} // namespace

QPushButton* addKeepButton(vellmoreUI& ui, QWidget* bar, bool noteBelow) {
    auto* button = new QPushButton(QStringLiteral("Keep"));
    button->setObjectName(QStringLiteral("keepButton"));
    button->setCheckable(true);
    KeptStories* kept = ui.kept;
    WireState* state = ui.state.get();
    // Screen readers hear "Keep" and its pressed state; the caption says "Kept" beside the
    // ribbon the lists mark kept stories with.
    button->setAccessibleName(QStringLiteral("Keep"));
    auto follow = [button, kept, state] {
        const std::int64_t id = state->currentID();
        const bool on = id != 0 && kept->isKept(id);
        button->setChecked(on);
        button->setText(on ? QStringLiteral("Kept") : QStringLiteral("Keep"));
        button->setIcon(on ? ribbonIcon(button) : QIcon());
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
    auto* row = qobject_cast<QBoxLayout*>(bar->layout());
    if (row == nullptr) return button;
    if (!noteBelow) {
        // After Up, Neutral and Down, before the note.
        int at = 0;
        for (int i = 0; i < row->count(); ++i)
            if (qobject_cast<QPushButton*>(row->itemAt(i)->widget())) at = i + 1;
        row->insertWidget(at, button);
        return button;
    }
    // The four buttons fill a narrow row: the note goes on a line of its own under them.
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(row->spacing());
    QWidget* note = nullptr;
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            if (qobject_cast<QPushButton*>(w) != nullptr)
                buttons->addWidget(w);
            else
                note = w;
        }
        delete item;
    }
    buttons->addWidget(button);
    buttons->addStretch(1);
    const int spacing = row->spacing();
    delete row;
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    column->addLayout(buttons);
    if (note != nullptr) column->addWidget(note);
    return button;
}

} // namespace vellmore::app
