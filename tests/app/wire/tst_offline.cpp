// What the window keeps between runs, as a person meets it: read marks on the rows opened
// before (also after a restart), the saved wire offered and shown when a load fails, a saved
// row's full text offline, Ctrl+Shift+A, and "Forget saved stories and answers" in Settings.
// Each test has a data folder of its own; a restart is a new window on the same folder.
#include "base/app_store.h"
#include "base/preferences.h"
#include "core/vellmore_ui.h"
#include "settings/saved_data.h"
#include "store/store.h"
#include "support/test_server.h"
#include "ui_fixture.h"
#include "wire/offline_wire.h"
#include "wire/read_marks.h"
#include "wire/story_delegate.h"
#include "wire/story_model.h"
#include "wire/wire_header.h"

#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;
using namespace vellmore;
using namespace vellmore::app;
using vellmore::app::testing::threeStories;

namespace {

const char* const storyEight = R"({"id":8,"Label":"Policy","Title":"Rates on hold",
  "Summary":"No change.","when":"09:10","Body":"The bank kept its rates at 4 per cent."})";

const QString savedPrefix = QStringLiteral("Show saved wire (");

// Relative luminance and contrast ratio as the web's accessibility guidelines define them.
double luminance(const QColor& c) {
    auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The accessible cell of `row` in `list`, found by its name (label and title).
QAccessibleInterface* cellOf(QListView* list, int row) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
    const QString name = list->model()->index(row, 0).data(Qt::AccessibleTextRole).toString();
    for (int i = 0; face != nullptr && i < face->childCount(); ++i)
        if (QAccessibleInterface* cell = face->child(i);
            cell != nullptr && cell->text(QAccessible::Name) == name)
            return cell;
    return nullptr;
}

bool isRead(QListView* list, int row) {
    return list->model()->index(row, 0).data(StoryListModel::ReadRole).toBool();
}

QStringList titles(const vellmoreUI& ui) {
    QStringList out;
    for (const Story& s : ui.rows)
        out << QString::fromStdString(s.Title);
    return out;
}

// The darkest ink painted inside `rect` of `image`: the text's colour where a glyph covers
// whole pixels.
QColor darkestIn(const QImage& image, const QRect& rect) {
    QColor darkest = Qt::white;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left() + 4; x < rect.right() - 4; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (luminance(c) < luminance(darkest)) darkest = c;
        }
    return darkest;
}

} // namespace

class OfflineTest : public QObject, protected testing::ServedWindowTest {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> data;

    // Builds and shows a window on this test's data folder and waits for its store to open.
    void open(int width = 1100) { showWithStore(width); }

    void load() { loadFeed(); }

