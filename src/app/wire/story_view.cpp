#include "wire/story_view.h"

#include "base/client_text.h"
#include "base/tasks.h"
#include "base/ui_do.h"
#include "core/vellmore_ui.h"
#include "core/wire_state.h"
#include "theme/theme.h"
#include "widgets/adaptive_layout.h"
#include "widgets/first_show.h"
#include "widgets/wrap_label.h"
#include "wire/narrow_pages.h"
#include "wire/offline_wire.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

#include <optional>

namespace vellmore::app {

namespace {

// The story text: selectable, lines of a readable length, in a scroll area named for screen
// readers, which takes the keyboard; its description is the text, which they read on focus.
QScrollArea* scrolling(WrapLabel* label) {
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setReadableLineLength(true);
    onFirstShow(label, [label] { label->setTextInteractionFlags(Qt::TextSelectableByMouse); });
    const int pad = themePadding();
    label->setContentsMargins(pad * 2, pad * 2, pad * 2, pad * 2);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(label);
    scroll->setAccessibleName(QStringLiteral("Story text"));
    return scroll;
}

} // namespace

QString storyText(const Story& s, const std::string& bodyPart) {
    return qs(s.Label) + QStringLiteral("\n\n") + qs(s.Title) + QStringLiteral("\n") + qs(s.When) +
           QStringLiteral("\n\n") + qs(bodyPart);
}

StoryView::StoryView(WireLayout layout, WireState& state, QWidget* bar, QWidget* parent)
    : QWidget(parent), layout_(layout) {
    // The controls above the text, with the theme's padding around them.
    auto* top = new QWidget;
    auto* topColumn = new QVBoxLayout(top);
    const int pad = themePadding();
    topColumn->setContentsMargins(pad * 2, pad * 2, pad * 2, pad);
    topColumn->setSpacing(pad);
    if (layout == WireLayout::Narrow) {
        back_ = new QPushButton(QStringLiteral("Back to wire"));
        back_->setObjectName(QStringLiteral("backToWire"));
        topColumn->addWidget(back_, 0, Qt::AlignLeft);
    }
    topColumn->addWidget(bar);

    text_ = new WrapLabel(state.storyText());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(top);
    QScrollArea* scroll = scrolling(text_);
    column->addWidget(scroll, 1);
    connect(&state, &WireState::storyTextChanged, text_, &QLabel::setText);
    scroll->setAccessibleDescription(state.storyText());
    connect(&state, &WireState::storyTextChanged, scroll, &QWidget::setAccessibleDescription);

    if (back_ != nullptr) {
        setObjectName(QStringLiteral("storyPage"));
        connect(back_, &QPushButton::clicked, this, &StoryView::backRequested);
        for (const QKeySequence& keys :
             {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Left),
              QKeySequence(Qt::Key_Backspace)}) {
            auto* shortcut =
                new QShortcut(keys, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
            connect(shortcut, &QShortcut::activated, this, &StoryView::backRequested);
        }
    }
}

QLabel* StoryView::text() const {
    return text_;
}

// Opening a release: its text at once from the list row, then the full story from the server.
void open(vellmoreUI& ui, bool narrow, const Story& selected) {
    const Story row = selected;
    WireState* state = ui.state.get();
    state->setCurrentID(row.ID);
    state->setVoteNote(QString());
    state->setStoryText(storyText(row, row.Summary));

    // The same width that chooses the arrangement decides the page switch.
    if (narrow && ui.wire != nullptr && ui.wire->width() < wideThreshold) {
        if (QWidget* listPage = narrowListPage(ui)) listPage->hide();
        ui.story->show();
    }

    auto client = ui.client;
    const vellmoreUI* record = &ui;
    QObject* context = ui.tabs; // the results are meant for the window
    startTask([context, record, state, client, row](std::stop_token stop) {
        auto result = client->Story(stop, row.ID, row);
        if (!result.ok()) return;
        Story& s = result.value;
        const QString text = storyText(s, s.Body.empty() ? s.Summary : s.Body);
        // What the server sent is kept; the row itself, answered when the fetch failed, is not.
        std::optional<Story> fetched;
        if (!(s == row)) fetched = std::move(s);
        uiDoFor(context, [record, state, client, text, fetched = std::move(fetched)]() mutable {
            state->setStoryText(text);
            if (fetched) record->offline->storyFetched(*client, std::move(*fetched));
        });
    });
}

} // namespace vellmore::app
