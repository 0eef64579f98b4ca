// vellmore-screenshots --base URL --out FOLDER: builds the program's window against the server
// at URL, drives it with the mouse and keyboard as a user would, and writes one PNG per scene
// into FOLDER. Meant for a demo server and an X server of its own (see make-screenshots.sh).
// The preference store is a temporary one, so the user's own is left alone. Ends with status 1
// when a scene does not reach the state it is named after.
#include "app_info.h"
#include "screens/history_pane.h"
#include "screens/story_list.h"
#include "screens/vavavud_panel.h"
#include "shell/application.h"
#include "shell/startup.h"
#include "shell/theme.h"

#include <QAbstractItemModel>
#include <QApplication>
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

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace vellmore::app;

constexpr int waitLimitMs = 20000;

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

void wideScenes(Shooter& shot, Preferences& prefs, const QString& base) {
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

    clickTab(ui.tabs, QStringLiteral("Company"));
    auto* symbol = visibleChild<QLineEdit>(
        &win, [](QLineEdit* e) { return e->accessibleName() == QStringLiteral("Ticker symbol"); });
    if (symbol != nullptr) {
        QTest::mouseClick(symbol, Qt::LeftButton);
        QTest::keyClicks(symbol, QStringLiteral("NOKIA.HE"));
    }
    clickButton(&win, QStringLiteral("Load"));
    shot.shoot(win, QStringLiteral("company"), [&] {
        return anyLabel(&win,
                        [](const QString& t) { return t.contains(QStringLiteral("Price ")); });
    });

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
}

} // namespace

int main(int argc, char** argv) {
    QString base;
    QString out;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--base") base = QString::fromLocal8Bit(argv[i + 1]);
        if (flag == "--out") out = QString::fromLocal8Bit(argv[i + 1]);
    }
    if (base.isEmpty() || out.isEmpty()) {
        std::fprintf(stderr, "usage: %s --base URL --out FOLDER\n", argv[0]);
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
    wideScenes(shot, prefs, base);
    narrowScenes(shot, prefs, base);
    return shot.failed ? 1 : 0;
}