    // Waits until every write handed to the store has run and its answers are on screen.
    void settleStore() {
        ui->appStore->store()->flush();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    void restart() {
        window.reset();
        ui = nullptr;
        open();
    }

    void failFeed() {
        server->on("GET", "/api/home-feed",
                   test::TestServer::status(503, "down", "Service Unavailable"));
        server->on("GET", "/api/news/8", test::TestServer::status(503));
    }

    void openRow(QListView* list, int row) {
        list->setFocus(Qt::OtherFocusReason);
        list->setCurrentIndex(list->model()->index(row, 0));
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(ui->currentID, ui->rows[std::size_t(row)].ID);
    }

    // The offer's button in the narrow (0) or the wide (1) header.
    QPushButton* offerIn(int header) {
        const WireLayout layout = header == 0 ? WireLayout::Narrow : WireLayout::Wide;
        for (auto* h : ui->tabs->findChildren<WireHeader*>())
            if (h->layout() == layout) return h->savedWireButton();
        return nullptr;
    }

  private slots:
    void initTestCase() { QVERIFY(settings.isValid()); }

    void init() {
        data = std::make_unique<QTemporaryDir>();
        QVERIFY(data->isValid());
        qputenv("XDG_DATA_HOME", data->path().toUtf8());
        serve(QStringLiteral("test.vellmore.offline"));
        server->on("GET", "/api/home-feed", test::TestServer::json(threeStories));
        server->on("GET", "/api/tv", test::TestServer::json(R"({"now":"Markets live"})"));
        server->on("GET", "/api/news/8", test::TestServer::json(storyEight));
    }

    void cleanup() {
        window.reset();
        ui = nullptr;
        server.reset();
        data.reset();
    }

    // A row opened is drawn read from then on, in this window and after a restart; the others
    // stay as they were. Read rows keep their height and say "read" to screen readers; their
    // ink reads at 4.5:1 or better on the list's background, and unread rows keep the text ink.
    void readMarksSurviveRestart() {
        open();
        load();
        QListView* list = ui->wideList;
        QCOMPARE(ui->rows.size(), std::size_t(3));
        const QList<int> heights = {list->visualRect(list->model()->index(0, 0)).height(),
                                    list->visualRect(list->model()->index(1, 0)).height()};
        openRow(list, 1);
        QVERIFY(isRead(list, 1));
        QVERIFY(!isRead(list, 0));
        QVERIFY(!isRead(list, 2));
        QCOMPARE(cellOf(list, 1)->text(QAccessible::Description), QStringLiteral("read"));
        QCOMPARE(cellOf(list, 0)->text(QAccessible::Description), QString());
        QCOMPARE(list->visualRect(list->model()->index(1, 0)).height(), heights[1]);

        // The colours as painted: the unread row in the text ink, the read one muted but
        // readable. (Row 1 is selected; the selection moves away for the picture.)
        list->clearSelection();
        list->clearFocus();
        QCoreApplication::processEvents();
        const QImage shot = list->viewport()->grab().toImage();
        const QPalette& palette = list->palette();
        const QColor background = palette.color(QPalette::Base);
        const QColor unreadInk = darkestIn(shot, list->visualRect(list->model()->index(0, 0)));
        const QColor readInkPainted = darkestIn(shot, list->visualRect(list->model()->index(1, 0)));
        QCOMPARE(unreadInk, palette.color(QPalette::Text));
        QCOMPARE(readInkPainted, readInk(palette));
        QVERIFY2(contrast(readInkPainted, background) >= 4.5,
                 qPrintable(QString::number(contrast(readInkPainted, background))));
        QVERIFY(contrast(readInkPainted, background) <
                contrast(palette.color(QPalette::Text), background) - 1);

        restart();
        load();
        list = ui->wideList;
        QCOMPARE(ui->rows.size(), std::size_t(3));
        QTRY_VERIFY(isRead(list, 1));
        QVERIFY(!isRead(list, 0));
        QVERIFY(!isRead(list, 2));
        QCOMPARE(cellOf(list, 1)->text(QAccessible::Description), QStringLiteral("read"));
        QCOMPARE(list->visualRect(list->model()->index(0, 0)).height(), heights[0]);
        QCOMPARE(list->visualRect(list->model()->index(1, 0)).height(), heights[1]);
    }

    // Ctrl+Shift+A marks every listed row read, in both lists, kept for the next run.
    void markAllRead() {
        open();
        load();
        QTest::keyClick(ui->wideList, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        for (QListView* list : {ui->narrowList, ui->wideList})
            for (int row = 0; row < 3; ++row)
                QVERIFY(isRead(list, row));
        restart();
        load();
        for (int row = 0; row < 3; ++row)
            QTRY_VERIFY(isRead(ui->wideList, row));
    }

    // A load that fails with nothing saved for the market and language offers nothing.
    void nothingOfferedWhenNothingSaved() {
        failFeed();
        open();
        load();
        QVERIFY(ui->status.text().contains(QStringLiteral("503")));
        settleStore();
        QTest::qWait(100);
        QVERIFY(!offerIn(0)->isVisible() && !offerIn(1)->isVisible());
        QVERIFY(ui->offline->offer().isEmpty());
        QCOMPARE(ui->rows.size(), std::size_t(0));

        // Saved for another market only: still nothing.
        server->on("GET", "/api/home-feed", test::TestServer::json(threeStories));
        load();
        QCOMPARE(ui->rows.size(), std::size_t(3));
        failFeed();
        ui->state->setMarket("ee");
        load();
        settleStore();
        QTest::qWait(100);
        QVERIFY(offerIn(1)->isHidden());
        QCOMPARE(ui->rows.size(), std::size_t(3)); // the rows stay
    }

    // A failed load keeps its own behaviour (error in both status lines, rows kept) and the
    // headers offer the saved wire; pressing the offer shows the saved stories with
    // "saved HH:MM · " and the error; the next good load replaces them and withdraws the offer.
    void failedLoadOffersSavedWire() {
        open();
        load();
        QCOMPARE(titles(*ui).size(), 3);
        const QStringList saved = titles(*ui);
        server->on("GET", "/api/home-feed", test::TestServer::json(R"({"items":[
          {"id":10,"Label":"Tech","Title":"Chip plant opens","Summary":"Jobs.","when":"10:00"}]})"));
        load();
        QCOMPARE(titles(*ui), QStringList{QStringLiteral("Chip plant opens")});

        // Another run, with the server down: the newest saved wire is offered.
        restart();
        failFeed();
        load();
        const QString error = ui->status.text();
        QVERIFY(error.contains(QStringLiteral("503")));
        QCOMPARE(ui->status[0]->text(), error);
        QCOMPARE(ui->rows.size(), std::size_t(0));
        QPushButton* offer = offerIn(1);
        QTRY_VERIFY(offer->isVisible());
        QVERIFY(offerIn(0)->isVisibleTo(ui->wireNarrow));
        const auto savedAt =
            ui->appStore->store()->latestWireTime(store::serverKey(server->url()), "global", "en");
        QVERIFY(savedAt.has_value());
        const QString shownAt = OfflineWire::stamp(*savedAt);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d$")).match(shownAt).hasMatch(),
                 qPrintable(shownAt)); // saved today: the time alone
        QCOMPARE(offer->text(), savedPrefix + shownAt + QLatin1Char(')'));
        QCOMPARE(QAccessible::queryAccessibleInterface(offer)->text(QAccessible::Name),
                 offer->text());

        // By keyboard: Tab reaches it, Space presses it.
        offer->setFocus(Qt::TabFocusReason);
        QTest::keyClick(offer, Qt::Key_Space);
        QTRY_COMPARE(titles(*ui), QStringList{QStringLiteral("Chip plant opens")});
        QCOMPARE(ui->status.text(),
                 QStringLiteral("saved ") + shownAt + QStringLiteral(" · ") + error);
        QCOMPARE(ui->status[0]->text(), ui->status.text());
        QVERIFY(offer->isHidden());
        QCOMPARE(QApplication::focusWidget(), ui->wideList);

        // Another failure leaves the saved rows and offers them again.
        load();
        QCOMPARE(ui->status.text(), error);
        QCOMPARE(titles(*ui), QStringList{QStringLiteral("Chip plant opens")});
        QTRY_VERIFY(offer->isVisible());

        // The server is back: its feed replaces the saved rows and the offer goes.
        server->on("GET", "/api/home-feed", test::TestServer::json(threeStories));
        load();
        QCOMPARE(titles(*ui), saved);
        QVERIFY(offer->isHidden());
        QVERIFY(ui->status.text().startsWith(QString::fromStdString(server->url()) +
                                             QStringLiteral(" · global · en · ")));
    }

