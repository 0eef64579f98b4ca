// The watchlist in the window, against the scripted server: watching from the Company tab and
// finding the list again after a restart, refreshing (four quotes at a time at most, a failure
// kept greyed), staleness, the arrows, choosing a row, F5 on the Company tab, and the wire's
// marks on stories that name a watched company.
#include "company/company_tab.h"
#include "company/watchlist.h"
#include "company/watchlist_model.h"
#include "company/watchlist_panel.h"
#include "company/watchlist_view.h"
#include "store/store.h"
#include "theme/theme.h"
#include "ui_fixture.h"
#include "wire/story_model.h"

#include <QAccessible>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <chrono>
#include <map>

using namespace std::chrono_literals;
using namespace vellmore;
using namespace vellmore::app;
using vellmore::app::testing::buttonNamed;

namespace {

const std::string quotesPath = "/api/company/";

struct QuoteFields {
    std::string name, price, change, pct;
};

// The quote of `symbol`, as the scripted server sends it.
std::string quoteJson(const std::string& symbol, const QuoteFields& q) {
    return R"({"symbol":")" + symbol + R"(","name":")" + q.name + R"(","price":")" + q.price +
           R"(","currency":"EUR","change":")" + q.change + R"(","change_pct":")" + q.pct +
           R"(","pe":"14.2","market_cap":"19.1B","revenue":"22.3B"})";
}

} // namespace

class WatchWindowTest : public QObject, protected testing::ServedWindowTest {
    Q_OBJECT

    QTemporaryDir data_;
    std::map<std::string, QuoteFields> quotes_;

    // Scripts the server's quote for `symbol`.
    void quote(const std::string& symbol, QuoteFields fields) {
        quotes_[symbol] = fields;
        server->on("GET", quotesPath + symbol, test::TestServer::json(quoteJson(symbol, fields)));
    }

    // The window as start-up makes it, shown wide, once its store (in the data folder) is open
    // and the list read.
    void open() {
        buildWindow();
        QSignalSpy loaded(ui->watchlist, &Watchlist::loaded);
        QVERIFY(window->showAt(1100, 800));
        QTRY_COMPARE(loaded.size(), 1);
        QCOMPARE(QString::fromStdString(ui->watchlist->store()->info().path.string()),
                 data_.path() + QStringLiteral("/app.vellmore.desktop/store.sqlite"));
    }

    // Closes the window and its store, as quitting does.
    void close() {
        window.reset();
        ui = nullptr;
    }

    CompanyTab* company() { return qobject_cast<CompanyTab*>(ui->tabs->widget(2)); }
    WatchlistModel* model() { return ui->watchlist->model(); }
    WatchlistView* table() { return company()->watchlistPanel()->view(); }
    QLabel* quoteLabel() {
        for (auto* l : company()->findChildren<QLabel*>())
            if (l->text().startsWith(QStringLiteral("Loading…")) ||
                l->text().contains(QStringLiteral("\nPrice ")) ||
                l->text().startsWith(QStringLiteral("Price, change")))
                return l;
        return nullptr;
    }

    // Types a symbol, loads it as the user would, and watches it.
    void loadAndWatch(const QString& symbol) {
        QLineEdit* entry = company()->findChild<QLineEdit*>();
        entry->setText(symbol);
        buttonNamed(company(), QStringLiteral("Load"))->click();
        QPushButton* watch = buttonNamed(company(), QStringLiteral("Watch"));
        QTRY_VERIFY(watch->isEnabled());
        watch->setFocus();
        QTest::keyClick(watch, Qt::Key_Space);
    }

    QString cell(int row, int column) { return model()->index(row, column).data().toString(); }

  private slots:
    void initTestCase() {
        QVERIFY(data_.isValid());
        installTheme(*qApp, inkTheme()); // as the program has it: its fonts and paddings
        qputenv("XDG_DATA_HOME", data_.path().toUtf8());
    }

