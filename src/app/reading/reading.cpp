/*
 * Connects the stored reading choices to the running window. prepareReading restores the market
 * and language first, and installReading later creates the refresher, tray controller, store of
 * seen releases and view recorder, which share the vellmoreUI record. After a load,
 * newReleasesFound marks the fresh rows and may send a notice; a click on it comes back through
 * showRelease. The opened set links the parts: it keeps opened releases from being marked and
 * drives the unread count.
 */
#include "reading/reading.h"

#include "base/client_text.h"
#include "company/watchlist.h"
#include "core/vellmore_ui.h"
#include "core/wire_state.h"
#include "reading/notice_filter.h"
#include "reading/reading_options.h"
#include "reading/release_notifier.h"
#include "reading/tray.h"
#include "reading/wire_refresh.h"
#include "vavavud/overlay.h"
#include "vavavud/vavavud_panel.h"
#include "wire/feed_load.h"
#include "wire/seen_releases.h"
#include "wire/story_list.h"
#include "wire/story_model.h"

#include <QEvent>
#include <QItemSelectionModel>
#include <QListView>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace vellmore::app {

namespace {

// While "Start where I left off" is on, keeps the market, language, tab and window size in the
// preferences as they change; the size once resizing has settled, and when the window closes.
class LastViewRecorder final : public QObject {
  public:
    // A child of ui.tabs, so it is destroyed with the tab widget. It holds the record by
    // reference, so the record has to outlive it.
    explicit LastViewRecorder(vellmoreUI& ui) : QObject(ui.tabs), ui_(ui) {
        sizeTimer_.setSingleShot(true);
        // Each resize event restarts the wait: events at 0, 200 and 400 ms lead to one save at
        // about 900 ms.
        sizeTimer_.setInterval(500);
        connect(&sizeTimer_, &QTimer::timeout, this, [this] { saveSize(); });
        WireState& state = *ui_.state;
        connect(&state, &WireState::marketChanged, this, [this] {
            if (on()) ui_.readingOptions->saveMarket(ui_.market);
        });
        connect(&state, &WireState::langChanged, this, [this] {
            if (on()) ui_.readingOptions->saveLang(ui_.lang);
        });
        connect(ui_.tabs, &QTabWidget::currentChanged, this, [this](int tab) {
            if (on()) ui_.readingOptions->saveTab(tab);
        });
        // Turning the choice on records the current market, language and tab at once; the other
        // signals would tell only of later changes.
        connect(ui_.readingOptions, &ReadingOptions::restoreViewChanged, this, [this](bool now) {
            if (now) saveAll();
        });
        if (ui_.win != nullptr) ui_.win->installEventFilter(this);
    }

  protected:
    // Only observes: each path returns false, so the window still handles the event. A close or
    // hide stops the pending timer and saves directly, as the event loop may end before the timer
    // fires.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != ui_.win || !on()) return false;
        if (event->type() == QEvent::Resize) sizeTimer_.start();
        if (event->type() == QEvent::Close || event->type() == QEvent::Hide) {
            sizeTimer_.stop();
            saveSize();
        }
        return false;
    }

  private:
    bool on() const { return ui_.readingOptions->restoreView(); }

    void saveSize() {
        if (ui_.win == nullptr || !on()) return;
        // A maximised or full-screen window keeps the size it had before.
        const bool plain = !(ui_.win->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
        const QSize size = plain ? ui_.win->size() : ui_.win->normalGeometry().size();
        // The floor of 200 agrees with readSize, which would reject a smaller size at the next
        // start.
        if (size.width() >= 200 && size.height() >= 200 && size != saved_) {
            ui_.readingOptions->saveWindowSize(size);
            saved_ = size;
        }
    }

    void saveAll() {
        ui_.readingOptions->saveMarket(ui_.market);
        ui_.readingOptions->saveLang(ui_.lang);
        ui_.readingOptions->saveTab(ui_.tabs->currentIndex());
        saveSize();
    }

    vellmoreUI& ui_;
    QTimer sizeTimer_;
    QSize saved_;
};

} // namespace

void prepareReading(vellmoreUI& ui) {
    ui.readingOptions = new ReadingOptions(*ui.app, ui.tabs);
    if (!ui.readingOptions->restoreView()) return;
    const LastView view = ui.readingOptions->lastView();
    // lastView() has already checked the codes against the vocabularies; a field without a value
    // leaves the state as it is. The tab has to wait for installReading, when the pages exist.
    if (view.market) ui.state->setMarket(*view.market);
    if (view.lang) ui.state->setLang(*view.lang);
}

