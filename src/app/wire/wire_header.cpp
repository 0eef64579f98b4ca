/*
 * Lays out one arrangement's title row, tape, status line, saved-wire button and two selectors,
 * and ties them to the wire's shared state. The state drives the tape and the status line through
 * its change signals. A selector works the other way: it writes its choice to the state and then
 * emits filtersChanged. The free function at the end turns the widget's two signals into actions
 * on the UI record, so the widget itself needs only the state, which must outlive it.
 */
#include "wire/wire_header.h"

#include "base/client_text.h"
#include "core/vellmore_ui.h"
#include "core/wire_state.h"
#include "theme/theme.h"
#include "vavavud/overlay.h"
#include "vavavud/vavavud_panel.h"
#include "widgets/heading.h"
#include "widgets/plain_label.h"
#include "widgets/tape_strip.h"
#include "wire/feed_load.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellmore::app {

namespace {

// The codes are both the captions shown and the values stored in the state. Client::Feed sends no
// market parameter for "global".
const QStringList marketCodes = {
    QStringLiteral("global"),  QStringLiteral("ee"), QStringLiteral("lv"), QStringLiteral("lt"),
    QStringLiteral("nordics"), QStringLiteral("uk"), QStringLiteral("fr"), QStringLiteral("us")};
const QStringList languageCodes = {QStringLiteral("en"), QStringLiteral("et"),
                                   QStringLiteral("fi"), QStringLiteral("sv"),
                                   QStringLiteral("fr"), QStringLiteral("de")};

} // namespace

WireHeader::WireHeader(WireLayout layout, WireState& state, QWidget* parent)
    : QWidget(parent), layout_(layout), state_(state) {
    auto* column = new QVBoxLayout(this);
    const int pad = themePadding();
    column->setContentsMargins(pad * 2, pad * 2, pad * 2, pad);
    column->setSpacing(pad);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(titleText());
    top->addStretch(1);
    auto* vavavud = new QPushButton(QStringLiteral("Vavavud"));
    vavavud->setObjectName(QStringLiteral("vavavudButton"));
    connect(vavavud, &QPushButton::clicked, this, &WireHeader::vavavudClicked);
    top->addWidget(vavavud);

    // Tape and status line start from the state's present values, since the signals connected at
    // the end report only later changes.
    tape_ = new TapeStrip(state.headline());
    status_ = plainLabel(state.status());
    column->addLayout(top);
    column->addWidget(tape_);
    column->addWidget(status_);
    savedWire_ = new QPushButton;
    savedWire_->setObjectName(QStringLiteral("savedWireButton"));
    // Hidden explicitly, so that showing the header does not show the button with it.
    savedWire_->hide();
    column->addWidget(savedWire_, 0, Qt::AlignLeft);
    column->addWidget(filters());

    connect(&state, &WireState::headlineChanged, tape_, &TapeStrip::setHeadline);
    connect(&state, &WireState::statusChanged, status_, &QLabel::setText);
}

QLabel* WireHeader::tape() const {
    return tape_->label();
}

QWidget* WireHeader::filters() {
    auto* pair = new QWidget;
    auto* grid = new QGridLayout(pair);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(themePadding());
    grid->addWidget(selector(pair, marketCodes, Filter::Market, QStringLiteral("Market")), 0, 0);
    grid->addWidget(selector(pair, languageCodes, Filter::Language, QStringLiteral("Language")), 0,
                    1);
    return pair;
}

// A selector preselected with the state's value (before any handler is attached, so building
// it starts no load); choosing another value stores it in the state and asks for a load.
const std::string& WireHeader::value(Filter filter) const {
    return filter == Filter::Market ? state_.market() : state_.lang();
}

QComboBox* WireHeader::selector(QWidget* pair, const QStringList& options, Filter filter,
                                const QString& accessibleName) {
    auto* box = new QComboBox(pair);
    box->addItems(options);
    box->setPlaceholderText(QStringLiteral("(Select one)"));
    // A value missing from the options gives index -1, which selects nothing and shows the
    // placeholder.
    box->setCurrentIndex(int(options.indexOf(qs(value(filter)))));
    // Readers take a selector's name from its label (on Linux the accessible name is its
    // value); the label is hidden, since the selectors stand without captions.
    box->setAccessibleName(accessibleName);
    auto* label = new QLabel(accessibleName, pair);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(box);
    label->hide();
    connect(box, &QComboBox::currentTextChanged, this, [this, filter](const QString& v) {
        const std::string chosen = ss(v);
        // The comparison is with the state, not with this box's earlier choice, because the other
        // header's selectors write to the same state. Choosing what the state already holds starts
        // no second load.
        if (chosen.empty() || chosen == value(filter)) return;
        if (filter == Filter::Market)
            state_.setMarket(chosen);
        else
            state_.setLang(chosen);
        // Emitted after the state is written, so that a slot reading the state finds the new
        // choice.
        emit filtersChanged();
    });
    return box;
}

WireHeader* header(vellmoreUI& ui, WireLayout layout) {
    auto* box = new WireHeader(layout, *ui.state);
    // The slots keep this pointer, so the record must outlive the header; with the box as context
    // they are disconnected when it is destroyed.
    vellmoreUI* record = &ui;
    QObject::connect(box, &WireHeader::vavavudClicked, box, [record] {
        // A toggle: true when there is no panel yet or it is hidden, false otherwise.
        showCopilot(*record, record->copilot == nullptr || record->copilot->isHidden());
    });
    QObject::connect(box, &WireHeader::filtersChanged, box, [record] { reload(*record); });
    return box;
}

} // namespace vellmore::app