    void init() {
        serve(QStringLiteral("test.vellmore.watch"));
        server->on("GET", "/api/tv", test::TestServer::json(R"({"now":"Markets live"})"));
        server->on("GET", "/api/home-feed", test::TestServer::json(R"({"items":[]})"));
        quote("NOKIA.HE", {"Nokia Oyj", "3.41", "+0.041", "+1.2%"});
        quote("KNEBV.HE", {"Kone Oyj", "44.10", "-1.2", "-2.6%"});
        quote("LHV1T.TL", {"LHV Group", "3.90", "0", "0.0%"});
        quote("TKM1T.TL", {"Tallinna Kaubamaja", "9.80", "n/a", "n/a"});
    }

    void cleanup() {
        close();
        server.reset();
        QDir(data_.path()).removeRecursively();
    }

    void watchedListSurvivesARestartInOrder() {
        open();
        QTest::keyClick(ui->wideList, Qt::Key_3, Qt::ControlModifier);
        // The server's symbol is watched, not the text typed.
        server->on("GET", quotesPath + "nokia.he",
                   test::TestServer::json(quoteJson("NOKIA.HE", quotes_["NOKIA.HE"])));
        loadAndWatch(QStringLiteral(" nokia.he "));
        QTRY_COMPARE(model()->symbols(), QStringList{QStringLiteral("NOKIA.HE")});
        loadAndWatch(QStringLiteral("KNEBV.HE"));
        loadAndWatch(QStringLiteral("LHV1T.TL"));
        QTRY_COMPARE(model()->rowCount(), 3);
        // Watching again adds nothing.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space); // still on "Watch"
        QCOMPARE(model()->rowCount(), 3);
        // The last one up to the top, the first removed.
        table()->setFocus();
        table()->setCurrentIndex(model()->index(2, 0));
        QTest::keyClick(table(), Qt::Key_Up, Qt::AltModifier);
        QTest::keyClick(table(), Qt::Key_Up, Qt::AltModifier);
        table()->setCurrentIndex(model()->index(1, 0));
        QTest::keyClick(table(), Qt::Key_Delete);
        const QStringList order{QStringLiteral("LHV1T.TL"), QStringLiteral("KNEBV.HE")};
        QCOMPARE(model()->symbols(), order);
        QCOMPARE(cell(0, WatchlistModel::NameColumn), QStringLiteral("LHV Group"));

        close();
        open();
        QTRY_COMPARE(model()->symbols(), order);
        QCOMPARE(cell(1, WatchlistModel::NameColumn), QStringLiteral("Kone Oyj"));
        QCOMPARE(cell(1, WatchlistModel::PriceColumn), QStringLiteral("44.10 EUR"));
        QVERIFY(cell(1, WatchlistModel::TimeColumn).startsWith(QStringLiteral("as of ")));
    }

    // Each server has its own list: saving another server shows that one's (empty), saving the
    // first again brings its list back.
    void eachServerHasItsOwnList() {
        open();
        QTest::keyClick(ui->wideList, Qt::Key_3, Qt::ControlModifier);
        loadAndWatch(QStringLiteral("NOKIA.HE"));
        QTRY_COMPARE(model()->rowCount(), 1);

        test::TestServer other;
        other.on("GET", "/api/home-feed", test::TestServer::json(R"({"items":[]})"));
        QPushButton* save = buttonNamed(ui->tabs->widget(3), QStringLiteral("Save server"));
        ui->base->setText(QString::fromStdString(other.url()));
        save->click();
        QCOMPARE(model()->rowCount(), 0);
        QSignalSpy loaded(ui->watchlist, &Watchlist::loaded);
        ui->base->setText(QString::fromStdString(server->url()));
        save->click();
        QTRY_COMPARE(loaded.size(), 1);
        QCOMPARE(model()->symbols(), QStringList{QStringLiteral("NOKIA.HE")});
    }

