// The story lists and the story page as a person uses them, with real key and mouse events:
// focus is not selection, the keyboard starts in the list on show, the narrow list browses
// without opening, the selected row opens again, the way back to the list, and row heights
// measured as they are drawn.
#include "base/preferences.h"
#include "core/vellmore_ui.h"
#include "support/test_server.h"
#include "theme/theme.h"
#include "ui_fixture.h"
#include "wire/story_list.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;
using namespace vellmore;
using namespace vellmore::app;
using vellmore::app::testing::threeStories;

namespace {

int storyRequests(const test::TestServer& server, const std::string& id = "") {
    int n = 0;
    for (const auto& r : server.requests())
        if (r.target.rfind("/api/news/" + id, 0) == 0) ++n;
    return n;
}

int selectedRow(const QListView* list) {
    const auto rows = list->selectionModel()->selectedIndexes();
    return rows.size() == 1 ? rows.first().row() : -1;
}

// At the first paint of a list's viewport with `rows` rows in its model laid out (its first row
// placed): whether the row at the viewport's bottom edge was laid out too (the rows fill the
// view).
class FirstPaintWithRows final : public QObject {
  public:
    FirstPaintWithRows(QListView* list, int rows) : list_(list), rows_(rows) {
        list->viewport()->installEventFilter(this);
    }
    bool seen = false;
    bool filled = false;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (seen || event->type() != QEvent::Paint || list_->model()->rowCount() != rows_ ||
            !list_->visualRect(list_->model()->index(0, 0)).isValid())
            return false;
        seen = true;
        // The laid-out rows, from the first, reach the viewport's bottom edge.
        const int bottom = list_->viewport()->height() - 1;
        for (int row = 0; row < rows_ && !filled; ++row) {
            const QRect r = list_->visualRect(list_->model()->index(row, 0));
            if (!r.isValid()) break;
            filled = r.bottom() >= bottom;
        }
        return false;
    }

  private:
    QListView* list_;
    int rows_;
};

void clickRow(QListView* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(row, 0)).center());
}

} // namespace

class StoryListsTest : public QObject, protected testing::ServedWindowTest {
    Q_OBJECT

    void build(int width) {
        buildWindow();
        QVERIFY(window->showAt(width, 700));
        QApplication::setActiveWindow(&window->widget);
        reload(*ui);
        QTRY_COMPARE(ui->rows.size(), std::size_t(3));
    }