void installReading(vellmoreUI& ui) {
    vellmoreUI* record = &ui;
    WireState* state = ui.state.get();

    ui.refresher =
        new WireRefresher([record] { loadWire(*record, true); }, eventLoopRefreshTimer(), ui.tabs);
    QObject::connect(state, &WireState::loadStarted, ui.refresher, &WireRefresher::loadStarted);
    QObject::connect(state, &WireState::loadEnded, ui.refresher, &WireRefresher::loadFinished);
    // Applied by hand, because refreshMinutesChanged tells only of later changes.
    ui.refresher->setInterval(ui.readingOptions->refreshMinutes());
    QObject::connect(ui.readingOptions, &ReadingOptions::refreshMinutesChanged, ui.refresher,
                     &WireRefresher::setInterval);

    ui.tray = new TrayController(ui.win != nullptr ? ui.win : ui.tabs, *ui.readingOptions, ui.tabs);
    ui.tray->setUnreadCounter([record] { return unreadCount(*record); });
    QObject::connect(state, &WireState::rowsReplaced, ui.tray, &TrayController::unreadChanged);
    QObject::connect(state, &WireState::currentIDChanged, ui.tray, [record, state] {
        const std::int64_t id = state->currentID();
        // An ID of 0 stands for no release, so nothing is recorded as opened.
        if (id == 0) return;
        // Recorded before the tray is told, since its unread counter reads this set.
        record->opened.insert(id);
        state->clearNew(id);
        record->tray->unreadChanged();
    });

    ui.seen = new SeenReleases([record](const std::vector<std::int64_t>& ids,
                                        bool refresh) { newReleasesFound(*record, ids, refresh); },
                               ui.tabs);

    // A crossed price alert of the watchlist: one desktop notice, plain text.
    if (ui.watchlist != nullptr)
        QObject::connect(ui.watchlist->alerts(), &PriceAlerts::crossed, ui.tabs,
                         [record](const QString&, const QString& summary, const QString& body) {
                             notifierOf(*record)->notifyText(summary, body);
                         });

    // The tab is restored before the recorder is connected, so this switch is not written back as
    // a change by the user.
    if (ui.readingOptions->restoreView()) {
        if (auto tab = ui.readingOptions->lastView().tab) ui.tabs->setCurrentIndex(*tab);
    }
    new LastViewRecorder(ui);
}

void newReleasesFound(vellmoreUI& ui, const std::vector<std::int64_t>& ids, bool refresh) {
    // Only releases still listed (a later load may have replaced the rows meanwhile).
    // Releases still marked from earlier loads, not yet on screen, keep their marks; only the
    // store's new ones are told of.
    std::vector<NewRelease> listed;
    std::vector<std::int64_t> marked;
    const std::unordered_set<std::int64_t> fresh(ids.begin(), ids.end());
    const std::unordered_set<std::int64_t>& kept = ui.state->newIds();
    // With rows 9, 8, 7 and 6, where 9 and 8 are fresh, 8 is already opened and 7 is still marked,
    // listed becomes 9 and marked becomes 9, 7.
    for (const Story& row : ui.rows) {
        if (ui.opened.count(row.ID) != 0) continue;
        if (fresh.count(row.ID) != 0) {
            listed.push_back({row.ID, qs(row.Title)});
            marked.push_back(row.ID);
        } else if (kept.count(row.ID) != 0) {
            marked.push_back(row.ID);
        }
    }
    // Called after the loop, which still needed the earlier marks in kept. Marks of releases that
    // left the list end here, because only listed rows were collected.
    ui.state->setNewIds(marked);
    // The marks above are set in any case; only the notice depends on these conditions.
    if (!refresh || listed.empty() || !ui.readingOptions->notify()) return;
    // Only the releases the person asked to be told of; all of them unless they chose.
    if (ui.readingOptions->notifyScope() != NotifyScope::All) {
        const NoticeFilter filter(ui.readingOptions->notifyScope(),
                                  ui.watchlist != nullptr ? ui.watchlist->model()->companies()
                                                          : std::vector<WatchedCompany>{},
                                  ui.readingOptions->notifyWords());
        // The lookup with at() below finds each listed id, since listed was filled from these same
        // rows.
        std::unordered_map<std::int64_t, const Story*> byId;
        for (const Story& row : ui.rows)
            byId.emplace(row.ID, &row);
        std::erase_if(listed, [&](const NewRelease& r) {
            const Story& s = *byId.at(r.id);
            return !filter.wanted(qs(s.Label), qs(s.Title), qs(s.Summary));
        });
        if (listed.empty()) return;
    }
    notifierOf(ui)->notify(std::move(listed));
}

ReleaseNotifier* notifierOf(vellmoreUI& ui) {
    // The click handler is connected only on creation, so one click leads to one showRelease call
    // however many notices were sent.
    if (ui.notifier == nullptr) {
        ui.notifier = new ReleaseNotifier(ui.tabs);
        vellmoreUI* record = &ui;
        QObject::connect(ui.notifier, &ReleaseNotifier::activated, ui.tabs,
                         [record](std::int64_t id) { showRelease(*record, id); });
    }
    return ui.notifier;
}

void showRelease(vellmoreUI& ui, std::int64_t id) {
    // The window and the Wire tab come first: isVisible() is false for a list whose window or page
    // is hidden, so an earlier test would choose narrowList even in the wide arrangement.
    if (ui.tray != nullptr) ui.tray->showWindow();
    ui.tabs->setCurrentIndex(0);
    if (ui.copilot != nullptr && ui.copilot->isVisible()) showCopilot(ui, false);
    const auto it =
        std::find_if(ui.rows.begin(), ui.rows.end(), [id](const Story& s) { return s.ID == id; });
    // A notice can outlast its release in the list; the window then comes forward and the
    // selection stays as it was.
    if (it == ui.rows.end()) return;
    // The position in ui.rows serves as the model row, so the model has to keep the same order.
    const int row = int(it - ui.rows.begin());
    // The list of the arrangement on screen; selecting its row opens the release.
    QListView* list = ui.wideList->isVisible() ? ui.wideList : ui.narrowList;
    const QModelIndex index = list->model()->index(row, 0);
    list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    list->scrollTo(index);
}

// Counts the rows missing from ui.opened, not those marked new: 10 rows with 3 opened give 7, even
// if only one carries a mark.
int unreadCount(const vellmoreUI& ui) {
    return int(std::count_if(ui.rows.begin(), ui.rows.end(),
                             [&ui](const Story& s) { return ui.opened.count(s.ID) == 0; }));
}

} // namespace vellmore::app