    // Opening the tab refreshes: at most four quotes in flight, each answered; one failure keeps
    // its row's last values, greyed, with the error as its tooltip.
    void refreshKeepsFourInFlightAndAFailureGreyed() {
        std::vector<std::string> symbols;
        for (int i = 0; i < 10; ++i) {
            symbols.push_back(QStringLiteral("S%1.HE").arg(i).toStdString());
            quote(symbols.back(),
                  {QStringLiteral("Company %1").arg(i).toStdString(), "10.0", "+0.1", "+1%"});
        }
        open();
        QTest::keyClick(ui->wideList, Qt::Key_3, Qt::ControlModifier);
        for (const auto& s : symbols)
            loadAndWatch(QString::fromStdString(s));
        QTRY_COMPARE(model()->rowCount(), 10);
        QTest::keyClick(ui->wideList->window(), Qt::Key_1, Qt::ControlModifier);

        server->hold(quotesPath);
        server->on("GET", quotesPath + "S3.HE", test::TestServer::status(503));
        const std::size_t before = server->requests().size();
        QTest::keyClick(ui->wideList, Qt::Key_3, Qt::ControlModifier); // opening the tab
        QVERIFY(server->waitForInFlight(quotesPath, 4, 10s));
        QTest::qWait(300);
        QCOMPARE(server->inFlight(quotesPath), 4);
        QCOMPARE(server->requests().size(), before + 4);
        server->release(quotesPath);
        QTRY_VERIFY(!ui->watchlist->refresher()->busy());
        QCOMPARE(server->requests().size(), before + 10);
        QVERIFY(server->maxInFlight(quotesPath) <= 4);

        const int failed = model()->rowOf(QStringLiteral("S3.HE"));
        const QModelIndex name = model()->index(failed, WatchlistModel::NameColumn);
        QCOMPARE(name.data().toString(), QStringLiteral("Company 3"));
        QVERIFY(name.data(WatchlistModel::FailedRole).toBool());
        QCOMPARE(name.data(WatchlistModel::ToolTipTextRole).toString(),
                 QStringLiteral("/api/company/S3.HE 503 Service Unavailable"));
        QVERIFY(name.data(Qt::ForegroundRole).isValid());
        QVERIFY(!model()->index(0, 0).data(WatchlistModel::FailedRole).toBool());
    }

    void keysRefreshOnTheCompanyTabAndReloadElsewhere() {
        open();
        QTest::keyClick(ui->wideList, Qt::Key_3, Qt::ControlModifier);
        loadAndWatch(QStringLiteral("NOKIA.HE"));
        QTRY_COMPARE(model()->rowCount(), 1);
        auto count = [&](const std::string& target) {
            std::size_t n = 0;
            for (const auto& r : server->requests())
                if (r.target.rfind(target, 0) == 0) ++n;
            return n;
        };
        const std::size_t feeds = count("/api/home-feed"), quotes = count(quotesPath);
        QTest::keyClick(table(), Qt::Key_F5);
        QTRY_COMPARE(count(quotesPath), quotes + 1);
        QTRY_VERIFY(!ui->watchlist->refresher()->busy());
        QTest::keyClick(table(), Qt::Key_R, Qt::ControlModifier);
        QTRY_COMPARE(count(quotesPath), quotes + 2);
        QTRY_VERIFY(!ui->watchlist->refresher()->busy());
        QCOMPARE(count("/api/home-feed"), feeds);
        QTest::keyClick(table(), Qt::Key_1, Qt::ControlModifier);
        QTest::keyClick(ui->wideList, Qt::Key_F5);
        QTRY_COMPARE(count("/api/home-feed"), feeds + 1);
        QCOMPARE(count(quotesPath), quotes + 2);
    }

    void staleAfterFifteenMinutes() {
        open();
        auto now = std::chrono::system_clock::now();
        ui->watchlist->setClock([&] { return now; });
        QTest::keyClick(ui->wideList, Qt::Key_3, Qt::ControlModifier);
        loadAndWatch(QStringLiteral("NOKIA.HE"));
        QTRY_COMPARE(model()->rowCount(), 1);
        const QString fresh = cell(0, WatchlistModel::TimeColumn);
        QVERIFY(fresh.startsWith(QStringLiteral("as of ")));
        QVERIFY(!fresh.contains(QStringLiteral("stale")));
        now += 15min;
        model()->tick();
        QCOMPARE(cell(0, WatchlistModel::TimeColumn), fresh);
        now += 1s;
        model()->tick();
        QCOMPARE(cell(0, WatchlistModel::TimeColumn), fresh + QStringLiteral(" · stale"));
        // A refresh makes it fresh again.
        buttonNamed(company(), QStringLiteral("Refresh"))->click();
        QTRY_VERIFY(!cell(0, WatchlistModel::TimeColumn).contains(QStringLiteral("stale")));
    }

