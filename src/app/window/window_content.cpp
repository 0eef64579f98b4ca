#include "core/vellmore_ui.h"

#include "base/app_store.h"
#include "base/client_text.h"
#include "base/preferences.h"
#include "base/ui_do.h"
#include "company/company_tab.h"
#include "company/watchlist.h"
#include "core/wire_state.h"
#include "live_tv/live_tv.h"
#include "reading/reading.h"
#include "search/search_panel.h"
#include "settings/settings_tab.h"
#include "theme/theme.h"
#include "vavavud/vavavud_panel.h"
#include "widgets/adaptive_layout.h"
#include "widgets/first_show.h"
#include "widgets/tab_column.h"
#include "window/accessibility.h"
#include "window/night_theme.h"
#include "window/shortcuts.h"
#include "window/text_size.h"
#include "wire/kept_stories.h"
#include "wire/narrow_pages.h"
#include "wire/offline_wire.h"
#include "wire/read_marks.h"
#include "wire/stored_story.h"
#include "wire/story_list.h"
#include "wire/story_view.h"
#include "wire/vote_bar.h"
#include "wire/wire_header.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedLayout>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vellmore::app {

namespace {

constexpr double splitOffset = 0.46;

// A page with `top` across the full width at its natural height and `centre` filling the rest.
QWidget* borderPage(QWidget* top, QWidget* centre) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(top);
    column->addWidget(centre, 1);
    return page;
}

// Splits the wide arrangement at 46 % the first time it gets a width.
class SplitStart final : public QObject {
  public:
    explicit SplitStart(QSplitter* splitter) : QObject(splitter), splitter_(splitter) {
        splitter->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == splitter_ && event->type() == QEvent::Resize && splitter_->width() > 0) {
            const int width = splitter_->width() - splitter_->handleWidth();
            const int left = int(width * splitOffset);
            splitter_->setSizes({left, width - left});
            splitter_->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

  private:
    QSplitter* splitter_;
};

} // namespace