    // Gives the keyboard to the widget just before `list` and presses Tab.
    void tabInto(QListView* list) {
        QWidget* before = list->previousInFocusChain();
        while (before != list && !(before->isVisible() && (before->focusPolicy() & Qt::TabFocus)))
            before = before->previousInFocusChain();
        before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), list);
    }

  private slots:
    void initTestCase() { QVERIFY(settings.isValid()); }

    void init() {
        serve(QStringLiteral("test.vellmore.lists"));
        server->on("GET", "/api/home-feed", test::TestServer::json(threeStories));
        server->on("GET", "/api/tv", test::TestServer::json(R"({"now":"Markets live"})"));
    }

    void cleanup() {
        window.reset();
        ui = nullptr;
        server.reset();
    }

    // Tab into a list opens nothing; moving the selection with the keys opens, and the open row
    // is the one shown selected in both lists.
    void focusIsNotSelection_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("narrow");
        QTest::newRow("narrow list") << 600 << true;
        QTest::newRow("wide list") << 1100 << false;
    }

    void focusIsNotSelection() {
        QFETCH(int, width);
        QFETCH(bool, narrow);
        build(width);
        QListView* list = narrow ? ui->narrowList : ui->wideList;
        tabInto(list);
        QTest::qWait(200);
        QCOMPARE(storyRequests(*server), 0);
        QCOMPARE(ui->currentID, std::int64_t(0));
        QVERIFY(ui->story->isHidden());
        QCOMPARE(selectedRow(list), -1);

        QTest::keyClick(list, Qt::Key_Down);
        const int row = list->currentIndex().row();
        QVERIFY(row >= 0);
        if (narrow) { // the narrow list browses: nothing opens until Return
            QTest::qWait(100);
            QCOMPARE(storyRequests(*server), 0);
            QCOMPARE(selectedRow(list), -1);
            QVERIFY(ui->story->isHidden());
            QTest::keyClick(list, Qt::Key_Return);
        }
        QCOMPARE(ui->currentID, ui->rows[std::size_t(row)].ID);
        QVERIFY(server->waitForRequests(3, 10s)); // feed, TV, the story
        QCOMPARE(storyRequests(*server, std::to_string(ui->currentID)), 1);
        QCOMPARE(selectedRow(ui->narrowList), row);
        QCOMPARE(selectedRow(ui->wideList), row);
        QCOMPARE(ui->story->isHidden(), !narrow);
    }

    // At start the keyboard is in the list on show, which opens nothing. There Down opens the
    // next story in the wide list; in the narrow list Down, Page Down, End, Home and Up only
    // move the keyboard's row, and Enter, Return or Space opens that row's story.
    void keyboardStartsInTheListOnShow_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("openKey");
        QTest::newRow("narrow, Enter") << 600 << int(Qt::Key_Enter);
        QTest::newRow("narrow, Return") << 600 << int(Qt::Key_Return);
        QTest::newRow("narrow, Space") << 600 << int(Qt::Key_Space);
        QTest::newRow("wide") << 1100 << 0;
    }

    void keyboardStartsInTheListOnShow() {
        QFETCH(int, width);
        QFETCH(int, openKey);
        const bool narrow = width < 720;
        build(width);
        QListView* list = narrow ? ui->narrowList : ui->wideList;
        QVERIFY(QTest::qWaitForWindowActive(&window->widget));
        QCOMPARE(QApplication::focusWidget(), list);
        QTest::qWait(100);
        QCOMPARE(storyRequests(*server), 0);
        QCOMPARE(ui->currentID, std::int64_t(0));
        QVERIFY(!list->currentIndex().isValid()); // the rows came after the focus

        if (!narrow) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QCOMPARE(ui->currentID, std::int64_t(7));
            QTRY_COMPARE(storyRequests(*server, "7"), 1);
            QCOMPARE(selectedRow(list), 0);
            return;
        }

        const std::pair<Qt::Key, int> moves[] = {
            {Qt::Key_Down, 0},     {Qt::Key_Down, 1}, {Qt::Key_Down, 2},   {Qt::Key_Down, 2},
            {Qt::Key_Home, 0},     {Qt::Key_End, 2},  {Qt::Key_PageUp, 0}, {Qt::Key_Up, 0},
            {Qt::Key_PageDown, 2}, {Qt::Key_Up, 1},   {Qt::Key_Down, 2}};
        for (const auto& [key, row] : moves) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QCOMPARE(list->currentIndex().row(), row);
            QCOMPARE(selectedRow(list), -1);
            QCOMPARE(ui->currentID, std::int64_t(0));
            QVERIFY(ui->story->isHidden());
            QCOMPARE(QApplication::focusWidget(), list);
        }
        // Typing a row's first letters finds it, and opens nothing either.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_P);
        QCOMPARE(list->currentIndex().row(), 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QCOMPARE(selectedRow(list), -1);
        QTest::qWait(100);
        QCOMPARE(storyRequests(*server), 0);
        QCOMPARE(ui->currentID, std::int64_t(0));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key(openKey));
        QCOMPARE(ui->currentID, std::int64_t(9));
        QVERIFY(!ui->story->isHidden());
        QVERIFY(!narrowListPage(*ui)->isVisible());
        QTRY_COMPARE(storyRequests(*server, "9"), 1);
        QCOMPARE(storyRequests(*server), 1);
        QCOMPARE(selectedRow(ui->narrowList), 2);

        // Back on the list, the keys browse on from the open row, which stays selected.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(QApplication::focusWidget(), list);
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(list->currentIndex().row(), 1);
        QCOMPARE(selectedRow(list), 2);
        QCOMPARE(ui->currentID, std::int64_t(9));
        QVERIFY(ui->story->isHidden());
    }

    // A click on a row of the narrow list opens it.
    void clickOpensInTheNarrowList() {
        build(600);
        clickRow(ui->narrowList, 1);
        QCOMPARE(ui->currentID, std::int64_t(8));
        QVERIFY(!ui->story->isHidden());
        QTRY_COMPARE(storyRequests(*server, "8"), 1);
    }

    // Clicking or pressing Enter on the row that is already selected opens it again.
    void selectedRowOpensAgain() {
        build(1100);
        QListView* list = ui->wideList;
        clickRow(list, 1);
        QTRY_COMPARE(storyRequests(*server, "8"), 1);
        ui->detail.setText(QString());
        clickRow(list, 1);
        QCOMPARE(ui->wideDetail()->text(),
                 QStringLiteral("Policy\n\nRates on hold\n09:10\n\nNo change."));
        QTRY_COMPARE(storyRequests(*server, "8"), 2);
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_COMPARE(storyRequests(*server, "8"), 3);
        QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_COMPARE(storyRequests(*server, "8"), 4);
        QCOMPARE(storyRequests(*server), 4);
    }

    // "Back to wire" and its keys return to the list page with the keyboard on the open row,
    // and the story just read opens again from there.
    void backToTheListOnTheOpenRow_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Back to wire button") << int(Qt::Key_Space) << int(Qt::NoModifier);
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("Alt+Left") << int(Qt::Key_Left) << int(Qt::AltModifier);
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier);
    }

    void backToTheListOnTheOpenRow() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        build(600);
        QListView* list = ui->narrowList;
        tabInto(list);
        QTest::keyClick(list, Qt::Key_Return); // row 0 opens, the story page covers the list
        QCOMPARE(ui->currentID, std::int64_t(7));
        QVERIFY(!ui->story->isHidden());
        QWidget* onPage = QApplication::focusWidget();
        QVERIFY(onPage != nullptr && ui->story->isAncestorOf(onPage));

        QTest::keyClick(onPage, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(ui->story->isHidden());
        QVERIFY(narrowListPage(*ui)->isVisible());
        QCOMPARE(QApplication::focusWidget(), list);
        QCOMPARE(list->currentIndex().row(), 0);
        QCOMPARE(selectedRow(list), 0);

        // Enter on it reads it again; then Down and Enter go on to the next story.
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(!ui->story->isHidden());
        QTRY_COMPARE(storyRequests(*server, "7"), 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(ui->currentID, std::int64_t(8));
        QTRY_COMPARE(storyRequests(*server, "8"), 1);
    }

    // A reload keeps the open release shown selected when the new rows still hold it.
    void reloadKeepsTheOpenRowSelected() {
        build(1100);
        clickRow(ui->wideList, 2);
        QCOMPARE(ui->currentID, std::int64_t(9));
        QTRY_COMPARE(storyRequests(*server, "9"), 1);
        server->on("GET", "/api/home-feed", test::TestServer::json(R"({"items":[
          {"id":9,"Label":"Energy","Title":"Wind output record"},
          {"id":7,"Label":"Markets","Title":"Tallinn index rises"}]})"));
        const int before = storyRequests(*server);
        reload(*ui);
        QTRY_COMPARE(ui->rows.size(), std::size_t(2));
        QCOMPARE(selectedRow(ui->wideList), 0);
        QCOMPARE(selectedRow(ui->narrowList), 0);
        QTest::qWait(100);
        QCOMPARE(storyRequests(*server), before); // showing the selection opens nothing
    }

    // The one model both lists show stays a consistent model across refreshes that change its
    // rows: more, fewer, none, and some again.
    void modelConsistentAcrossRefreshes() {
        build(1100);
        QAbstractItemModelTester tester(ui->rowsModel,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        clickRow(ui->wideList, 2);
        QCOMPARE(ui->currentID, std::int64_t(9));
        const char* const feeds[] = {
            R"({"items":[{"id":9,"Label":"Energy","Title":"Wind output record"},
                         {"id":3,"Label":"Banks","Title":"Profits up"}]})",
            R"({"items":[]})",
            R"({"items":[{"id":4,"Label":"Ports","Title":"Cargo volumes"},
                         {"id":5,"Label":"Rail","Title":"New line opens"},
                         {"id":6,"Label":"Air","Title":"Routes added"},
                         {"id":9,"Label":"Energy","Title":"Wind output record"}]})",
        };
        const std::size_t sizes[] = {2, 0, 4};
        const int openRows[] = {0, -1, 3};
        for (int i = 0; i < 3; ++i) {
            server->on("GET", "/api/home-feed", test::TestServer::json(feeds[i]));
            reload(*ui);
            QTRY_COMPARE(ui->rows.size(), sizes[i]);
            QCOMPARE(ui->rowsModel->rowCount(), int(sizes[i]));
            for (int row = 0; row < int(sizes[i]); ++row)
                QCOMPARE(ui->rowsModel->index(row, 0).data(StoryListModel::TitleRole).toString(),
                         QString::fromStdString(ui->rows[std::size_t(row)].Title));
            QCOMPARE(selectedRow(ui->wideList), openRows[i]);
            QCOMPARE(selectedRow(ui->narrowList), openRows[i]);
        }
    }

    // A title that fits on one line of the painted row gets a one-line row, even when it is
    // only a little narrower than the row.
    void rowHeightsMeasuredAtThePaintedWidth() {
        build(1100);
        QListView* list = ui->wideList;
        const int textWidth = list->viewport()->width() - themePadding() * 4;
        const QFontMetrics fm(list->font());
        QString title = QStringLiteral("Wire");
        while (fm.horizontalAdvance(title + QStringLiteral(" x")) <= textWidth)
            title += QStringLiteral(" x");
        QVERIFY(fm.horizontalAdvance(title) > textWidth - 12);
        server->on("GET", "/api/home-feed",
                   test::TestServer::json(R"({"items":[{"id":1,"Label":"A","Title":")" +
                                          title.toStdString() +
                                          R"("},{"id":2,"Label":"B","Title":"Short"}]})"));
        reload(*ui);
        QTRY_COMPARE(ui->rows.size(), std::size_t(2));
        QTRY_VERIFY(list->visualRect(list->model()->index(1, 0)).isValid());
        const QRect full = list->visualRect(list->model()->index(0, 0));
        const QRect shortRow = list->visualRect(list->model()->index(1, 0));
        QCOMPARE(full.width(), list->viewport()->width());
        QCOMPARE(full.height(), shortRow.height());

        // Narrower, the same title wraps and its row grows.
        window->widget.resize(1000, 700);
        QTRY_VERIFY(list->visualRect(list->model()->index(0, 0)).height() > shortRow.height());
    }

    // A long feed is laid out a batch at a time, the first one as large as the view can show:
    // the first paint of its rows shows the view full of them, at either width.
    void longFeedFillsTheViewAtItsFirstPaint_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1100;
        QTest::newRow("narrow") << 390;
    }
    void longFeedFillsTheViewAtItsFirstPaint() {
        QFETCH(int, width);
        build(width);
        QListView* list = width > 600 ? ui->wideList : ui->narrowList;
        constexpr int stories = 3000;
        QStringList items;
        for (int i = 1; i <= stories; ++i)
            items << QStringLiteral("{\"id\":%1,\"Label\":\"Markets\",\"Title\":\"Story %1\"}")
                         .arg(i);
        const QString feed = QStringLiteral("{\"items\":[%1]}").arg(items.join(QLatin1Char(',')));
        server->on("GET", "/api/home-feed", test::TestServer::json(feed.toStdString()));
        FirstPaintWithRows paint(list, stories);
        reload(*ui);
        QTRY_VERIFY(paint.seen);
        QVERIFY(paint.filled);
    }
};

QTEST_MAIN(StoryListsTest)
#include "tst_story_lists.moc"