    void arrowsFollowTheSignOfTheChange() {
        open();
        QTest::keyClick(ui->wideList, Qt::Key_3, Qt::ControlModifier);
        for (const char* s : {"NOKIA.HE", "KNEBV.HE", "LHV1T.TL", "TKM1T.TL"})
            loadAndWatch(QString::fromLatin1(s));
        QTRY_COMPARE(model()->rowCount(), 4);
        const QStringList shown = {QStringLiteral("▲ +0.041 (+1.2%)"),
                                   QStringLiteral("▼ -1.2 (-2.6%)"), QStringLiteral("= 0 (0.0%)"),
                                   QStringLiteral("n/a (n/a)")};
        for (int r = 0; r < 4; ++r)
            QCOMPARE(cell(r, WatchlistModel::ChangeColumn), shown[r]);
    }

    // The watchlist's table is made when the tab first opens, and the keyboard reaches it in the
    // order the tab shows it: the entry, "Load", "Refresh", "Price alert…", the table, and back
    // ("Watching" is disabled, the symbol on show being watched).
    void watchlistIsMadeWhenTheTabOpensAndTabReachesItInOrder() {
        open();
        QCOMPARE(company()->findChild<WatchlistPanel*>(), nullptr);
        QTest::keyClick(ui->wideList, Qt::Key_3, Qt::ControlModifier);
        auto* panel = company()->findChild<WatchlistPanel*>();
        QVERIFY(panel != nullptr);
        QVERIFY(panel->isVisible());
        loadAndWatch(QStringLiteral("NOKIA.HE"));
        QTRY_COMPARE(model()->rowCount(), 1);

        QLineEdit* entry = company()->findChild<QLineEdit*>();
        entry->setFocus();
        QVERIFY(!buttonNamed(company(), QStringLiteral("Watching"))->isEnabled());
        const QList<QWidget*> order = {buttonNamed(company(), QStringLiteral("Load")),
                                       buttonNamed(panel, QStringLiteral("Refresh")),
                                       buttonNamed(panel, QStringLiteral("Price alert…")), table()};
        for (QWidget* next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        for (qsizetype i = order.size() - 2; i >= 0; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget(), order[i]);
        }
    }

    // A watched symbol has one quote: loaded again, its row shows the new price; refreshed,
    // the quote on show does too. "Watch" reads "Watching" (disabled) while the symbol on show
    // is watched, and comes back when its row is removed.
    void oneQuoteForAWatchedSymbol() {
        open();
        QTest::keyClick(ui->wideList, Qt::Key_3, Qt::ControlModifier);
        loadAndWatch(QStringLiteral("NOKIA.HE"));
        QTRY_COMPARE(model()->rowCount(), 1);
        const auto price = [this] { return cell(0, WatchlistModel::PriceColumn); };
        QVERIFY(price().startsWith(QStringLiteral("3.41")));

        quote("NOKIA.HE", {"Nokia Oyj", "3.498", "+0.129", "+3.8%"});
        QTest::mouseClick(buttonNamed(company(), QStringLiteral("Load")), Qt::LeftButton);
        QTRY_VERIFY(quoteLabel()->text().contains(QStringLiteral("Price 3.498 EUR")));
        QVERIFY2(price().startsWith(QStringLiteral("3.498")), qPrintable(price()));

        quote("NOKIA.HE", {"Nokia Oyj", "3.52", "+0.15", "+4.5%"});
        QPushButton* refresh = company()->watchlistPanel()->refreshButton();
        refresh->setFocus();
        QTest::keyClick(refresh, Qt::Key_Space);
        QTRY_VERIFY(price().startsWith(QStringLiteral("3.52")));
        QTRY_VERIFY2(quoteLabel()->text().contains(QStringLiteral("Price 3.52 EUR")),
                     qPrintable(quoteLabel()->text()));
        QVERIFY(quoteLabel()->text().contains(QStringLiteral("Change +0.15 (+4.5%)")));

        QPushButton* watch = buttonNamed(company(), QStringLiteral("Watching"));
        QVERIFY(watch != nullptr);
        QVERIFY(!watch->isEnabled());
        QCOMPARE(QAccessible::queryAccessibleInterface(watch)->text(QAccessible::Name),
                 QStringLiteral("Watching"));
        table()->setFocus();
        table()->setCurrentIndex(model()->index(0, 0));
        QTest::keyClick(table(), Qt::Key_Delete);
        QCOMPARE(model()->rowCount(), 0);
        QCOMPARE(watch->text(), QStringLiteral("Watch"));
        QVERIFY(watch->isEnabled());
    }

