// Finding and keeping stories, as a person meets it: Ctrl+F and typing, the results as a screen
// reader reads them, filters, opening a result and coming back with Escape, Keep and Ctrl+D with
// the kept mark, Forget with and without the kept stories, and a stored story opened in the
// wire's story view from elsewhere in the window (offline too).
#include "base/app_store.h"
#include "base/preferences.h"
#include "core/vellmore_ui.h"
#include "core/wire_state.h"
#include "search/search_model.h"
#include "search/search_panel.h"
#include "settings/saved_data.h"
#include "store/store.h"
#include "support/test_server.h"
#include "ui_fixture.h"
#include "wire/kept_stories.h"
#include "wire/stored_story.h"
#include "wire/story_list.h"
#include "wire/story_model.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace vellmore;
using namespace vellmore::app;
using vellmore::app::testing::threeStories;

namespace {

Story story(std::int64_t id, const char* title, const char* label, const char* summary,
            const char* body = "") {
    return {id, title, label, summary, "Wire", "08:00", body};
}

// The keyboard's widget: where a person's keys go.
QWidget* focused() {
    return QApplication::focusWidget();
}

QAccessibleInterface* accessibleOf(QWidget* w) {
    return QAccessible::queryAccessibleInterface(w);
}

// The names of the accessible cells of `list`, in order.
QStringList cellNames(QWidget* list) {
    QStringList names;
    QAccessibleInterface* face = accessibleOf(list);
    for (int i = 0; face != nullptr && i < face->childCount(); ++i)
        if (QAccessibleInterface* cell = face->child(i);
            cell != nullptr && cell->role() == QAccessible::ListItem)
            names << cell->text(QAccessible::Name);
    return names;
}

QString cellDescription(QWidget* list, const QString& name) {
    QAccessibleInterface* face = accessibleOf(list);
    for (int i = 0; face != nullptr && i < face->childCount(); ++i)
        if (QAccessibleInterface* cell = face->child(i);
            cell != nullptr && cell->text(QAccessible::Name) == name)
            return cell->text(QAccessible::Description);
    return QStringLiteral("(no such cell)");
}

} // namespace

class SearchTest : public QObject, protected testing::ServedWindowTest {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> data;

    void open(int width) { showWithStore(width); }

    void load() { loadFeed(); }

    std::string serverKey() const { return store::serverKey(ui->client->Base); }

    // Stories of two markets and languages in the store, as earlier loads left them: the
    // harbour story first seen three days ago, the rest today.
    void seed() {
        store::Store* s = ui->appStore->store();
        const store::TimePoint now = std::chrono::system_clock::now();
        s->saveFeed(serverKey(), "ee", "et",
                    {story(41, "Harbour cranes sold", "Ports", "Two cranes go to Rotterdam.",
                           "The port of Tallinn sold its two oldest harbour cranes.")},
                    now - std::chrono::hours(72));
        s->saveFeed(serverKey(), "nordics", "fi",
                    {story(51, "Nokia wins a network deal", "Telecom", "A deal in Finland."),
                     story(52, "Harbour fees rise in Helsinki", "Ports", "Fees up 4 per cent.")},
                    now - std::chrono::hours(1));
        s->flush();
    }

    // Ctrl+F from wherever the keyboard is, then `text` typed into the entry key by key; waits
    // for the results of the whole text.
    SearchPanel* search(const QString& text) {
        QTest::keyClick(focused() != nullptr ? focused() : &window->widget, Qt::Key_F,
                        Qt::ControlModifier);
        SearchPanel* panel = searchPanel(*ui);
        if (panel == nullptr || focused() != panel->entry()) return nullptr;
        QTest::keyClicks(focused(), text);
        if (!QTest::qWaitFor([&] { return panel->shownFor() == panel->entry()->text(); }, 10000))
            return nullptr;
        return panel;
    }

    QStringList resultTitles(SearchPanel* panel) {
        QStringList titles;
        for (int i = 0; i < panel->model()->rowCount(); ++i)
            titles << panel->model()->index(i, 0).data(StoryListModel::TitleRole).toString();
        return titles;
    }

  private slots:
    void initTestCase() { QVERIFY(settings.isValid()); }

    void init() {
        data = std::make_unique<QTemporaryDir>();
        QVERIFY(data->isValid());
        qputenv("XDG_DATA_HOME", data->path().toUtf8());
        serve(QStringLiteral("test.vellmore.search"));
        server->on("GET", "/api/home-feed", test::TestServer::json(threeStories));
        server->on("GET", "/api/tv", test::TestServer::json(R"({"now":"Markets live"})"));
    }