std::unique_ptr<vellmoreUI> newUI(Preferences& app, QWidget* win) {
    installAccessibility();
    const QString stored = app.read(baseUrlKey, qs(std::string(defaultBaseURL)));
    auto ui = std::make_unique<vellmoreUI>();
    WireState& state = *ui->state;
    ui->app = &app;
    ui->win = win;
    state.setClient(NewClient(ss(stored)));
    // The store opens once the window is on screen; until then what screens hand it waits.
    ui->appStore = new AppStore(&state);
    ui->appStore->openAfterFirstPaint(win);
    ui->readMarks = new ReadMarks(state, *ui->appStore, &state);
    ui->kept = new KeptStories(state, *ui->appStore, &state);
    // The context of every hand-over from a task: made first, so tasks started while the tree
    // is built (the first Live TV request) already have it.
    ui->tabs = new QTabWidget;
    ui->tree_ = ui->tabs;
    prepareReading(*ui);

    state.setStatus(QStringLiteral("Loading ") + displayURL(*ui->client));
    state.setHeadline(QStringLiteral("Headlines load with the wire."));
    state.setStoryText(QStringLiteral("Select a release."));

    // The watched quotes, kept in the window's store once it is open.
    ui->watchlist = new Watchlist(state, {}, &state);
    {
        AppStore* kept = ui->appStore;
        Watchlist* watchlist = ui->watchlist;
        QObject::connect(kept, &AppStore::opened, watchlist,
                         [kept, watchlist] { watchlist->setStore(kept); });
        QObject::connect(kept, &AppStore::forgotten, watchlist, &Watchlist::reload);
    }

    ui->narrowList = newStoryList(*ui, WireLayout::Narrow);
    ui->wideList = newStoryList(*ui, WireLayout::Wide);

    // Narrow arrangement: the list page, and above it the story page, hidden at start.
    auto* narrowHeader = header(*ui, WireLayout::Narrow);
    QWidget* listPage = borderPage(narrowHeader, ui->narrowList);
    listPage->setObjectName(QStringLiteral("listPage"));
    auto* narrowBar = voteBar(*ui, WireLayout::Narrow);
    auto* storyPage = new StoryView(WireLayout::Narrow, state, narrowBar);
    ui->story = storyPage;

    ui->wireNarrow = new QWidget;
    auto* narrowStack = new QStackedLayout(ui->wireNarrow);
    narrowStack->setStackingMode(QStackedLayout::StackAll);
    narrowStack->addWidget(listPage);
    // Hidden before it joins, so that nothing polishes its widgets before it is first opened.
    ui->story->hide();
    narrowStack->addWidget(ui->story);
    ui->story->raise(); // above the list page

    // Wide arrangement: header and list on the left, the story on the right.
    auto* wideHeader = header(*ui, WireLayout::Wide);
    QWidget* wideLeft = borderPage(wideHeader, ui->wideList);
    auto* wideBar = voteBar(*ui, WireLayout::Wide);
    auto* wideRight = new StoryView(WireLayout::Wide, state, wideBar);
    ui->offline = new OfflineWire(*ui, {narrowHeader, wideHeader}, &state);
    auto* split = new QSplitter(Qt::Horizontal);
    split->setChildrenCollapsible(false);
    split->addWidget(wideLeft);
    split->addWidget(wideRight);
    split->setStretchFactor(0, 46);
    split->setStretchFactor(1, 54);
    new SplitStart(split);

    ui->wire = new QWidget;
    QSizePolicy keepSize = ui->wire->sizePolicy();
    keepSize.setRetainSizeWhenHidden(true); // stays laid out beneath the overlay
    ui->wire->setSizePolicy(keepSize);
    auto* adaptive = new AdaptiveLayout(ui->wire);
    adaptive->addWidget(split);
    adaptive->addWidget(ui->wireNarrow);

    ui->copilot = copilotPanel(*ui);
    // A citation that names a kept story opens it in the wire.
    QObject::connect(static_cast<VavavudPanel*>(ui->copilot), &VavavudPanel::citedStoryChosen,
                     ui->copilot,
                     [record = ui.get()](std::int64_t id) { openStoredStory(*record, id); });

    auto* wireTab = new QWidget;
    auto* wireStack = new QStackedLayout(wireTab);
    wireStack->setStackingMode(QStackedLayout::StackAll);
    wireStack->addWidget(ui->wire);
    ui->copilot->hide(); // as the story page above
    wireStack->addWidget(ui->copilot);
    ui->copilot->raise(); // drawn above the wire views

    // The record's view of the texts both arrangements show.
    WireState* s = &state;
    ui->status = PairedLabels(narrowHeader->status(), wideHeader->status(),
                              [s](const QString& t) { s->setStatus(t); });
    ui->tape = PairedLabels(narrowHeader->tape(), wideHeader->tape(),
                            [s](const QString& t) { s->setHeadline(t); });
    ui->detail = PairedLabels(storyPage->text(), wideRight->text(),
                              [s](const QString& t) { s->setStoryText(t); });
    ui->voteNotes = PairedLabels(narrowBar->note(), wideBar->note(),
                                 [s](const QString& t) { s->setVoteNote(t); });

    vellmoreUI* record = ui.get();
    QObject::connect(storyPage, &StoryView::backRequested, storyPage,
                     [record] { backToWire(*record); });

    ui->tabs->setTabPosition(QTabWidget::South);
    ui->tabs->setDocumentMode(true);
    ui->tabs->addTab(wireTab, QStringLiteral("Wire"));
    ui->tabs->addTab(liveTV(*ui), QStringLiteral("Live TV"));
    ui->tabs->addTab(companyPanel(*ui), QStringLiteral("Company"));
    // The longest tab: it scrolls where the window is shorter than it.
    ui->tabs->addTab(scrollingTab(settings(*ui)), QStringLiteral("Settings"));
    ui->tabs->setCurrentIndex(0);
    installTextSize(*ui);
    installShortcuts(*ui);
    installSearch(*ui);
    installReading(*ui);
    new NightThemeFollower(*ui->readingOptions, ui->tabs);
    return ui;
}

std::unique_ptr<vellmoreUI> newWindowContent(Preferences& app, QWidget* win) {
    auto ui = newUI(app, win);
    auto* content = new QVBoxLayout(win);
    content->setContentsMargins(0, 0, 0, 0);
    content->addWidget(ui->tabs);
    // The first time the window is shown, the keyboard goes to the story list of the arrangement
    // on show (opening nothing), unless the overlay is up or something else took it already.
    onFirstShow(win, [ui = ui.get(), win] {
        if (win->focusWidget() == nullptr && ui->copilot != nullptr &&
            !ui->copilot->isVisibleTo(win)) {
            QListView* list = ui->wideList->isVisibleTo(win) ? ui->wideList : ui->narrowList;
            list->setFocus(Qt::OtherFocusReason);
        }
    });
    return ui;
}

} // namespace vellmore::app
