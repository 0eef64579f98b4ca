// vellmore-screenshots --base URL --out FOLDER --halted SYMBOL: builds the program's window
// against the server at URL, drives it with the mouse and keyboard as a user would, and writes
// one PNG per scene into FOLDER. Meant for a demo server that halts SYMBOL after its first quote
// (--halt SYMBOL) and an X server of its own (see make-screenshots.sh). The preference store is
// a temporary one, so the user's own is left alone. Ends with status 1 when a scene does not
// reach the state it is named after.
#include "app_info.h"
#include "base/preferences.h"
#include "company/quote_change.h"
#include "company/watchlist.h"
#include "company/watchlist_model.h"
#include "search/search_model.h"
#include "search/search_panel.h"
#include "theme/theme.h"
#include "vavavud/answer_view.h"
#include "vavavud/history_pane.h"
#include "vavavud/overlay.h"
#include "vavavud/vavavud_panel.h"
#include "window/startup.h"
#include "wire/narrow_pages.h"
#include "wire/story_list.h"
#include "wire/story_model.h"
#include "wire/story_view.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace vellmore::app;

constexpr int waitLimitMs = 20000;

// Where a person's keys go: the widget with the keyboard, else the window.
QWidget* keys(QWidget& window) {
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr ? focus : &window;
}

struct Shooter {
    QString folder;
    bool failed = false;

    // Waits until `ready` holds, lets the window paint (for `settleMs`), and writes it as
    // `name`.png.
    void shoot(QWidget& window, const QString& name, const std::function<bool()>& ready,
               int settleMs = 1200) {
        if (!QTest::qWaitFor(ready, waitLimitMs)) {
            std::fprintf(stderr, "%s: the window did not reach its state in time\n",
                         qPrintable(name));
            failed = true;
        }
        QTest::qWait(settleMs);
        const QString path = folder + QStringLiteral("/") + name + QStringLiteral(".png");
        if (!window.grab().save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            failed = true;
        }
        std::printf("%s\n", qPrintable(path));
    }
};

// The window as the program makes it, at a size given as "WxH".
std::unique_ptr<MainWindow> openWindow(Preferences& prefs, const QString& base, const char* size) {
    Options options;
    options.base = base.toStdString();
    options.window = size;
    auto main = startMainWindow(options, prefs);
    main->window.show();
    (void)QTest::qWaitForWindowExposed(&main->window);
    return main;
}

template <typename W> W* visibleChild(QWidget* root, const std::function<bool(W*)>& match) {
    for (W* w : root->findChildren<W*>())
        if (w->isVisible() && match(w)) return w;
    return nullptr;
}

