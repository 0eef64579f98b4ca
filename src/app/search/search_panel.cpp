/*
 * Changes to the entry, the filters or the store pass through schedule(), which decides when to
 * search, to run(), which builds the query from the widgets and hands it to a background task. The
 * task posts its results back to the UI thread, where generation_ decides whether they still
 * count. A second path moves the person around: showPanel() records origin_, openResult() gives
 * the Wire tab to a story and sets openedId_, backFromStory() returns to the results, and
 * closePanel() uses up origin_. The free functions at the end create the panel once, find it again
 * by object name and bind the keys.
 */
#include "search/search_panel.h"

#include "base/announce.h"
#include "base/app_store.h"
#include "base/client_text.h"
#include "base/tasks.h"
#include "base/ui_do.h"
#include "company/company_matcher.h"
#include "company/watchlist.h"
#include "company/watchlist_model.h"
#include "core/vellmore_ui.h"
#include "core/wire_state.h"
#include "core/wire_vocabulary.h"
#include "search/search_model.h"
#include "theme/theme.h"
#include "vavavud/overlay.h"
#include "vavavud/vavavud_panel.h"
#include "widgets/plain_label.h"
#include "wire/kept_stories.h"
#include "wire/narrow_pages.h"
#include "wire/stored_story.h"
#include "wire/story_delegate.h"
#include "wire/story_list.h"
#include "wire/story_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStackedLayout>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vellmore::app {

namespace {

// Serves both as the object name set in the constructor and as the key searchPanel() looks up, so
// the two cannot drift apart.
const QString panelName = QStringLiteral("searchPanel");

// Rows of results laid out per turn of the event loop.
constexpr int resultsBatch = 20;

// Longest text the entry takes: well past any search a person types.
constexpr int entryLimit = 400;

// The first item carries an empty string as its data and the others carry their own code. run()
// therefore reads currentData() and never has to compare the visible label.
QComboBox* filterBox(const QString& name, const QString& all, const QStringList& codes) {
    auto* box = new QComboBox;
    box->setAccessibleName(name);
    box->addItem(all, QString());
    for (const QString& code : codes)
        box->addItem(code, code);
    return box;
}

// Must be called while r still holds its stories, since the listed number comes from the vector's
// size. With a total of 250 and 100 stories it gives "250 stories found, the newest 100 listed";
// with 12 of 12 it gives just "12 stories found".
QString countText(const store::SearchResults& r) {
    if (r.total == 0) return QStringLiteral("No stories found");
    QString text = r.total == 1 ? QStringLiteral("1 story found")
                                : QString::number(r.total) + QStringLiteral(" stories found");
    if (r.total > qint64(r.stories.size()))
        text += QStringLiteral(", the newest ") + QString::number(r.stories.size()) +
                QStringLiteral(" listed");
    return text;
}

// The cast is unchecked, so the caller must already know that this is a key event; eventFilter()
// tests the type first. The keypad flag is masked out before the comparison, while Shift, Ctrl,
// Alt or Meta with Escape make it false.
bool isPlainEscape(const QEvent* event) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    return key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == 0;
}

} // namespace

// Where the person was when the panel came up.
struct SearchPanel::Origin {
    // Index in ui_.tabs, read before showPanel() switches to tab 0.
    int tab = 0;
    bool overlay = false;    // the Vavavud overlay was up
    bool storyPage = false;  // the narrow arrangement showed its story page
    QPointer<QWidget> focus; // the widget with the keyboard
};