    // At 390 units the table fits the window without scrolling sideways: symbol, price and
    // change always show whole, the columns it has no room for go; widened, all come back.
    void narrowTableFitsTheWindow() {
        quote("KNEBV.HE",
              {"Kone Oyj Elevators and Escalators International", "44.10", "-1.2", "-2.6%"});
        open();
        QTest::keyClick(ui->wideList, Qt::Key_3, Qt::ControlModifier);
        loadAndWatch(QStringLiteral("NOKIA.HE"));
        loadAndWatch(QStringLiteral("KNEBV.HE"));
        QTRY_COMPARE(model()->rowCount(), 2);
        // Every column in view, side by side, within the viewport.
        const auto columnsShown = [this] {
            QList<int> shown;
            for (int c = 0; c < WatchlistModel::ColumnCount; ++c)
                if (!table()->isColumnHidden(c)) shown << c;
            return shown;
        };
        const auto overflow = [this]() -> QString {
            int right = 0;
            for (int c = 0; c < WatchlistModel::ColumnCount; ++c)
                if (!table()->isColumnHidden(c))
                    right = std::max(right,
                                     table()->columnViewportPosition(c) + table()->columnWidth(c));
            const int room = table()->viewport()->width();
            if (right > room) return QStringLiteral("columns end at %1 of %2").arg(right).arg(room);
            if (table()->horizontalScrollBar()->isVisible()) return QStringLiteral("scroll bar");
            return QString();
        };
        QTRY_COMPARE(columnsShown().size(), int(WatchlistModel::ColumnCount));

        window->widget.resize(390, 800);
        QTRY_COMPARE(window->widget.width(), 390);
        QTRY_VERIFY2(overflow().isEmpty(), qPrintable(overflow()));
        for (int c : {int(WatchlistModel::SymbolColumn), int(WatchlistModel::PriceColumn),
                      int(WatchlistModel::ChangeColumn)}) {
            QVERIFY(columnsShown().contains(c));
            QVERIFY(table()->columnWidth(c) >=
                    static_cast<QAbstractItemView*>(table())->sizeHintForColumn(c));
        }
        window->widget.resize(1100, 800);
        QTRY_COMPARE(columnsShown().size(), int(WatchlistModel::ColumnCount));
        QVERIFY2(overflow().isEmpty(), qPrintable(overflow()));

        // The next start at 390, the tab opened with the list read back from the store.
        close();
        buildWindow();
        QSignalSpy loaded(ui->watchlist, &Watchlist::loaded);
        QVERIFY(window->showAt(390, 800));
        QTRY_COMPARE(loaded.size(), 1);
        QTest::keyClick(ui->narrowList, Qt::Key_3, Qt::ControlModifier);
        QTRY_COMPARE(model()->rowCount(), 2);
        QTRY_VERIFY2(overflow().isEmpty(), qPrintable(overflow()));
        QTest::qWait(200);
        QVERIFY2(overflow().isEmpty(), qPrintable(overflow()));
    }