    void cleanup() {
        window.reset();
        ui = nullptr;
        server.reset();
        data.reset();
    }

    // Ctrl+F puts the keyboard in an entry named "Search"; typing finds the stories of every
    // market and language, newest first, the matched words in MatchRole, and a screen reader
    // hears the list's name and count and each row as on the wire. Escape returns to the list
    // the keyboard was in, on the Wire tab.
    void typingFindsStoriesNewestFirst() {
        open(1100);
        load();
        seed();
        ui->wideList->setFocus(Qt::OtherFocusReason);
        SearchPanel* panel = search(QStringLiteral("harb"));
        QVERIFY(panel != nullptr);
        QCOMPARE(accessibleOf(panel->entry())->text(QAccessible::Name), QStringLiteral("Search"));
        QCOMPARE(resultTitles(panel), (QStringList{QStringLiteral("Harbour fees rise in Helsinki"),
                                                   QStringLiteral("Harbour cranes sold")}));
        QCOMPARE(panel->countLine()->text(), QStringLiteral("2 stories found"));
        QAccessibleInterface* list = accessibleOf(panel->results());
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Search results"));
        QCOMPARE(list->text(QAccessible::Description), QStringLiteral("2 stories found"));
        QCOMPARE(cellNames(panel->results()),
                 (QStringList{QStringLiteral("Ports\nHarbour fees rise in Helsinki"),
                              QStringLiteral("Ports\nHarbour cranes sold")}));
        QCOMPARE(panel->model()->index(0, 0).data(StoryListModel::MatchRole).toStringList(),
                 QStringList{QStringLiteral("harb*")});
        QVERIFY(ui->wire->isHidden());

        // A word more narrows it; the text only in a story's full text still finds it, with
        // the line around the match.
        QTest::keyClicks(focused(), QStringLiteral("our oldest"));
        QTRY_COMPARE(panel->shownFor(), QStringLiteral("harbour oldest"));
        QCOMPARE(resultTitles(panel), QStringList{QStringLiteral("Harbour cranes sold")});
        QVERIFY(panel->model()
                    ->index(0, 0)
                    .data(StoryListModel::SnippetRole)
                    .toString()
                    .contains(QStringLiteral("oldest harbour cranes")));
        QCOMPARE(panel->countLine()->text(), QStringLiteral("1 story found"));

        QTest::keyClick(focused(), Qt::Key_Escape);
        QVERIFY(panel->isHidden());
        QVERIFY(ui->wire->isVisible());
        QCOMPARE(ui->tabs->currentIndex(), 0);
        QCOMPARE(focused(), static_cast<QWidget*>(ui->wideList));
    }