SearchPanel::SearchPanel(vellmoreUI& ui, QWidget* parent) : QWidget(parent), ui_(ui) {
    setObjectName(panelName);
    setAutoFillBackground(true); // covers the wire beneath
    const int pad = themePadding();

    entry_ = new QLineEdit;
    entry_->setAccessibleName(QStringLiteral("Search"));
    entry_->setPlaceholderText(QStringLiteral("Search the saved stories"));
    entry_->setClearButtonEnabled(true);
    entry_->setMaxLength(entryLimit);
    close_ = new QPushButton(QStringLiteral("Close"));
    close_->setAccessibleName(QStringLiteral("Close search"));
    auto* top = new QHBoxLayout;
    top->setSpacing(pad);
    top->addWidget(entry_, 1);
    top->addWidget(close_);

    market_ = filterBox(QStringLiteral("Market"), QStringLiteral("All markets"), wireMarkets());
    lang_ = filterBox(QStringLiteral("Language"), QStringLiteral("All languages"), wireLanguages());
    period_ = new QComboBox;
    period_->setAccessibleName(QStringLiteral("Time"));
    period_->addItem(QStringLiteral("Today"));
    period_->addItem(QStringLiteral("7 days"));
    period_->addItem(QStringLiteral("All"));
    // run() goes by position: 0 is today, 1 is seven days, and anything else sets no start time.
    // Reordering the items means changing run() too. The signals are connected further down, so
    // this call starts no search.
    period_->setCurrentIndex(2);
    auto* selectors = new QHBoxLayout;
    selectors->setSpacing(pad);
    selectors->addWidget(market_);
    selectors->addWidget(lang_);
    selectors->addWidget(period_);
    selectors->addStretch(1);

    onlyKept_ = new QCheckBox(QStringLiteral("Only kept"));
    mentions_ = new QCheckBox(QStringLiteral("Mentions my companies"));
    auto* checks = new QHBoxLayout;
    checks->setSpacing(pad * 2);
    checks->addWidget(onlyKept_);
    checks->addWidget(mentions_);
    checks->addStretch(1);

    count_ = plainLabel(QString());
    count_->setObjectName(QStringLiteral("searchCount"));

    model_ = new SearchResultsModel(ui.kept, this);
    list_ = new StoryListView([this](int row) { openResult(row); });
    list_->setBrowsing(true); // the keys move through the results; Enter opens
    // A screenful of rows is measured at once, the rest in later turns of the event loop.
    list_->setBatchSize(resultsBatch);
    auto* delegate = new StoryDelegate(list_);
    list_->setItemDelegate(delegate);
    list_->setModel(model_);
    // Each new set of results resets the model, and what the delegate cached for the old rows must
    // go with them.
    connect(model_, &QAbstractItemModel::modelReset, delegate, &StoryDelegate::clearCache);
    list_->setAccessibleName(QStringLiteral("Search results"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(pad * 2, pad * 2, pad * 2, 0);
    column->setSpacing(pad);
    column->addLayout(top);
    column->addLayout(selectors);
    column->addLayout(checks);
    column->addWidget(count_);
    column->addWidget(list_, 1);

    // Single shot, and start() on a running timer begins its wait again, which is how schedule()
    // pushes the search to the end of a burst.
    pause_.setSingleShot(true);
    pause_.setInterval(pauseMs);
    connect(&pause_, &QTimer::timeout, this, &SearchPanel::run);
    connect(entry_, &QLineEdit::textChanged, this, &SearchPanel::schedule);
    for (QComboBox* box : {market_, lang_, period_})
        connect(box, &QComboBox::currentIndexChanged, this, &SearchPanel::schedule);
    for (QCheckBox* box : {onlyKept_, mentions_})
        connect(box, &QCheckBox::toggled, this, &SearchPanel::schedule);
    connect(close_, &QPushButton::clicked, this, &SearchPanel::closePanel);
    connect(ui.appStore, &AppStore::opened, this, &SearchPanel::schedule);
    connect(ui.appStore, &AppStore::forgotten, this, &SearchPanel::schedule);
    // The query carries a key made from the client's server address, so a new client needs a new
    // search.
    connect(ui.state.get(), &WireState::clientChanged, this, &SearchPanel::schedule);
    // A story being kept or let go changes which rows match only while "Only kept" is ticked;
    // otherwise the list is left alone.
    if (ui.kept != nullptr)
        connect(ui.kept, &KeptStories::keptChanged, this, [this] {
            if (onlyKept_->isChecked()) schedule();
        });
    if (ui.watchlist != nullptr)
        connect(ui.watchlist->model(), &WatchlistModel::companiesChanged, this, [this] {
            if (mentions_->isChecked()) schedule();
        });

    // Escape anywhere in the panel returns to where the person was; Down and Enter in the
    // entry go to the results.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr,
                                 Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &SearchPanel::closePanel);
    auto* down =
        new QShortcut(QKeySequence(Qt::Key_Down), entry_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(down, &QShortcut::activated, this, [this] {
        // With no rows the keyboard stays in the entry, so the person can go on typing.
        if (model_->rowCount() == 0) return;
        if (!list_->currentIndex().isValid()) list_->setCurrentIndex(model_->index(0, 0));
        list_->setFocus(Qt::TabFocusReason);
    });
    connect(entry_, &QLineEdit::returnPressed, this, [this] {
        pause_.stop();
        // With nothing listed, Enter searches now instead of waiting out the pause.
        if (model_->rowCount() == 0) {
            run();
            return;
        }
        const QModelIndex current = list_->currentIndex();
        openResult(current.isValid() ? current.row() : 0);
    });
    setCount(QStringLiteral("Type to search the saved stories"), false);
}

// Defined here because destroying origin_ needs the complete Origin, which the header only
// declares. A task still running is asked to stop, and whatever it has already posted finds its
// QPointer null. The application-wide event filter is removed as well.
SearchPanel::~SearchPanel() {
    if (running_) running_->request_stop();
    stopWatchingStory();
}

void SearchPanel::schedule() {
    // The first change after a pause searches at once; changes that follow it closely wait
    // for the pause, so a burst of keys runs one search at its end.
    if (!pause_.isActive() && !sinceRun_.isValid()) {
        run();
    } else if (!pause_.isActive() && sinceRun_.elapsed() >= pauseMs) {
        run();
    } else {
        pause_.start();
    }
}

// The text also becomes the list's description, so it can be heard from there. With tell set it is
// announced, but only while the panel is visible: a search that ends behind an opened story stays
// silent.
void SearchPanel::setCount(const QString& text, bool tell) {
    count_->setText(text);
    list_->setAccessibleDescription(text);
    if (tell && isVisible()) announce(count_);
}

// Runs on the UI thread and reads all widgets here, so the task gets only values. Whatever was
// pending or running is given up first, even when this call then returns early without starting a
// task.
void SearchPanel::run() {
    pause_.stop();
    sinceRun_.start();
    if (running_) running_->request_stop();
    running_.reset();
    // Stopping the old task is not enough, because it may already have finished and queued its
    // results. Those carry an older number and are dropped when they arrive.
    const std::uint64_t generation = ++generation_;
    store::StorySearch query;
    query.server = store::serverKey(ui_.client->Base);
    query.text = ss(entry_->text());
    query.market = ss(market_->currentData().toString());
    query.lang = ss(lang_->currentData().toString());
    query.onlyKept = onlyKept_->isChecked();
    query.limit = listLimit;
    if (period_->currentIndex() == 0) {
        // Today starts at local midnight, converted to milliseconds since the epoch. The seven
        // days below are counted back from this moment instead: 168 hours, not whole calendar
        // days.
        query.since = store::TimePoint(std::chrono::milliseconds(
            QDateTime(QDate::currentDate(), QTime(0, 0)).toMSecsSinceEpoch()));
    } else if (period_->currentIndex() == 1) {
        query.since = std::chrono::system_clock::now() - std::chrono::hours(24 * 7);
    }
    // Built whenever companies are watched, even with "Mentions my companies" off, because the
    // results are marked with the companies they name either way. It is shared since the query's
    // filter and the task both use it after run() has returned.
    std::shared_ptr<CompanyMatcher> matcher;
    if (ui_.watchlist != nullptr) {
        std::vector<WatchedCompany> companies = ui_.watchlist->model()->companies();
        if (mentions_->isChecked()) {
            for (const WatchedCompany& c : companies) {
                if (!c.name.isEmpty()) query.mentions.push_back(ss(c.name));
                // A stem of a single character is not added to the search; such a company takes
                // part through its name.
                if (symbolStem(c.symbol).size() > 1)
                    query.mentions.push_back(ss(symbolStem(c.symbol)));
            }
            // An empty list of mentions would not narrow the query at all, so the search ends here
            // with an empty list and a hint.
            if (query.mentions.empty()) {
                model_->setResults({}, {}, {});
                setCount(QStringLiteral("No watched companies: watch one on the Company tab"),
                         true);
                return;
            }
        }
        if (!companies.empty()) matcher = std::make_shared<CompanyMatcher>(std::move(companies));
    }
    if (matcher && mentions_->isChecked())
        query.accept = [matcher](const Story& s) {
            return !matcher->match(qs(s.Label), qs(s.Title), qs(s.Summary)).isEmpty();
        };

    // The words to mark: the last one also as a beginning while it is being typed.
    QStringList terms;
    for (const std::string& w : store::searchWords(query.text))
        terms << qs(w);
    // The star marks a word as a beginning. If the words are "rate" and "cut", typing "rate cut"
    // gives the terms "rate" and "cut*", while "rate cut " with a space at the end leaves both
    // whole.
    if (!terms.isEmpty() && !entry_->text().isEmpty() && !entry_->text().back().isSpace())
        terms.last() += QLatin1Char('*');

    // With nothing asked for, the list is cleared rather than filled with the whole store. No task
    // starts, so shownFor_ is set here instead of on arrival.
    if (!store::asksForAnything(query)) {
        shownFor_ = entry_->text();
        model_->setResults({}, {}, {});
        setCount(QStringLiteral("Type to search the saved stories"), false);
        return;
    }
    if (!ui_.appStore->isOpen()) {
        setCount(QStringLiteral("Opening the saved stories…"), false);
        return; // searched again once the store is open
    }
    if (!ui_.appStore->available()) {
        model_->setResults({}, {}, {});
        setCount(QStringLiteral("Nothing is saved on this computer"), true);
        return;
    }
    // The task uses this pointer directly, so the store has to outlive it.
    const store::Store* store = ui_.appStore->store();
    auto stop = std::make_shared<std::stop_source>();
    // Kept so that the next run() or the destructor can stop this search; searching() also reads
    // it as "under way".
    running_ = stop;
    QPointer<SearchPanel> self(this);
    startTask([store, query = std::move(query), matcher, stop, self, generation, terms,
               typed = entry_->text()](std::stop_token quit) {
        // Joins the two ways to stop: the task's own token is passed on to the source that
        // running_ holds, so the search has to watch only one.
        std::stop_callback quitting(quit, [stop] { stop->request_stop(); });
        store::SearchResults results = store->search(query, stop->get_token());
        if (results.cancelled) return;
        // The watched companies each result names, for its marker, here rather than on the UI
        // thread.
        std::vector<QString> lines = resultLines(results.stories, terms);
        // One entry for each result, in the same order, or left empty when no company is watched.
        std::vector<QStringList> marks;
        if (matcher) {
            marks.reserve(results.stories.size());
            for (const store::FoundStory& f : results.stories)
                marks.push_back(
                    matcher->match(qs(f.story.Label), qs(f.story.Title), qs(f.story.Summary)));
        }
        // The lambda is mutable so that the moves inside really move; in a const one they would
        // copy. The panel is touched only in here, on the UI thread.
        uiDo([self, generation, terms, typed, results = std::move(results),
              marks = std::move(marks), lines = std::move(lines)]() mutable {
            if (self == nullptr || self->generation_ != generation) return;
            self->running_.reset();
            self->shownFor_ = typed;
            // Taken before the stories are moved into the model, since the text depends on how
            // many there are.
            const QString count = countText(results);
            self->model_->setResults(std::move(results.stories), terms, std::move(marks),
                                     std::move(lines));
            self->setCount(count, true);
            emit self->resultsShown(results.total);
        });
    });
}

// Also serves when the panel is already up: then it only puts the keyboard in the entry, selects
// the text and searches again.
void SearchPanel::showPanel() {
    stopWatchingStory();
    if (!isVisible()) {
        // openResult() hides the panel but keeps origin_, so coming back from a story does not
        // replace the first place with the story's.
        if (!origin_) {
            origin_ = std::make_unique<Origin>();
            // All of this is read before the lines below switch the tab and hide the overlay and
            // the wire, which would change the answers and may move the focus.
            origin_->tab = ui_.tabs->currentIndex();
            origin_->overlay = ui_.copilot != nullptr && !ui_.copilot->isHidden();
            origin_->storyPage = ui_.story != nullptr && !ui_.story->isHidden();
            origin_->focus = QApplication::focusWidget();
        }
        ui_.tabs->setCurrentIndex(0);
        if (ui_.copilot != nullptr) ui_.copilot->hide();
        if (ui_.wire != nullptr) ui_.wire->hide();
        show();
        raise();
    }
    entry_->setFocus(Qt::ShortcutFocusReason);
    entry_->selectAll();
    schedule();
}

// origin_ is moved out, so the next showPanel() records a fresh one. Without an origin, only the
// panel and the wire change places.
void SearchPanel::closePanel() {
    stopWatchingStory();
    hide();
    if (ui_.wire != nullptr) ui_.wire->show();
    const std::unique_ptr<Origin> origin = std::move(origin_);
    if (!origin) return;
    // The narrow arrangement on the page it showed.
    if (!origin->storyPage && ui_.story != nullptr && !ui_.story->isHidden()) {
        // Reached when the list page was up at first and a result opened from here has left the
        // story page showing.
        ui_.story->hide();
        if (QWidget* listPage = narrowListPage(ui_)) listPage->show();
    }
    if (origin->overlay) showCopilot(ui_, true);
    ui_.tabs->setCurrentIndex(origin->tab);
    // Comes after the tab is restored, because a widget on a tab that is not current is not
    // visible. The QPointer is null if the widget has been deleted meanwhile.
    if (origin->focus != nullptr && origin->focus->isVisible())
        origin->focus->setFocus(Qt::OtherFocusReason);
}

void SearchPanel::openResult(int row) {
    const store::FoundStory* found = model_->at(row);
    if (found == nullptr) return;
    // Copied, so that the steps below do not depend on a pointer into the model.
    const Story story = found->story;
    list_->setCurrentIndex(model_->index(row, 0));
    hide();
    if (ui_.wire != nullptr) ui_.wire->show();
    openStoredStory(ui_, story);
    // Escape on the story comes back here, until something else is opened or shown.
    openedId_ = story.ID;
    // The filter goes on the application because the key is sent to whichever widget has the focus
    // inside the story. It and the connections come after openStoredStory(), so signals sent
    // during the opening itself do not end the watch.
    qApp->installEventFilter(this);
    connect(ui_.state.get(), &WireState::currentIDChanged, this, [this] {
        if (ui_.currentID != openedId_) stopWatchingStory();
    });
    connect(ui_.tabs, &QTabWidget::currentChanged, this, &SearchPanel::stopWatchingStory);
}

// An openedId_ of 0 means that nothing is watched, which makes repeated calls harmless. Each
// disconnect removes every connection of that one signal to this panel; the constructor's
// clientChanged connection is a different signal and stays.
void SearchPanel::stopWatchingStory() {
    if (openedId_ == 0) return;
    openedId_ = 0;
    qApp->removeEventFilter(this);
    disconnect(ui_.state.get(), &WireState::currentIDChanged, this, nullptr);
    disconnect(ui_.tabs, &QTabWidget::currentChanged, this, nullptr);
}

void SearchPanel::backFromStory() {
    // Saved first, as stopWatchingStory() sets it to 0.
    const std::int64_t id = openedId_;
    stopWatchingStory();
    showPanel();
    // showPanel() has put the keyboard in the entry; it moves on to the list only if the story
    // still has a row there.
    if (const int row = model_->rowOf(id); row >= 0) {
        list_->setCurrentIndex(model_->index(row, 0));
        list_->scrollTo(model_->index(row, 0));
        list_->setFocus(Qt::OtherFocusReason);
    }
}

// Qt offers a key first as ShortcutOverride. Accepting that keeps shortcuts from firing and makes
// the key arrive as an ordinary KeyPress, and only this second event goes back to the results.
// Acting on both would run the return twice.
bool SearchPanel::eventFilter(QObject* watched, QEvent* event) {
    const bool shortcut = event->type() == QEvent::ShortcutOverride;
    if ((shortcut || event->type() == QEvent::KeyPress) && openedId_ != 0 && isPlainEscape(event)) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The filter sees events for the whole application, including objects that are not
        // widgets, so Escape counts only inside the visible wire on tab 0. Anywhere else it passes
        // through untouched.
        const bool onStory = widget != nullptr && ui_.wire != nullptr && ui_.wire->isVisible() &&
                             ui_.wire->isAncestorOf(widget) && ui_.tabs->currentIndex() == 0;
        if (onStory) {
            // Taken before the story page's own Escape ("Back to wire").
            event->accept();
            if (!shortcut) backFromStory();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

SearchPanel* searchPanel(const vellmoreUI& ui) {
    return ui.tabs != nullptr ? ui.tabs->findChild<SearchPanel*>(panelName) : nullptr;
}

SearchPanel* showSearch(vellmoreUI& ui) {
    SearchPanel* panel = searchPanel(ui);
    if (panel == nullptr && ui.copilot != nullptr && ui.copilot->parentWidget() != nullptr) {
        // Made on first use, in the Wire tab's stack beside the wire and the overlay.
        auto* stack = qobject_cast<QStackedLayout*>(ui.copilot->parentWidget()->layout());
        if (stack == nullptr) return nullptr;
        panel = new SearchPanel(ui);
        // Hidden explicitly before it joins the stack, so that adding it does not show it.
        // showPanel() would otherwise find it visible and skip recording the origin.
        panel->hide();
        // The layout gives the panel its parent, which from then on owns it and lets searchPanel()
        // find it under the tabs.
        stack->addWidget(panel);
    }
    if (panel != nullptr) panel->showPanel();
    return panel;
}

void installSearch(vellmoreUI& ui) {
    // The shortcuts keep this pointer for as long as the tabs live, so ui must not move or go away
    // before them.
    vellmoreUI* record = &ui;
    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), ui.tabs);
    find->setContext(Qt::WindowShortcut);
    QObject::connect(find, &QShortcut::activated, ui.tabs, [record] { showSearch(*record); });
    auto* keep = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), ui.tabs);
    keep->setContext(Qt::WindowShortcut);
    QObject::connect(keep, &QShortcut::activated, ui.tabs, [record] {
        if (record->kept != nullptr) record->kept->toggleCurrent();
    });
}

} // namespace vellmore::app