bool clickButton(QWidget* root, const QString& text) {
    auto* button =
        visibleChild<QPushButton>(root, [&](QPushButton* b) { return b->text() == text; });
    if (button == nullptr) {
        std::fprintf(stderr, "no visible button \"%s\"\n", qPrintable(text));
        return false;
    }
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

void clickRow(QListView* list, int row) {
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

void clickTab(QTabWidget* tabs, const QString& title) {
    QTabBar* bar = tabs->tabBar();
    for (int i = 0; i < bar->count(); ++i)
        if (bar->tabText(i) == title)
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
}

bool anyLabel(QWidget* root, const std::function<bool(const QString&)>& match) {
    return visibleChild<QLabel>(root, [&](QLabel* l) { return match(l->text()); }) != nullptr;
}

bool hasRows(const vellmoreUI& ui) {
    return ui.rowsModel != nullptr && ui.rowsModel->rowCount() > 2;
}

// Types `symbol` into the Company tab's entry in place of what it holds, loads it and, once its
// quote is in, watches it.
void loadAndWatch(QWidget& win, QLineEdit* entry, const QString& symbol) {
    auto* watch = visibleChild<QPushButton>(
        &win, [](QPushButton* b) { return b->text() == QStringLiteral("Watch"); });
    if (entry == nullptr || watch == nullptr) return;
    QTest::mouseClick(entry, Qt::LeftButton);
    QTest::keyClick(entry, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(entry, symbol);
    clickButton(&win, QStringLiteral("Load"));
    if (!QTest::qWaitFor([&] { return watch->isEnabled(); }, waitLimitMs)) {
        std::fprintf(stderr, "no quote for %s\n", qPrintable(symbol));
        return;
    }
    QTest::mouseClick(watch, Qt::LeftButton);
}

// The watchlist as the scene wants it: five rows, one whose refresh failed (greyed, with its
// error), one stale, and among the others one up and one down.
bool watchlistShowsEveryState(const WatchlistModel& model) {
    if (model.rowCount() != 5) return false;
    int failed = 0, stale = 0, up = 0, down = 0;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QModelIndex name = model.index(r, WatchlistModel::NameColumn);
        const QString time = model.index(r, WatchlistModel::TimeColumn).data().toString();
        if (name.data(WatchlistModel::FailedRole).toBool()) {
            if (!name.data(WatchlistModel::ToolTipTextRole).toString().isEmpty() &&
                time.endsWith(QStringLiteral(" · failed")))
                ++failed;
            continue;
        }
        if (time.endsWith(QStringLiteral(" · stale"))) {
            ++stale;
            continue;
        }
        const auto direction = Direction(model.index(r, WatchlistModel::ChangeColumn)
                                             .data(WatchlistModel::DirectionRole)
                                             .toInt());
        up += direction == Direction::Up;
        down += direction == Direction::Down;
    }
    return failed == 1 && stale == 1 && up >= 1 && down >= 1;
}

// The rows of `list` that show a watched company's marker and lie, whole, in its viewport.
QList<int> markedRowsInView(QListView* list) {
    QList<int> rows;
    for (int r = 0; r < list->model()->rowCount(); ++r) {
        const QModelIndex index = list->model()->index(r, 0);
        if (!index.data(StoryListModel::WatchMarkRole).toStringList().isEmpty() &&
            list->viewport()->rect().contains(list->visualRect(index)))
            rows << r;
    }
    return rows;
}

void wideScenes(Shooter& shot, Preferences& prefs, const QString& base, const QString& halted) {
    auto main = openWindow(prefs, base, "1280x800");
    vellmoreUI& ui = *main->ui;
    QWidget& win = main->window;
    if (!QTest::qWaitFor([&] { return hasRows(ui); }, waitLimitMs))
        return (void)(shot.failed = true);

    // A story open, then a vote on it.
    clickRow(ui.wideList, 1);
    const QString first = ui.wideDetail()->text();
    (void)QTest::qWaitFor([&] { return ui.wideDetail()->text() != first; }, 5000);
    clickButton(&win, QStringLiteral("Up"));
    shot.shoot(win, QStringLiteral("wire-wide"), [&] {
        return ui.currentID != 0 &&
               ui.voteNotes[1]->text().contains(QRegularExpression(QStringLiteral("\\d")));
    });

    // Vavavud: opened from the header, a question typed and asked.
    clickButton(&win, QStringLiteral("Vavavud"));
    (void)QTest::qWaitFor([&] { return ui.researchEntry->isVisible(); }, 2000);
    QTest::mouseClick(ui.researchEntry, Qt::LeftButton);
    QTest::keyClicks(ui.researchEntry, QStringLiteral("How is LHV Group doing?"));
    clickButton(&win, QStringLiteral("Ask"));
    shot.shoot(win, QStringLiteral("vavavud"),
               [&] { return ui.researchLog->text().contains(QStringLiteral("\n1. ")); });

    // An answer streaming, with Stop; then more questions for the history.
    auto* panel = qobject_cast<VavavudPanel*>(ui.copilot);
    auto askAndWait = [&](const QString& question) {
        ui.researchEntry->selectAll();
        QTest::keyClicks(ui.researchEntry, question);
        clickButton(&win, QStringLiteral("Ask"));
        (void)QTest::qWaitFor([&] { return !panel->stopButton()->isEnabled(); }, waitLimitMs);
    };
    ui.researchEntry->selectAll();
    QTest::keyClicks(ui.researchEntry, QStringLiteral("How are Baltic banks doing?"));
    clickButton(&win, QStringLiteral("Ask"));
    shot.shoot(
        win, QStringLiteral("vavavud-answering"),
        [&] { return panel->stopButton()->isEnabled() && ui.researchLog->text().size() > 120; },
        150);
    (void)QTest::qWaitFor([&] { return !panel->stopButton()->isEnabled(); }, waitLimitMs);
    askAndWait(QStringLiteral("What moves the Tallinn index?"));
    askAndWait(QStringLiteral("Is LHV's dividend safe?"));

    // The history, searched.
    clickButton(&win, QStringLiteral("History"));
    QTest::mouseClick(panel->history()->search(), Qt::LeftButton);
    QTest::keyClicks(panel->history()->search(), QStringLiteral("LHV"));
    shot.shoot(win, QStringLiteral("vavavud-history"), [&] {
        return panel->history()->isVisible() && panel->history()->list()->model()->rowCount() > 0;
    });

    // A saved answer chosen from it.
    clickRow(panel->history()->list(), panel->history()->list()->model()->rowCount() - 1);
    shot.shoot(win, QStringLiteral("vavavud-saved"),
               [&] { return panel->askedLine()->isVisible(); });
    clickButton(&win, QStringLiteral("History"));
    clickButton(&win, QStringLiteral("Close"));

    clickTab(ui.tabs, QStringLiteral("Live TV"));
    shot.shoot(win, QStringLiteral("live-tv"), [&] {
        return anyLabel(&win,
                        [](const QString& t) { return t.startsWith(QStringLiteral("Now: ")); });
    });

    // The Company tab with a watchlist: the symbols typed, loaded and watched one by one.
    clickTab(ui.tabs, QStringLiteral("Company"));
    auto* symbol = visibleChild<QLineEdit>(
        &win, [](QLineEdit* e) { return e->accessibleName() == QStringLiteral("Ticker symbol"); });
    Watchlist& watchlist = *ui.watchlist;
    WatchlistModel& model = *watchlist.model();
    // The halted symbol is quoted when it is loaded, and refused on the refresh that follows: its
    // row keeps the values it was watched with, greyed, with the error.
    for (const QString& typed : {QStringLiteral("NOKIA.HE"), QStringLiteral("GRD1R.RG"), halted,
                                 QStringLiteral("VOLV-B.ST")})
        loadAndWatch(win, symbol, typed);
    (void)QTest::qWaitFor([&] { return model.rowCount() == 4; }, waitLimitMs);
    clickButton(&win, QStringLiteral("Refresh"));
    (void)QTest::qWaitFor(
        [&] {
            const int row = model.rowOf(halted);
            return !watchlist.refresher()->busy() && row >= 0 &&
                   model.index(row, 0).data(WatchlistModel::FailedRole).toBool();
        },
        waitLimitMs);
    // One symbol watched by a clock twenty minutes behind: its quote is stale by the real one.
    const auto earlier = std::chrono::system_clock::now() - std::chrono::minutes(20);
    watchlist.setClock([earlier] { return earlier; });
    loadAndWatch(win, symbol, QStringLiteral("LHV1T.TL"));
    (void)QTest::qWaitFor([&] { return model.rowCount() == 5; }, waitLimitMs);
    watchlist.setClock({});
    shot.shoot(win, QStringLiteral("company"), [&] {
        return watchlistShowsEveryState(model) && anyLabel(&win, [](const QString& t) {
                   return t.contains(QStringLiteral("Price "));
               });
    });

    // The wire again, marking the stories that name a watched company; the first one opened.
    clickTab(ui.tabs, QStringLiteral("Wire"));
    QListView* list = ui.wideList;
    if (QTest::qWaitFor([&] { return markedRowsInView(list).size() >= 2; }, waitLimitMs))
        clickRow(list, markedRowsInView(list).front());
    shot.shoot(win, QStringLiteral("wire-watched"), [&] {
        const QList<int> marked = markedRowsInView(list);
        return marked.size() >= 2 && list->currentIndex().row() == marked.front() &&
               ui.wideDetail()->text().contains(
                   list->currentIndex().data(StoryListModel::TitleRole).toString());
    });

    // Kept stories: the open one kept with Ctrl+D, and one more with its Keep toggle.
    QApplication::setActiveWindow(&win);
    QTest::keyClick(keys(win), Qt::Key_D, Qt::ControlModifier);
    clickRow(list, 3);
    clickButton(&win, QStringLiteral("Keep"));
    shot.shoot(win, QStringLiteral("wire-kept"), [&] {
        int kept = 0;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            kept += list->model()->index(row, 0).data(StoryListModel::KeptRole).toBool();
        return kept == 2;
    });

    // Search: Ctrl+F and a word typed; then the kept stories alone.
    QTest::keyClick(keys(win), Qt::Key_F, Qt::ControlModifier);
    SearchPanel* search = searchPanel(ui);
    if (search == nullptr) return (void)(shot.failed = true);
    QTest::keyClicks(keys(win), QStringLiteral("wind power"));
    shot.shoot(win, QStringLiteral("search"), [&] {
        return search != nullptr && search->model()->rowCount() > 2 &&
               search->entry()->text() == QStringLiteral("wind power");
    });
    search->entry()->clear();
    QTest::mouseClick(search->onlyKept(), Qt::LeftButton);
    shot.shoot(win, QStringLiteral("search-kept"),
               [&] { return search->onlyKept()->isChecked() && search->model()->rowCount() == 2; });
    QTest::mouseClick(search->onlyKept(), Qt::LeftButton);
    QTest::keyClick(keys(win), Qt::Key_Escape);

    clickTab(ui.tabs, QStringLiteral("Settings"));
    shot.shoot(win, QStringLiteral("settings"), [&] { return ui.base->isVisible(); });
}

void narrowScenes(Shooter& shot, Preferences& prefs, const QString& base) {
    auto main = openWindow(prefs, base, "390x844");
    vellmoreUI& ui = *main->ui;
    QWidget& win = main->window;
    shot.shoot(win, QStringLiteral("wire-narrow-list"),
               [&] { return hasRows(ui) && ui.narrowList->isVisible(); });

    clickRow(ui.narrowList, 0);
    (void)QTest::qWaitFor([&] { return ui.story->isVisible(); }, 5000);
    const QString first = ui.detail[0]->text();
    shot.shoot(win, QStringLiteral("wire-narrow-story"),
               [&] { return ui.story->isVisible() && ui.detail[0]->text() != first; });

    // The Vavavud at 390 once it has answered: its tools wrap rather than widen the window.
    backToWire(ui);
    showCopilot(ui, true);
    ui.researchEntry->clear();
    QTest::keyClicks(ui.researchEntry, QStringLiteral("How is LHV Group doing?"));
    clickButton(&win, QStringLiteral("Ask"));
    shot.shoot(win, QStringLiteral("vavavud-narrow"),
               [&] { return ui.researchLog->text().contains(QStringLiteral("\n1. ")); });
    showCopilot(ui, false);

    // The Company tab at 390 with the watchlist kept from the wide scenes: the table keeps to
    // the columns it has room for.
    clickTab(ui.tabs, QStringLiteral("Company"));
    WatchlistModel& model = *ui.watchlist->model();
    shot.shoot(win, QStringLiteral("company-narrow"),
               [&] { return model.rowCount() >= 4 && !ui.watchlist->refresher()->busy(); });

    // Search at 390, from the Wire tab.
    clickTab(ui.tabs, QStringLiteral("Wire"));
    QApplication::setActiveWindow(&win);
    QTest::keyClick(keys(win), Qt::Key_F, Qt::ControlModifier);
    SearchPanel* search = searchPanel(ui);
    if (search == nullptr) return (void)(shot.failed = true);
    QTest::keyClicks(keys(win), QStringLiteral("shares"));
    shot.shoot(win, QStringLiteral("search-narrow"),
               [&] { return search != nullptr && search->model()->rowCount() > 1; });
}

} // namespace

int main(int argc, char** argv) {
    QString base;
    QString out;
    QString halted;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--base") base = QString::fromLocal8Bit(argv[i + 1]);
        if (flag == "--out") out = QString::fromLocal8Bit(argv[i + 1]);
        if (flag == "--halted") halted = QString::fromLocal8Bit(argv[i + 1]);
    }
    if (base.isEmpty() || out.isEmpty() || halted.isEmpty()) {
        std::fprintf(stderr, "usage: %s --base URL --out FOLDER --halted SYMBOL\n", argv[0]);
        return 2;
    }

    QApplication::setApplicationName(QString::fromLatin1(appName));
    QApplication::setDesktopFileName(QString::fromLatin1(appId));
    QApplication app(argc, argv);
    installTheme(app, inkTheme());

    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    Preferences prefs(QString::fromLatin1(appId));

    QDir().mkpath(out);
    Shooter shot{out};
    wideScenes(shot, prefs, base, halted);
    narrowScenes(shot, prefs, base);
    return shot.failed ? 1 : 0;
}
