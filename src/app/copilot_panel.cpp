// The Vavavud overlay: a question, its answer streamed in, then numbered citations.
#include "heading.h"
#include "tasks.h"
#include "theme.h"
#include "vellmore_ui.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vellmore::app {

// Returns the panel without a parent, so the caller has to place or own it. The button connections
// keep the address of ui, which must outlive them.
QWidget* copilotPanel(vellmoreUI& ui) {
    auto* panel = new QWidget;
    // The overlay covers the wire: it paints the window background so nothing shows through.
    panel->setAutoFillBackground(true);
    panel->setBackgroundRole(QPalette::Window);

    auto* column = new QVBoxLayout(panel);
    const int pad = themePadding();
    column->setContentsMargins(pad * 2, pad * 2, pad * 2, pad * 2);
    column->setSpacing(pad);

    auto* title = headingLabel(QStringLiteral("Vavavud"));
    auto* entry = new QLineEdit;
    entry->setPlaceholderText(QStringLiteral("LHV Group"));
    entry->setAccessibleName(QStringLiteral("Question"));
    auto* ask = new QPushButton(QStringLiteral("Ask"));
    auto* close = new QPushButton(QStringLiteral("Close"));
    auto* answer = plainLabel(QStringLiteral("Ask about a company or a market."));
    answer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    answer->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the label; the pointer stored in ui below does not own
    // it.
    scroll->setWidget(answer);

    column->addWidget(title);
    column->addWidget(entry);
    column->addWidget(ask);
    column->addWidget(close);
    column->addWidget(scroll, 1);

    ui.researchLog = answer;
    ui.researchEntry = entry;
    vellmoreUI* state = &ui;
    QObject::connect(ask, &QPushButton::clicked, ask,
                     [state, entry] { askResearch(*state, entry->text()); });
    QObject::connect(close, &QPushButton::clicked, close, [state] { showCopilot(*state, false); });
    return panel;
}

// Does nothing until copilotPanel has stored its label. The client, language and question are
// copied before the task starts, so it does not read them from ui while the window may change
// them.
void askResearch(vellmoreUI& ui, const QString& question) {
    if (ui.researchLog == nullptr) return;
    ui.researchLog->setText(QString());
    // Shared by the token callback and the final step, since both outlast this call.
    auto buffer = std::make_shared<std::string>();
    auto client = ui.client;
    const std::string lang = ui.lang;
    const std::string q = ss(question);
    vellmoreUI* state = &ui;
    startTask([state, client, lang, q, buffer](std::stop_token stop) {
        auto onToken = [state, buffer](const std::string& token) {
            *buffer += token;
            // Each post carries the whole text so far, because setText replaces: the tokens "Re"
            // and "venue" show "Re", then "Revenue". The text is copied before posting, so the
            // posted function does not read the buffer while it grows.
            post(*state, [state, text = qs(*buffer)] { state->researchLog->setText(text); });
        };
        auto result = client->StreamChat(stop, q, lang, onToken);
        post(*state, [state, result, buffer] {
            // The error is shown only if no text came; otherwise the part already streamed stays
            // on screen.
            if (result.error && buffer->empty()) {
                state->researchLog->setText(qs(*result.error));
                return;
            }
            const auto& citations = result.value.Citations;
            if (citations.empty()) return;
            // The trimmed answer ends in one line break and each citation begins with another,
            // which leaves a blank line between the answer and the first citation.
            QString text = qs(trimSpace(*buffer)) + QStringLiteral("\n");
            for (const auto& line : citations) text += QStringLiteral("\n") + qs(line);
            state->researchLog->setText(text);
        });
    });
}

} // namespace vellmore::app