    // Whatever is typed is searched as text: quotes, operators and column filters find what
    // their words find, and never break the search.
    void hostileTextIsSearchedAsText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("count");
        const QString none = QStringLiteral("No stories found");
        QTest::newRow("quote") << QStringLiteral("\"harbour") << QStringLiteral("2 stories found");
        QTest::newRow("near") << QStringLiteral("NEAR(harbour nokia)") << none;
        QTest::newRow("or") << QStringLiteral("nokia OR harbour") << none;
        // A column filter would find the Nokia story by its title: here it is two words.
        QTest::newRow("column") << QStringLiteral("title:nokia") << none;
        QTest::newRow("minus") << QStringLiteral("-nokia") << QStringLiteral("1 story found");
        QTest::newRow("star") << QStringLiteral("* - \"\"")
                              << QStringLiteral("Type to search the saved stories");
        QTest::newRow("long word") << QString(400, QLatin1Char('w')) << none;
    }
    void hostileTextIsSearchedAsText() {
        QFETCH(QString, text);
        QFETCH(QString, count);
        open(1100);
        load();
        seed();
        QTest::keyClick(focused(), Qt::Key_F, Qt::ControlModifier);
        SearchPanel* panel = searchPanel(*ui);
        QVERIFY(panel != nullptr);
        QTest::keyClicks(focused(), text);
        QTest::keyClick(focused(), Qt::Key_Space); // the last word whole
        QTRY_VERIFY(!panel->searching() && panel->shownFor() == panel->entry()->text());
        QCOMPARE(panel->countLine()->text(), count);
        QCOMPARE(panel->model()->rowCount(), count.at(0).isDigit() ? count.at(0).digitValue() : 0);
    }

    // The filters, with the keyboard: market, language, time and "Only kept".
    void filtersNarrowTheResults() {
        open(1100);
        load();
        seed();
        ui->kept->setKept(story(41, "Harbour cranes sold", "Ports", ""), true);
        SearchPanel* panel = search(QStringLiteral("harbour"));
        QVERIFY(panel != nullptr);
        QCOMPARE(panel->model()->rowCount(), 2);
        auto choose = [&](QComboBox* box, const QString& text) {
            box->setFocus(Qt::TabFocusReason);
            while (box->currentText() != text && box->currentIndex() < box->count() - 1)
                QTest::keyClick(box, Qt::Key_Down);
            QTRY_VERIFY(!panel->searching());
        };
        choose(panel->marketFilter(), QStringLiteral("ee"));
        QCOMPARE(resultTitles(panel), QStringList{QStringLiteral("Harbour cranes sold")});
        choose(panel->marketFilter(), QStringLiteral("nordics"));
        QCOMPARE(resultTitles(panel), QStringList{QStringLiteral("Harbour fees rise in Helsinki")});
        panel->marketFilter()->setCurrentIndex(0);
        choose(panel->languageFilter(), QStringLiteral("et"));
        QCOMPARE(resultTitles(panel), QStringList{QStringLiteral("Harbour cranes sold")});
        panel->languageFilter()->setCurrentIndex(0);
        panel->periodFilter()->setCurrentIndex(2);
        panel->periodFilter()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(panel->periodFilter(), Qt::Key_Home); // "Today"
        QTRY_VERIFY(!panel->searching());
        QCOMPARE(resultTitles(panel), QStringList{QStringLiteral("Harbour fees rise in Helsinki")});
        QTest::keyClick(panel->periodFilter(), Qt::Key_End); // "All"
        QTRY_COMPARE(panel->model()->rowCount(), 2);

        panel->onlyKept()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(panel->onlyKept(), Qt::Key_Space);
        QTRY_VERIFY(!panel->searching());
        QCOMPARE(resultTitles(panel), QStringList{QStringLiteral("Harbour cranes sold")});
        QCOMPARE(cellDescription(panel->results(), QStringLiteral("Ports\nHarbour cranes sold")),
                 QStringLiteral("Two cranes go to Rotterdam., kept"));
        // "Only kept" lists the kept stories without a word typed.
        panel->entry()->setFocus(Qt::TabFocusReason);
        panel->entry()->selectAll();
        QTest::keyClick(panel->entry(), Qt::Key_Backspace);
        QTRY_VERIFY(!panel->searching());
        QCOMPARE(resultTitles(panel), QStringList{QStringLiteral("Harbour cranes sold")});
    }

    // Enter opens the result in the wire's story view with its saved text (the server is down);
    // Escape there comes back to the results on that row, and Escape again to where the person
    // was: on a narrow window, the list page.
    void openAResultAndComeBack_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 390;
        QTest::newRow("wide") << 1100;
    }
    void openAResultAndComeBack() {
        QFETCH(int, width);
        open(width);
        load();
        seed();
        server->on("GET", "/api/news/41", test::TestServer::status(503));
        server->on("GET", "/api/news/52", test::TestServer::status(503));
        QListView* list = width < 720 ? ui->narrowList : ui->wideList;
        list->setFocus(Qt::OtherFocusReason);
        SearchPanel* panel = search(QStringLiteral("harbour"));
        QVERIFY(panel != nullptr);
        QTest::keyClick(focused(), Qt::Key_Down);
        QCOMPARE(focused(), static_cast<QWidget*>(panel->results()));
        QTest::keyClick(focused(), Qt::Key_Down);
        QTest::keyClick(focused(), Qt::Key_Return);
        QVERIFY(panel->isHidden());
        QCOMPARE(ui->currentID, std::int64_t(41));
        QVERIFY(ui->detail.text().contains(QStringLiteral("oldest harbour cranes")));
        if (width < 720) QVERIFY(ui->story->isVisible());

        QTest::keyClick(focused(), Qt::Key_Escape);
        QVERIFY(panel->isVisible());
        QCOMPARE(focused(), static_cast<QWidget*>(panel->results()));
        QCOMPARE(panel->results()->currentIndex().row(), 1);

        QTest::keyClick(focused(), Qt::Key_Escape);
        QVERIFY(panel->isHidden());
        QCOMPARE(focused(), static_cast<QWidget*>(list));
        if (width < 720) QVERIFY(ui->story->isHidden());
        // The story stays the current one; Escape on the wire now does what it did before.
        QCOMPARE(ui->currentID, std::int64_t(41));
    }

    // Keep and Ctrl+D on the open story: both bars' toggles follow, the rows of the wire and of
    // the search carry the kept mark (and "kept" for screen readers), and it lasts a restart.
    void keepAndCtrlD() {
        open(1100);
        load();
        QListView* list = ui->wideList;
        list->setFocus(Qt::OtherFocusReason);
        list->setCurrentIndex(list->model()->index(1, 0));
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(ui->currentID, std::int64_t(8));
        const QList<QPushButton*> toggles =
            ui->tabs->findChildren<QPushButton*>(QStringLiteral("keepButton"));
        QCOMPARE(toggles.size(), 2);
        for (QPushButton* b : toggles) {
            QVERIFY(b->isCheckable());
            QVERIFY(!b->isChecked());
            QVERIFY(accessibleOf(b)->state().checkable);
        }

        QTest::keyClick(focused(), Qt::Key_D, Qt::ControlModifier);
        for (QPushButton* b : toggles)
            QVERIFY(b->isChecked());
        QVERIFY(list->model()->index(1, 0).data(StoryListModel::KeptRole).toBool());
        QVERIFY(!list->model()->index(0, 0).data(StoryListModel::KeptRole).toBool());
        QVERIFY(cellDescription(list, QStringLiteral("Policy\nRates on hold"))
                    .contains(QStringLiteral("kept")));
        ui->appStore->store()->flush();
        QCOMPARE(ui->appStore->store()->keptIds(serverKey()), std::vector<std::int64_t>{8});

        // Ctrl+D with the keyboard in the search entry keeps (or lets go) the open story too.
        SearchPanel* panel = search(QStringLiteral("rates"));
        QVERIFY(panel != nullptr);
        QVERIFY(panel->model()->index(0, 0).data(StoryListModel::KeptRole).toBool());
        QTest::keyClick(focused(), Qt::Key_D, Qt::ControlModifier);
        QVERIFY(!panel->model()->index(0, 0).data(StoryListModel::KeptRole).toBool());
        QCOMPARE(panel->entry()->text(), QStringLiteral("rates"));
        QTest::keyClick(focused(), Qt::Key_D, Qt::ControlModifier);
        QTest::keyClick(focused(), Qt::Key_Escape);

        window.reset();
        ui = nullptr;
        open(1100);
        load();
        QTRY_VERIFY(ui->wideList->model()->index(1, 0).data(StoryListModel::KeptRole).toBool());

        // The toggle with the keyboard lets it go.
        list = ui->wideList;
        list->setFocus(Qt::OtherFocusReason);
        list->setCurrentIndex(list->model()->index(1, 0));
        QTest::keyClick(list, Qt::Key_Return);
        QPushButton* toggle = nullptr;
        for (QPushButton* b : ui->tabs->findChildren<QPushButton*>(QStringLiteral("keepButton")))
            if (b->isVisible()) toggle = b;
        QVERIFY(toggle != nullptr && toggle->isChecked());
        toggle->setFocus(Qt::TabFocusReason);
        QTest::keyClick(toggle, Qt::Key_Space);
        QVERIFY(!toggle->isChecked());
        QVERIFY(!list->model()->index(1, 0).data(StoryListModel::KeptRole).toBool());
    }

    // With no release open, Keep and Ctrl+D do nothing, and the toggle says why.
    void keepWithNothingOpen() {
        open(1100);
        load();
        QPushButton* toggle = nullptr;
        for (QPushButton* b : ui->tabs->findChildren<QPushButton*>(QStringLiteral("keepButton")))
            if (b->isVisible()) toggle = b;
        QVERIFY(toggle != nullptr);
        QCOMPARE(accessibleOf(toggle)->text(QAccessible::Description),
                 QStringLiteral("Open a release to keep it"));
        toggle->setFocus(Qt::TabFocusReason);
        QTest::keyClick(toggle, Qt::Key_Space);
        QVERIFY(!toggle->isChecked());
        QTest::keyClick(focused(), Qt::Key_D, Qt::ControlModifier);
        ui->appStore->store()->flush();
        QVERIFY(ui->appStore->store()->keptIds(serverKey()).empty());
    }

    // Forget asks whether to keep the kept stories, off by default: left off, they go too;
    // ticked, only they stay, still found by the search.
    void forgetKeepsKeptStoriesOnlyWhenTicked_data() {
        QTest::addColumn<bool>("tick");
        QTest::newRow("left off") << false;
        QTest::newRow("ticked") << true;
    }
    void forgetKeepsKeptStoriesOnlyWhenTicked() {
        QFETCH(bool, tick);
        open(1100);
        load();
        seed();
        ui->kept->setKept(story(41, "Harbour cranes sold", "Ports", ""), true);
        ui->appStore->store()->flush();
        auto* group = ui->tabs->findChild<SavedDataGroup*>();
        ui->tabs->setCurrentIndex(3);
        QTRY_VERIFY(group->forgetButton()->isEnabled());
        group->forgetButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(group->forgetButton(), Qt::Key_Space);
        QMessageBox* box = group->confirmation();
        QVERIFY(box != nullptr);
        QTRY_VERIFY(box->isVisible());
        auto* keep = box->findChild<QCheckBox*>(QStringLiteral("forgetKeepsKept"));
        QVERIFY(keep != nullptr);
        QVERIFY(!keep->isChecked());
        if (tick) {
            keep->setFocus(Qt::TabFocusReason);
            QTest::keyClick(keep, Qt::Key_Space);
        }
        auto* yes = box->findChild<QPushButton*>(QStringLiteral("confirmForget"));
        yes->setFocus(Qt::TabFocusReason);
        QTest::keyClick(yes, Qt::Key_Space);
        QTRY_VERIFY(group->confirmation() == nullptr);
        ui->appStore->store()->flush();
        QCoreApplication::processEvents();
        store::Store* s = ui->appStore->store();
        QVERIFY(!s->story(serverKey(), 51));
        QCOMPARE(s->story(serverKey(), 41).has_value(), tick);
        QTRY_COMPARE(ui->kept->isKept(41), tick);
        ui->tabs->setCurrentIndex(0);
        QApplication::setActiveWindow(&window->widget);
        ui->wideList->setFocus(Qt::OtherFocusReason);
        SearchPanel* panel = search(QStringLiteral("harbour"));
        QVERIFY(panel != nullptr);
        QCOMPARE(resultTitles(panel),
                 tick ? QStringList{QStringLiteral("Harbour cranes sold")} : QStringList{});
    }

    // A stored story opened by id while the server is down: the Wire tab comes forward with
    // the overlay closed, the story is the current release and shows its saved full text at
    // once; on a narrow window on the story page, with the keyboard there. An id the store does
    // not hold opens nothing.
    void storedStoryOpensOffline_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 390;
        QTest::newRow("wide") << 1100;
    }
    void storedStoryOpensOffline() {
        QFETCH(int, width);
        open(width);
        load();
        Story kept{42,
                   "Harbour cranes sold",
                   "Ports",
                   "A short summary.",
                   "Wire",
                   "08:00",
                   "The whole saved text of the harbour story."};
        ui->appStore->store()->saveStory(serverKey(), kept, ui->appStore->store()->now());
        ui->appStore->store()->flush();
        server->on("GET", "/api/news/42", test::TestServer::status(503));

        ui->tabs->setCurrentIndex(2);
        std::optional<bool> found;
        openStoredStory(*ui, 42, [&](bool f) { found = f; });
        QTRY_VERIFY(found.has_value());
        QVERIFY(*found);
        QCOMPARE(ui->tabs->currentIndex(), 0);
        QCOMPARE(ui->currentID, std::int64_t(42));
        QVERIFY(ui->detail.text().contains(QStringLiteral("The whole saved text")));
        QVERIFY(ui->copilot->isHidden());
        if (width < 720) {
            QVERIFY(ui->story->isVisible());
            QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("backToWire"));
        } else {
            QVERIFY(qobject_cast<QScrollArea*>(QApplication::focusWidget()) != nullptr);
            QVERIFY(ui->wideDetail()->isVisible());
        }
        // The failed fetch answers with the row itself: the saved text stays.
        QTest::qWait(200);
        QVERIFY(ui->detail.text().contains(QStringLiteral("The whole saved text")));

        found.reset();
        openStoredStory(*ui, 4242, [&](bool f) { found = f; });
        QTRY_VERIFY(found.has_value());
        QVERIFY(!*found);
        QCOMPARE(ui->currentID, std::int64_t(42));
    }
};

QTEST_MAIN(SearchTest)
#include "tst_search.moc"