    // The offer and the status line give the time of a wire saved today, and the date too for
    // an older one.
    void stampShowsTheDateUnlessToday() {
        auto at = [](const QDateTime& t) {
            return store::TimePoint(std::chrono::duration_cast<store::TimePoint::duration>(
                std::chrono::milliseconds(t.toMSecsSinceEpoch())));
        };
        const QDate today = QDate::currentDate();
        QCOMPARE(OfflineWire::stamp(at(QDateTime(today, QTime(0, 5)))), QStringLiteral("00:05"));
        const QDate before = today.addDays(-1);
        QCOMPARE(OfflineWire::stamp(at(QDateTime(before, QTime(23, 59)))),
                 before.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59"));
        const QDate lastYear = today.addYears(-1);
        QCOMPARE(OfflineWire::stamp(at(QDateTime(lastYear, QTime(9, 5)))),
                 lastYear.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 09:05"));
    }

    // A story's full text fetched while online is shown offline from the saved row.
    void savedRowShowsStoredBodyOffline() {
        open();
        load();
        openRow(ui->wideList, 1);
        QTRY_VERIFY(ui->detail[1]->text().endsWith(QStringLiteral("4 per cent.")));

        restart();
        failFeed();
        load();
        QPushButton* offer = offerIn(1);
        QTRY_VERIFY(offer->isVisible());
        offer->click();
        QTRY_COMPARE(ui->rows.size(), std::size_t(3));
        QCOMPARE(ui->rows[1].Body, std::string("The bank kept its rates at 4 per cent."));
        QTRY_VERIFY(isRead(ui->wideList, 1)); // opened earlier; the mark comes from the store
        const auto before = server->requests().size();
        openRow(ui->wideList, 1);
        QCOMPARE(ui->detail[1]->text(),
                 QStringLiteral("Policy\n\nRates on hold\n09:10\n\nNo change.")); // at once
        QTRY_VERIFY(server->requests().size() > before);                          // the fetch fails
        QTRY_COMPARE(ui->detail[1]->text(),
                     QStringLiteral("Policy\n\nRates on hold\n09:10\n\n"
                                    "The bank kept its rates at 4 per cent."));
        QCOMPARE(ui->detail[0]->text(), ui->detail[1]->text());
    }

    // "Forget saved stories and answers" asks first; cancelled it keeps everything, confirmed
    // it empties the store: no read marks, nothing offered, a small file. The copies set aside
    // beside the store (old stories and questions too) are named, and deleted with it.
    void forgetEmptiesTheStore() {
        open();
        load();
        openRow(ui->wideList, 0);
        settleStore();
        const std::filesystem::path folder =
            std::filesystem::path(data->path().toStdString()) / "app.vellmore.desktop";
        for (const char* copy : {"store.sqlite.bad", "store.sqlite.bad.1"})
            std::ofstream(folder / copy) << "old titles and questions";
        auto* group = ui->tabs->findChild<SavedDataGroup*>();
        QVERIFY(group != nullptr);
        ui->tabs->setCurrentIndex(3);
        const QString path = QString::fromStdString((folder / "store.sqlite").string());
        QTRY_VERIFY(group->where()->text().startsWith(path + QLatin1Char('\n')));
        QTRY_VERIFY2(group->where()->text().contains(QStringLiteral(
                         "Set aside beside it: store.sqlite.bad, store.sqlite.bad.1")),
                     qPrintable(group->where()->text()));
        const QRegularExpression size(QStringLiteral("\\n[0-9.]+ (bytes|kB|MB)$"));
        QVERIFY2(size.match(group->where()->text()).hasMatch(), qPrintable(group->where()->text()));
        const std::int64_t before = ui->appStore->store()->info().sizeBytes;

        for (const bool accept : {false, true}) {
            group->forgetButton()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(group->forgetButton(), Qt::Key_Space);
            QMessageBox* box = group->confirmation();
            QVERIFY(box != nullptr);
            QTRY_VERIFY(box->isVisible());
            QVERIFY2(box->informativeText().contains(
                         QStringLiteral("deleted too: store.sqlite.bad, store.sqlite.bad.1.")),
                     qPrintable(box->informativeText()));
            if (accept) {
                auto* yes = box->findChild<QPushButton*>(QStringLiteral("confirmForget"));
                yes->setFocus(Qt::TabFocusReason);
                QTest::keyClick(yes, Qt::Key_Space);
            } else {
                QTest::keyClick(box, Qt::Key_Escape);
            }
            QTRY_VERIFY(group->confirmation() == nullptr);
            settleStore();
            const bool marked = isRead(ui->wideList, 0);
            QCOMPARE(marked, !accept);
            QCOMPARE(ui->appStore->store()
                         ->latestWire(store::serverKey(server->url()), "global", "en")
                         .has_value(),
                     !accept);
        }
        QTRY_VERIFY(group->where()->text().startsWith(path + QLatin1Char('\n')));
        QVERIFY(size.match(group->where()->text()).hasMatch());
        QVERIFY(ui->appStore->store()->info().sizeBytes < before);
        QTRY_VERIFY(!group->where()->text().contains(QStringLiteral("Set aside")));
        for (const char* copy : {"store.sqlite.bad", "store.sqlite.bad.1"})
            QVERIFY(!std::filesystem::exists(folder / copy));

        ui->tabs->setCurrentIndex(0);
        failFeed();
        load();
        settleStore();
        QTest::qWait(100);
        QVERIFY(offerIn(1)->isHidden());
    }

    // A damaged store file (text where the database should be) is moved aside at start and a
    // new store takes its place; the window works as usual.
    void damagedStoreMovedAside() {
        const auto folder =
            std::filesystem::path(data->path().toStdString()) / "app.vellmore.desktop";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "store.sqlite") << "not a database, just some text\n";
        open();
        QVERIFY(std::filesystem::exists(folder / "store.sqlite.bad"));
        load();
        QCOMPARE(ui->rows.size(), std::size_t(3));
        openRow(ui->wideList, 2);
        restart();
        load();
        QTRY_VERIFY(isRead(ui->wideList, 2));
    }
};

QTEST_MAIN(OfflineTest)
#include "core/wire_state.h"
#include "tst_offline.moc"
#include "wire/feed_load.h"
