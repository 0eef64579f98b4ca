// The Wire header (title, assistant button, tape, status line, selectors) and the feed load.
#include "screens/story_list.h"
#include "shell/announce.h"
#include "shell/tasks.h"
#include "shell/theme.h"
#include "shell/vellmore_ui.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTime>
#include <QVBoxLayout>

namespace vellmore::app {

namespace {

const QStringList marketCodes = {
    QStringLiteral("global"),  QStringLiteral("ee"), QStringLiteral("lv"), QStringLiteral("lt"),
    QStringLiteral("nordics"), QStringLiteral("uk"), QStringLiteral("fr"), QStringLiteral("us")};
const QStringList languageCodes = {QStringLiteral("en"), QStringLiteral("et"),
                                   QStringLiteral("fi"), QStringLiteral("sv"),
                                   QStringLiteral("fr"), QStringLiteral("de")};
constexpr std::int64_t storiesPerLoad = 40;

// A selector preselected with `current` (before any handler is attached, so building it
// starts no load); choosing another value stores it in `field` and reloads.
QComboBox* selector(vellmoreUI& ui, QWidget* parent, const QStringList& options,
                    std::string vellmoreUI::*field, const QString& accessibleName) {
    auto* box = new QComboBox(parent);
    box->addItems(options);
    box->setPlaceholderText(QStringLiteral("(Select one)"));
    box->setCurrentIndex(int(options.indexOf(qs(ui.*field))));
    // Readers take a selector's name from its label (on Linux the accessible name is its
    // value); the label is hidden, since the selectors stand without captions.
    box->setAccessibleName(accessibleName);
    auto* label = new QLabel(accessibleName, parent);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(box);
    label->hide();
    vellmoreUI* state = &ui;
    QObject::connect(box, &QComboBox::currentTextChanged, box, [state, field](const QString& v) {
        if (v.isEmpty() || ss(v) == state->*field) return;
        state->*field = ss(v);
        reload(*state);
    });
    return box;
}

QWidget* filters(vellmoreUI& ui) {
    auto* pair = new QWidget;
    auto* grid = new QGridLayout(pair);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(themePadding());
    grid->addWidget(selector(ui, pair, marketCodes, &vellmoreUI::market, QStringLiteral("Market")),
                    0, 0);
    grid->addWidget(
        selector(ui, pair, languageCodes, &vellmoreUI::lang, QStringLiteral("Language")), 0, 1);
    return pair;
}

} // namespace

QWidget* header(vellmoreUI& ui, int i) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    const int pad = themePadding();
    column->setContentsMargins(pad * 2, pad * 2, pad * 2, pad);
    column->setSpacing(pad);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(titleText());
    top->addStretch(1);
    auto* assistant = new QPushButton(QStringLiteral("Vavavud"));
    vellmoreUI* state = &ui;
    QObject::connect(assistant, &QPushButton::clicked, assistant, [state] {
        showCopilot(*state, state->copilot == nullptr || state->copilot->isHidden());
    });
    top->addWidget(assistant);

    column->addLayout(top);
    column->addWidget(tapeStrip(ui, i));
    column->addWidget(ui.status[i]);
    column->addWidget(filters(ui));
    return box;
}

void reload(vellmoreUI& ui) {
    ui.status.setText(QStringLiteral("Loading…"));
    auto client = ui.client;
    const std::string market = ui.market;
    const std::string lang = ui.lang;
    vellmoreUI* state = &ui;
    startTask([state, client, market, lang](std::stop_token stop) {
        auto result = client->Feed(stop, market, lang, storiesPerLoad);
        post(*state, [state, client, market, lang, result = std::move(result)]() mutable {
            // The status line of the arrangement on screen speaks for both.
            QLabel* shown = state->status[state->status[1]->isVisible() ? 1 : 0];
            if (!result.ok()) {
                state->status.setText(qs(*result.error));
                announce(shown);
                return;
            }
            // Moved, not copied: a big feed costs the UI thread no copy of every story.
            state->rows = std::move(result.value);
            state->rowsModel->refresh();
            showOpenRow(*state);
            spinTape(*state);
            const QString sep = QStringLiteral(" · ");
            state->status.setText(displayURL(*client) + sep + qs(market) + sep + qs(lang) + sep +
                                  QTime::currentTime().toString(QStringLiteral("HH:mm")));
            announce(shown);
        });
    });
}

} // namespace vellmore::app
