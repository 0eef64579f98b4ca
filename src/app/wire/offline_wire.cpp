/*
 * Saves successful loads and fetched stories to the store, and turns a failed load into an offer
 * of the saved wire. A failure first asks the store for a saved time; only a hit that still
 * matches the current choice shows the buttons, and a click then reads the stories themselves.
 * Both reads answer later on, so each carries the generation it started with and gives way when a
 * newer outcome, click or withdrawal has raised the count.
 */
#include "wire/offline_wire.h"

#include "base/announce.h"
#include "base/app_store.h"
#include "core/vellmore_ui.h"
#include "core/wire_state.h"
#include "wire/read_marks.h"
#include "wire/story_list.h"
#include "wire/wire_header.h"

#include <QDateTime>
#include <QLabel>
#include <QListView>
#include <QPushButton>

#include <optional>
#include <utility>

namespace vellmore::app {

OfflineWire::OfflineWire(vellmoreUI& ui, std::array<WireHeader*, 2> headers, QObject* parent)
    : QObject(parent), ui_(ui), store_(*ui.appStore), headers_{headers[0], headers[1]} {
    // Each button passes its header's index, 0 for narrow and 1 for wide, which later picks the
    // list that gets the focus.
    for (int i = 0; i < 2; ++i)
        connect(headers[std::size_t(i)]->savedWireButton(), &QPushButton::clicked, this,
                [this, i] { showSavedWire(i); });
    // An offer stands for the server, market and language of the load that failed.
    auto followChoice = [this] {
        // The offer is compared rather than dropped outright, so a signal that leaves server,
        // market and language as they were keeps it on screen.
        if (offer_ && !isCurrent(offer_->server, offer_->market, offer_->lang)) withdraw();
    };
    WireState* state = ui.state.get();
    connect(state, &WireState::marketChanged, this, followChoice);
    connect(state, &WireState::langChanged, this, followChoice);
    connect(state, &WireState::clientChanged, this, followChoice);
    connect(&store_, &AppStore::forgotten, this, &OfflineWire::withdraw);
}

// Hiding a button leaves its text in place, so offer_ decides whether there is an offer, not the
// label.
QString OfflineWire::offer() const {
    const WireHeader* header = headers_[0];
    return offer_ && header != nullptr ? header->savedWireButton()->text() : QString();
}

QString OfflineWire::stamp(store::TimePoint at) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch());
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms.count());
    return local.toString(local.date() == QDate::currentDate()
                              ? QStringLiteral("HH:mm")
                              : QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Compares store keys rather than client objects, so a replaced client with the same key still
// counts as current. Without a client nothing is current.
bool OfflineWire::isCurrent(const std::string& server, const std::string& market,
                            const std::string& lang) const {
    return ui_.market == market && ui_.lang == lang && ui_.client != nullptr &&
           store::serverKey(ui_.client->Base) == server;
}

void OfflineWire::loadSucceeded(const Client& client, const std::string& market,
                                const std::string& lang, std::vector<Story> stories,
                                store::TimePoint at, std::function<void(store::FeedSaved)> saved) {
    // Comes first because it also raises the generation: the look-up of an earlier failed load may
    // still be running and must not bring its offer back after this success.
    withdraw();
    std::string server = store::serverKey(client.Base);
    // ReadMarks takes this key at the next row replacement, so it has to be set before the caller
    // puts the new rows on screen.
    ui_.readMarks->setRowsServer(server);
    std::function<void(store::FeedSaved)> done;
    if (saved) done = store_.onUiThread<store::FeedSaved>(this, std::move(saved));
    store_.write([server = std::move(server), market, lang, stories = std::move(stories), at,
                  done = std::move(done)](store::Store& s) mutable {
        s.saveFeed(std::move(server), market, lang, std::move(stories), at, std::move(done));
    });
}

void OfflineWire::loadFailed(const Client& client, const std::string& market,
                             const std::string& lang, const QString& error) {
    const std::uint64_t generation = ++generation_;
    // The saved time stays unset until the store answers; the rest is fixed now, as the choice may
    // change meanwhile.
    Offer offer{store::serverKey(client.Base), market, lang, error, {}};
    store_.read(
        this,
        [server = offer.server, market, lang](const store::Store& s) {
            return s.latestWireTime(server, market, lang);
        },
        [this, generation, offer](std::optional<store::TimePoint> at) mutable {
            if (generation != generation_) return; // a later outcome decides
            // With nothing saved for this load, or after a change of choice, an offer left from an
            // earlier failure goes too.
            if (!at || !isCurrent(offer.server, offer.market, offer.lang)) {
                withdraw();
                return;
            }
            offer.at = *at;
            show(offer);
        });
}

void OfflineWire::storyFetched(const Client& client, Story story) {
    store_.write([server = store::serverKey(client.Base), story = std::move(story)](
                     store::Store& s) { s.saveStory(server, story, s.now()); });
}

void OfflineWire::show(const Offer& offer) {
    // A repeated failure replaces the offer, so the error and time shown are those of the latest
    // one.
    offer_ = std::make_unique<Offer>(offer);
    const QString text = QStringLiteral("Show saved wire (%1)").arg(stamp(offer.at));
    for (const auto& header : headers_) {
        if (header == nullptr) continue;
        QPushButton* button = header->savedWireButton();
        button->setText(text);
        button->setAccessibleName(text);
        button->show();
    }
}

void OfflineWire::withdraw() {
    // Raised even when nothing is offered, since a store answer still on its way could otherwise
    // make an offer.
    ++generation_;
    offer_.reset();
    for (const auto& header : headers_)
        if (header != nullptr) header->savedWireButton()->hide();
}

void OfflineWire::showSavedWire(int header) {
    if (!offer_) return;
    // A second click overtakes the first, so the rows are replaced once. The offer is copied
    // because offer_ may be reset before the answer arrives.
    const std::uint64_t generation = ++generation_;
    const Offer offer = *offer_;
    store_.read(
        this,
        [offer](const store::Store& s) {
            return s.latestWire(offer.server, offer.market, offer.lang);
        },
        [this, generation, offer, header](std::optional<store::SavedWire> wire) {
            // A load that ended meanwhile, or a choice of another market, language or server,
            // comes first.
            if (generation != generation_ || !wire ||
                !isCurrent(offer.server, offer.market, offer.lang))
                return;
            const WireHeader* from = headers_[std::size_t(header)];
            // Read before withdraw hides the button, because a hidden widget loses the focus.
            const bool hadFocus = from != nullptr && from->savedWireButton()->hasFocus();
            // Must precede replaceRows, whose signal makes ReadMarks take up the server of the
            // saved rows.
            ui_.readMarks->setRowsServer(offer.server);
            ui_.state->replaceRows(std::move(wire->stories));
            showOpenRow(ui_);
            ui_.state->setStatus(QStringLiteral("saved %1 · ").arg(stamp(wire->at)) + offer.error);
            announce(ui_.status[ui_.status[1]->isVisible() ? 1 : 0]);
            // The keyboard goes on to the saved stories rather than past the withdrawn offer.
            if (hadFocus) {
                QListView* list = header == 0 ? ui_.narrowList : ui_.wideList;
                list->setFocus(Qt::OtherFocusReason);
            }
            // Last, once the rows are in place; if the store had no wire, the early return above
            // leaves the offer standing.
            withdraw();
        });
}

} // namespace vellmore::app