    // Choosing a row loads it as "Load" does: the label shows the quote exactly as the tab
    // always has.
    void choosingARowLoadsIt() {
        open();
        QTest::keyClick(ui->wideList, Qt::Key_3, Qt::ControlModifier);
        loadAndWatch(QStringLiteral("NOKIA.HE"));
        loadAndWatch(QStringLiteral("KNEBV.HE"));
        QTRY_COMPARE(model()->rowCount(), 2);
        QTRY_VERIFY(quoteLabel()->text().startsWith(QStringLiteral("Kone Oyj\n")));
        const std::size_t before = server->requests().size();
        QWidget* viewport = table()->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {},
                          table()->visualRect(model()->index(0, 1)).center());
        QCOMPARE(company()->findChild<QLineEdit*>()->text(), QStringLiteral("NOKIA.HE"));
        QCOMPARE(quoteLabel()->text(), QStringLiteral("Loading…"));
        QTRY_COMPARE(quoteLabel()->text(),
                     QStringLiteral("Nokia Oyj\nPrice 3.41 EUR\nChange +0.041 (+1.2%)\nP/E 14.2\n"
                                    "Market cap 19.1B\nRevenue 22.3B TTM"));
        QCOMPARE(server->requests().size(), before + 1);
        QCOMPARE(server->requests().back().target, std::string("/api/company/NOKIA.HE"));
        // Enter on a row does the same.
        table()->setFocus();
        table()->setCurrentIndex(model()->index(1, 0));
        QTest::keyClick(table(), Qt::Key_Return);
        QCOMPARE(company()->findChild<QLineEdit*>()->text(), QStringLiteral("KNEBV.HE"));
        QTRY_VERIFY(quoteLabel()->text().startsWith(QStringLiteral("Kone Oyj\n")));
    }

    // A story that names a watched company is marked, one about Nokiantie is not, and rows keep
    // their height.
    void storiesNamingAWatchedCompanyAreMarked() {
        server->on("GET", "/api/home-feed", test::TestServer::json(R"({"items":[
          {"id":1,"Label":"Markets","Title":"Nokia raises its outlook","Summary":"Networks."},
          {"id":2,"Label":"Traffic","Title":"Roadworks close Nokiantie","Summary":"Detours."},
          {"id":3,"Label":"Markets","Title":"Elevators","Summary":"KONE OYJ wins an order."}]})"));
        open();
        reload(*ui);
        QTRY_COMPARE(ui->rows.size(), std::size_t(3));
        QListView* list = ui->wideList;
        QTRY_VERIFY(list->visualRect(list->model()->index(2, 0)).height() > 0);
        QList<int> heights;
        for (int r = 0; r < 3; ++r)
            heights << list->visualRect(list->model()->index(r, 0)).height();

        QTest::keyClick(ui->wideList, Qt::Key_3, Qt::ControlModifier);
        loadAndWatch(QStringLiteral("NOKIA.HE"));
        loadAndWatch(QStringLiteral("KNEBV.HE"));
        QTRY_COMPARE(model()->rowCount(), 2);
        QTest::keyClick(table(), Qt::Key_1, Qt::ControlModifier);

        auto marks = [&](int r) {
            return list->model()->index(r, 0).data(StoryListModel::WatchMarkRole).toStringList();
        };
        QTRY_COMPARE(marks(0), QStringList{QStringLiteral("NOKIA.HE")});
        QCOMPARE(marks(1), QStringList());
        QCOMPARE(marks(2), QStringList{QStringLiteral("KNEBV.HE")});
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
        QCOMPARE(face->child(0)->text(QAccessible::Description),
                 QStringLiteral("Mentions NOKIA.HE"));
        QCOMPARE(face->child(1)->text(QAccessible::Description), QString());
        QTest::qWait(100);
        for (int r = 0; r < 3; ++r)
            QCOMPARE(list->visualRect(list->model()->index(r, 0)).height(), heights[r]);

        // Unwatched: the mark goes.
        QTest::keyClick(ui->wideList, Qt::Key_3, Qt::ControlModifier);
        table()->setFocus();
        table()->setCurrentIndex(model()->index(0, 0));
        QTest::keyClick(table(), Qt::Key_Delete);
        QTRY_COMPARE(marks(0), QStringList());
        QCOMPARE(marks(2), QStringList{QStringLiteral("KNEBV.HE")});
    }
};

QTEST_MAIN(WatchWindowTest)
#include "tst_watch_window.moc"
