// The watchlist's pieces on their own: the table model (times, staleness, failures, arrows and
// inks), the view's keys and drags, the trend line, the quote refresher against the scripted
// server, the wire's story marks and the marker painted in a story row.
#include "base/tasks.h"
#include "company/quote_change.h"
#include "company/quote_refresher.h"
#include "company/story_marker.h"
#include "company/watch_marks.h"
#include "company/watchlist_model.h"
#include "company/watchlist_panel.h"
#include "company/watchlist_view.h"
#include "support/test_server.h"
#include "theme/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

using namespace std::chrono_literals;
using namespace vellmore;
using namespace vellmore::app;

namespace {

// Builds a moment in December 2026 from local time, not UTC, so an expected text such as "as of
// 09:12" holds in whatever time zone the tests run.
WallTime at(int day, int h, int m, int s = 0) {
    const QDateTime local(QDate(2026, 12, day), QTime(h, m, s));
    return WallTime(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
}

// All fields but the currency are passed on as the text given, so a test can send "n/a" or an
// empty string just as a server might. Null pointers are not allowed, since each one is assigned
// to a string.
Company quote(const char* symbol, const char* name, const char* price, const char* change,
              const char* pct) {
    Company c;
    c.Symbol = symbol;
    c.Name = name;
    c.Price = price;
    c.Currency = "EUR";
    c.Change = change;
    c.ChangePct = pct;
    return c;
}

// What a screen reader reads for a cell of the view.
QString cellText(QAbstractItemView* view, int row, int column, QAccessible::Text t) {
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view);
    if (table == nullptr || table->tableInterface() == nullptr) return QStringLiteral("<none>");
    QAccessibleInterface* cell = table->tableInterface()->cellAt(row, column);
    return cell ? cell->text(t) : QStringLiteral("<none>");
}

// The tooltip the view shows over a cell, as the reader sees it (rich text rendered).
QString toolTipShown(QAbstractItemView* view, const QModelIndex& index) {
    // The tooltip is shared by the whole application, so the one from an earlier cell must be gone
    // before the next is asked for, or its text would be read as this cell's.
    QToolTip::hideText(); // hides after a moment
    // The "?" returned on a timeout differs from the empty string that means no tooltip, so a tip
    // that never hides fails the comparison.
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000)) return QStringLiteral("?");
    const QPoint pos = view->visualRect(index).center();
    // An item view handles help events through its viewport, so the event goes there, with the
    // position in viewport coordinates and again in screen coordinates.
    QHelpEvent help(QEvent::ToolTip, pos, view->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(view->viewport(), &help);
    if (!QToolTip::isVisible()) return {};
    // Renders the text the way the tooltip does: if "<b>" reached it as markup the tags would
    // vanish here, and a comparison with the raw error would fail.
    QTextDocument shown;
    if (Qt::mightBeRichText(QToolTip::text()))
        shown.setHtml(QToolTip::text());
    else
        shown.setPlainText(QToolTip::text());
    return shown.toPlainText();
}

// Pixels of `image` inside `rect` that differ clearly from `background`.
int inkPixels(const QImage& image, const QRect& rect, const QColor& background) {
    // The bounds of a QRect are inclusive, hence the "<=" in both loops. The 1.5 threshold leaves
    // out faint differences, such as the palest edge pixels of smoothed text. The rectangle has to
    // lie inside the image.
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (contrastRatio(image.pixelColor(x, y), background) > 1.5) ++n;
    return n;
}

// The quote endpoint: a quote named after the symbol asked for, or 404 for "BAD".
void answerQuotes(const httplib::Request& req, httplib::Response& res) {
    // Cuts the symbol off the end of the path, so "/api/company/S3" gives "S3". The handler must
    // only be registered under that prefix, as substr throws on a path shorter than it.
    const std::string symbol = req.path.substr(std::string("/api/company/").size());
    if (symbol == "BAD") {
        res.status = 404;
        return;
    }
    // The symbol goes into the JSON unescaped, so test symbols must hold no quotes or backslashes.
    // The name made from it lets a test check that each outcome carries the answer to its own
    // request.
    res.set_content(R"({"symbol":")" + symbol + R"(","name":"Name of )" + symbol +
                        R"(","price":"10.5","currency":"EUR","change":"+0.1"})",
                    "application/json");
}

// A model of rows A, B, C with quotes, shown in a panel.
struct ShownList {
    // The model takes its time from the member now through this lambda, so the struct has to stay
    // at one address for as long as the model lives.
    ShownList() : model([this] { return now; }), panel(&model) {
        now = at(16, 9, 12);
        // Rows are added in the order A, B, C, so they start as rows 0, 1 and 2, each with one
        // rising quote fetched at 09:12.
        for (const char* s : {"A.HE", "B.HE", "C.HE"}) {
            model.add(QString::fromLatin1(s));
            model.applyQuote(QString::fromLatin1(s), quote(s, s, "1.00", "+0.1", "+1%"), now);
        }
        panel.resize(700, 300);
        panel.show();
    }
    WatchlistView* view() { return panel.view(); }
    // The point is in viewport coordinates, so mouse events that use it must be sent to the
    // viewport and not to the view itself.
    QPoint cellCentre(int row) {
        return view()->visualRect(model.index(row, WatchlistModel::NameColumn)).center();
    }

    // The order of these members matters: the panel is built on a pointer to the model and is
    // destroyed before it, and the clock value outlives both.
    WallTime now;
    WatchlistModel model;
    WatchlistPanel panel;
};

// Makes an expected list whose order counts, so comparing it with the model's symbols checks the
// row order as well as the content.
QStringList syms(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* s : list)
        out << QString::fromLatin1(s);
    return out;
}

} // namespace

// Qt Test runs each private slot as a test, apart from the set-up and clean-up slots and those
// ending in _data, which supply the rows for the slot of the same name. The class has no fields,
// so tests share only application-wide state such as the theme and the tooltip.
class WatchlistTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs before the _data slots as well, so the inks they ask for are taken with the theme
    // already installed.
    void initTestCase() { installTheme(*qApp, inkTheme()); }
    // Runs once after the last test, while the application object still exists.
    void cleanupTestCase() { stopAllTasks(); }

    void timeShowsAgeAndStaleness_data() {
        QTest::addColumn<WallTime>("now");
        QTest::addColumn<QString>("text");
        QTest::newRow("just fetched") << at(16, 9, 12) << QStringLiteral("as of 09:12");
        // The limit is inclusive: a quote exactly 15 minutes old still counts as fresh, and the
        // next row, one second older, is the first to be stale.
        QTest::newRow("15 minutes") << at(16, 9, 27) << QStringLiteral("as of 09:12");
        QTest::newRow("older") << at(16, 9, 27, 1) << QStringLiteral("as of 09:12 · stale");
        // Once the day has changed the time alone would mislead, so the date is put before it.
        QTest::newRow("next day") << at(17, 8, 0) << QStringLiteral("as of 16 Dec 09:12 · stale");
    }
    void timeShowsAgeAndStaleness() {
        QFETCH(WallTime, now);
        QFETCH(QString, text);
        WallTime clock = at(16, 9, 12);
        // The lambda holds a reference to clock, which is therefore declared before the model.
        // Assigning to clock is all it takes to move the model's time.
        WatchlistModel model([&] { return clock; });
        model.add(QStringLiteral("NOKIA.HE"));
        const QModelIndex time = model.index(0, WatchlistModel::TimeColumn);
        QCOMPARE(time.data().toString(), QString()); // nothing fetched yet
        model.applyQuote(QStringLiteral("NOKIA.HE"), quote("NOKIA.HE", "Nokia Oyj", "3.9", "0", ""),
                         clock);
        QCOMPARE(time.data().toString(), QStringLiteral("as of 09:12"));

        // Created after the quote was applied, so it counts only what tick() sends. The age
        // depends on the clock and no model data changes, so without that signal a view would go
        // on showing the old text. The "just fetched" row shows that tick() signals even when the
        // text stays the same.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        clock = now;
        model.tick();
        QVERIFY(!changed.isEmpty());
        QCOMPARE(time.data().toString(), text);
    }

    void changeShowsArrowAndInk_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<QColor>("ink");
        // The percentage is "+1.2%" in every row, even the falling one, which shows that the
        // arrow, the word and the ink follow the change and not the percentage.
        QTest::newRow("up") << QStringLiteral("+0.041") << QStringLiteral("▲ +0.041 (+1.2%)")
                            << QStringLiteral("up, +0.041 (+1.2%)") << changeInk(Direction::Up);
        QTest::newRow("down") << QStringLiteral("-1.2") << QStringLiteral("▼ -1.2 (+1.2%)")
                              << QStringLiteral("down, -1.2 (+1.2%)") << changeInk(Direction::Down);
        // An invalid colour stands for "no ink of its own": the cell must then return no
        // foreground at all.
        QTest::newRow("flat") << QStringLiteral("0") << QStringLiteral("= 0 (+1.2%)")
                              << QStringLiteral("unchanged, 0 (+1.2%)") << QColor();
        // Text that is not a number is shown as it came, with no arrow, and is read out without a
        // direction word.
        QTest::newRow("no number") << QStringLiteral("n/a") << QStringLiteral("n/a (+1.2%)")
                                   << QStringLiteral("n/a (+1.2%)") << QColor();
    }
    void changeShowsArrowAndInk() {
        QFETCH(QString, change);
        QFETCH(QString, shown);
        QFETCH(QString, spoken);
        QFETCH(QColor, ink);
        ShownList list;
        Company c = quote("A.HE", "Alpha", "12.40", "", "+1.2%");
        c.Change = change.toStdString();
        list.model.applyQuote(QStringLiteral("A.HE"), c, list.now);
        const QModelIndex cell = list.model.index(0, WatchlistModel::ChangeColumn);
        QCOMPARE(cell.data().toString(), shown);
        // The accessible name replaces the arrow with a word, so the direction does not depend on
        // how a screen reader treats the glyph.
        QCOMPARE(cellText(list.view(), 0, WatchlistModel::ChangeColumn, QAccessible::Name), spoken);
        const QVariant foreground = cell.data(Qt::ForegroundRole);
        // The flat and "no number" rows end here; the contrast and price checks below run only for
        // up and down.
        if (!ink.isValid()) {
            QVERIFY(!foreground.isValid());
            return;
        }
        const QColor drawn = foreground.value<QBrush>().color();
        QCOMPARE(drawn, ink);
        // The ink has to be readable on both backgrounds, so each one is held to the 4.5:1 ratio
        // separately.
        const QColor base = list.view()->palette().color(QPalette::Base);
        const QColor window = list.view()->palette().color(QPalette::Window);
        QVERIFY2(contrastRatio(drawn, base) >= 4.5 && contrastRatio(drawn, window) >= 4.5,
                 qPrintable(QStringLiteral("%1 on %2: %3:1")
                                .arg(drawn.name(), base.name())
                                .arg(contrastRatio(drawn, base), 0, 'f', 2)));
        // The price keeps the server's text; only the change cell is coloured.
        QCOMPARE(list.model.index(0, WatchlistModel::PriceColumn).data().toString(),
                 QStringLiteral("12.40 EUR"));
        QVERIFY(
            !list.model.index(0, WatchlistModel::PriceColumn).data(Qt::ForegroundRole).isValid());
    }

    void failedQuoteKeepsItsValuesGreyed() {
        ShownList list;
        list.model.applyQuote(QStringLiteral("B.HE"), quote("B.HE", "Beta", "7.25", "-0.5", "-2%"),
                              list.now);
        // The tags are there on purpose: if the error were handled as rich text anywhere on its
        // way to the tooltip, they would be lost and the comparison below would fail.
        const QString error = QStringLiteral("/api/company/B.HE 503 <b>Service</b> Unavailable");
        // The failure comes a minute after the good quote, yet the time column must still say
        // 09:12, the time of the values that are shown.
        list.model.applyError(QStringLiteral("B.HE"), error, list.now + 1min);

        QCOMPARE(list.model.index(1, WatchlistModel::NameColumn).data().toString(),
                 QStringLiteral("Beta"));
        QCOMPARE(list.model.index(1, WatchlistModel::PriceColumn).data().toString(),
                 QStringLiteral("7.25 EUR"));
        QCOMPARE(list.model.index(1, WatchlistModel::ChangeColumn).data().toString(),
                 QStringLiteral("▼ -0.5 (-2%)"));
        // Not by the grey alone: the time says so.
        QCOMPARE(list.model.index(1, WatchlistModel::TimeColumn).data().toString(),
                 QStringLiteral("as of 09:12 · failed"));
        // Every column is checked, because the whole row turns grey and explains itself, whichever
        // cell the reader points at.
        for (int column = 0; column < WatchlistModel::ColumnCount; ++column) {
            const QModelIndex cell = list.model.index(1, column);
            QVERIFY(cell.data(WatchlistModel::FailedRole).toBool());
            const QColor grey = cell.data(Qt::ForegroundRole).value<QBrush>().color();
            QVERIFY(grey.isValid());
            // The grey must differ from normal text to be noticed, and still reach 4.5:1 on the
            // background to be read.
            QVERIFY(grey != list.view()->palette().color(QPalette::Text));
            QVERIFY(contrastRatio(grey, list.view()->palette().color(QPalette::Base)) >= 4.5);
            QCOMPARE(toolTipShown(list.view(), cell), error);
            // No role hands the text on escaped or as markup.
            QVERIFY(!cell.data(Qt::ToolTipRole).isValid());
            // The raw error has a role of its own. Text under the standard tooltip role would go
            // to Qt's tooltip, which guesses whether a string is markup.
            QCOMPARE(cell.data(WatchlistModel::ToolTipTextRole).toString(), error);
            QVERIFY(cellText(list.view(), 1, column, QAccessible::Description).contains(error));
        }
        // The rows around it are untouched.
        QCOMPARE(toolTipShown(list.view(), list.model.index(0, 0)), QString());

        // The next good quote clears the failure.
        list.model.applyQuote(QStringLiteral("B.HE"), quote("B.HE", "Beta", "7.30", "+0.05", ""),
                              list.now + 2min);
        // A good quote has to clear all the traces of the failure: the role, the tooltip and the
        // accessible description.
        QVERIFY(!list.model.index(1, 0).data(WatchlistModel::FailedRole).toBool());
        QCOMPARE(toolTipShown(list.view(), list.model.index(1, 0)), QString());
        QCOMPARE(cellText(list.view(), 1, 0, QAccessible::Description), QString());
    }

    void keysMoveRemoveAndChoose() {
        ShownList list;
        QSignalSpy order(&list.model, &WatchlistModel::orderChanged);
        QSignalSpy removed(&list.model, &WatchlistModel::removed);
        QSignalSpy chosen(&list.panel, &WatchlistPanel::chosen);
        WatchlistView* view = list.view();
        view->setFocus();
        // The keys act on the current row, so the test starts from A.HE in row 0 and follows it
        // through the moves.
        view->setCurrentIndex(list.model.index(0, 0));

        QTest::keyClick(view, Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(list.model.symbols(), syms({"B.HE", "A.HE", "C.HE"}));
        QTest::keyClick(view, Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(list.model.symbols(), syms({"B.HE", "C.HE", "A.HE"}));
        QTest::keyClick(view, Qt::Key_Down, Qt::AltModifier); // already last
        QCOMPARE(list.model.symbols(), syms({"B.HE", "C.HE", "A.HE"}));
        QTest::keyClick(view, Qt::Key_Up, Qt::AltModifier);
        QCOMPARE(list.model.symbols(), syms({"B.HE", "A.HE", "C.HE"}));
        // Four presses but three signals: the one on the last row changed nothing and so must not
        // report a new order.
        QCOMPARE(order.size(), 3);
        // The signal carries the complete new order, not just the row that moved.
        QCOMPARE(order.last().at(0).toStringList(), syms({"B.HE", "A.HE", "C.HE"}));
        QCOMPARE(view->currentIndex().row(), 1); // the keyboard stays on the moved row

        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.last().at(0).toString(), QStringLiteral("A.HE"));

        // The current row is still row 1, so A.HE is the one removed, and the signal names it by
        // symbol.
        QTest::keyClick(view, Qt::Key_Delete);
        QCOMPARE(list.model.symbols(), syms({"B.HE", "C.HE"}));
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.last().at(0).toString(), QStringLiteral("A.HE"));

        // Plain arrows only move the keyboard; nothing is loaded.
        QTest::keyClick(view, Qt::Key_Up);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(list.model.symbols(), syms({"B.HE", "C.HE"}));
    }

    void dragMovesAClickChooses() {
        ShownList list;
        // The rows need their final places on screen before their centres are used as mouse
        // positions.
        QVERIFY(QTest::qWaitForWindowExposed(&list.panel));
        QSignalSpy order(&list.model, &WatchlistModel::orderChanged);
        QSignalSpy chosen(&list.panel, &WatchlistPanel::chosen);
        QWidget* viewport = list.view()->viewport();

        QTest::mousePress(viewport, Qt::LeftButton, {}, list.cellCentre(0));
        // The drag passes over the middle row on its way. Together with the single orderChanged
        // below, this shows that the order is reported once per drag and not for each row crossed.
        QTest::mouseMove(viewport, list.cellCentre(1));
        QTest::mouseMove(viewport, list.cellCentre(2));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, list.cellCentre(2));
        QCOMPARE(list.model.symbols(), syms({"B.HE", "C.HE", "A.HE"}));
        QCOMPARE(order.size(), 1);
        QCOMPARE(chosen.size(), 0); // a drag chooses nothing

        // A.HE is now in row 2 and is dragged back to row 0, this time in one jump, which restores
        // the order that the click below relies on.
        QTest::mousePress(viewport, Qt::LeftButton, {}, list.cellCentre(2));
        QTest::mouseMove(viewport, list.cellCentre(0));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, list.cellCentre(0));
        QCOMPARE(list.model.symbols(), syms({"A.HE", "B.HE", "C.HE"}));

        // A press and release with no movement between them is a choice and leaves the order
        // alone.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, list.cellCentre(1));
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.last().at(0).toString(), QStringLiteral("B.HE"));
        QCOMPARE(list.model.symbols(), syms({"A.HE", "B.HE", "C.HE"}));
    }

    void trendNeedsTwoPricesAndDescribesThem() {
        WallTime clock = at(16, 9, 0);
        WatchlistModel model([&] { return clock; });
        WatchlistPanel panel(&model);
        panel.resize(700, 200);
        panel.show();
        model.add(QStringLiteral("NOKIA.HE"));
        const QModelIndex trend = model.index(0, WatchlistModel::TrendColumn);
        // Grabs the viewport afresh on each call and counts the ink in the trend cell, leaving out
        // two pixels on each side so that anything drawn on the cell's edge is not taken for a
        // line.
        auto drawn = [&] {
            const QImage image = panel.view()->viewport()->grab().toImage();
            QRect cell = panel.view()->visualRect(trend);
            return inkPixels(image, cell.adjusted(2, 2, -2, -2),
                             panel.view()->palette().color(QPalette::Base));
        };
        QCOMPARE(drawn(), 0);

        model.applyQuote(QStringLiteral("NOKIA.HE"), quote("NOKIA.HE", "Nokia", "12.40", "0", ""),
                         clock);
        // The row now has text in other cells, but the trend cell must stay blank, and its
        // description empty, until there is a second price.
        QCOMPARE(drawn(), 0); // one price is no line
        QCOMPARE(cellText(panel.view(), 0, WatchlistModel::TrendColumn, QAccessible::Description),
                 QString());

        clock = at(16, 9, 15);
        model.applyQuote(QStringLiteral("NOKIA.HE"), quote("NOKIA.HE", "Nokia", "n/a", "0", ""),
                         clock); // not a number
        clock = at(16, 9, 30);
        model.applyQuote(QStringLiteral("NOKIA.HE"),
                         quote("NOKIA.HE", "Nokia", "12.55", "+0.15", ""), clock);
        // Three quotes give two points, because "n/a" at 09:15 cannot be plotted and is left out.
        QCOMPARE(trend.data(WatchlistModel::PricesRole).value<QPolygonF>().size(), 2);
        QVERIFY(drawn() > 10);
        // The description takes the first and last plotted prices in the server's own text, so
        // "12.40" keeps its final zero, and 09:15 is not mentioned.
        QCOMPARE(cellText(panel.view(), 0, WatchlistModel::TrendColumn, QAccessible::Description),
                 QStringLiteral("From 12.40 at 09:00 to 12.55 at 09:30"));
    }

    void pricesAreCapped() {
        WatchlistModel model;
        model.add(QStringLiteral("X"));
        // Applies 20 quotes more than the limit, priced 0, 1, 2 and so on and one second apart.
        // Prices 0 to 19 must be dropped, which leaves "20" at the front.
        for (int i = 0; i < int(watchedPricePoints) + 20; ++i)
            model.applyQuote(QStringLiteral("X"),
                             quote("X", "", QByteArray::number(i).constData(), "", ""),
                             WallTime(std::chrono::seconds(i)));
        const auto& prices = model.rows().front().prices;
        QCOMPARE(prices.size(), watchedPricePoints);
        QCOMPARE(prices.front().price, QStringLiteral("20")); // the oldest went first
    }

    // At most four quotes in flight, none fetched on the UI thread, every outcome delivered,
    // the failure as the client's error text.
    void refresherKeepsFourInFlight() {
        test::TestServer server;
        const std::string quotes = "/api/company/";
        QStringList symbols;
        // S0 to S8 and BAD make ten symbols, which is where the counts of 4 in flight, 6 queued
        // and 10 outcomes come from.
        for (int i = 0; i < 9; ++i)
            symbols << QStringLiteral("S%1").arg(i);
        symbols << QStringLiteral("BAD");
        for (const QString& s : symbols)
            server.on("GET", quotes + s.toStdString(), answerQuotes);
        // Must come before refresh(): held calls stay in flight, so the counts below can be read
        // without racing the answers.
        server.hold(quotes);

        QuoteRefresher refresher;
        std::vector<QuoteOutcome> outcomes;
        connect(&refresher, &QuoteRefresher::quoteDone, this,
                [&](const QuoteOutcome& o) { outcomes.push_back(o); });
        QSignalSpy idle(&refresher, &QuoteRefresher::idle);
        const auto client = NewClient(server.url());
        refresher.refresh(client, symbols);
        // The calls wait at the server while this thread goes on.
        QVERIFY(server.waitForInFlight(quotes, 4, 5s));
        QCOMPARE(refresher.inFlight(), 4);
        QCOMPARE(refresher.queued(), 6);
        // All ten symbols are already in flight or queued, so asking again must add nothing. The
        // total of ten requests checked at the end confirms it.
        refresher.refresh(client, symbols); // nothing is asked twice
        QCOMPARE(refresher.queued(), 6);
        // Gives a fifth call time to reach the server, if one were going to be sent.
        QTest::qWait(200);
        QCOMPARE(server.inFlight(quotes), 4);

        server.release(quotes);
        // Waits with the event loop running, which the outcomes need in order to arrive.
        QTRY_COMPARE_WITH_TIMEOUT(outcomes.size(), std::size_t(10), 10000);
        QCOMPARE(idle.size(), 1);
        // This is the peak over the whole run, so it also covers the time after the release, when
        // queued calls take the places of finished ones.
        QCOMPARE(server.maxInFlight(quotes), 4);
        QCOMPARE(int(server.requests().size()), 10);
        for (const QuoteOutcome& o : outcomes) {
            // Each outcome names the base address of the client that fetched it, so a receiver can
            // tell which server it belongs to.
            QCOMPARE(o.base, client->Base);
            if (o.symbol == QStringLiteral("BAD")) {
                QVERIFY(!o.ok);
                QVERIFY2(o.error.startsWith(QStringLiteral("/api/company/BAD 404")),
                         qPrintable(o.error));
            } else {
                QVERIFY(o.ok);
                QCOMPARE(QString::fromStdString(o.quote.Name),
                         QStringLiteral("Name of ") + o.symbol);
            }
        }
    }

    void storyMarksSmallFeedAtOnce() {
        std::vector<Story> rows(3);
        rows[0].Title = "Nokia raises guidance";
        rows[1].Title = "Roadworks on Nokiantie";
        rows[2].Label = "LHV Group";
        WatchMarks marks;
        QSignalSpy changed(&marks, &WatchMarks::marksChanged);
        // Three rows are few enough to be matched inside the call, so the result can be read
        // straight after it, without an event loop.
        marks.update(rows, {{QStringLiteral("NOKIA.HE"), QStringLiteral("Nokia Oyj")},
                            {QStringLiteral("LHV1T.TL"), QStringLiteral("LHV Group")}});
        QVERIFY(!marks.matching());
        QCOMPARE(changed.size(), 1);
        // "Nokia" in the title is enough for "Nokia Oyj", while "Nokiantie" in the next row is a
        // different word and does not match. Row 2 is found through its label, as it has no title.
        QCOMPARE(marks.marksFor(0), syms({"NOKIA.HE"}));
        QCOMPARE(marks.marksFor(1), QStringList());
        QCOMPARE(marks.marksFor(2), syms({"LHV1T.TL"}));
        // There are only rows 0 to 2; a row past the end gives an empty list.
        QCOMPARE(marks.marksFor(3), QStringList());

        marks.update(rows, {}); // nothing watched: no marks
        QCOMPARE(changed.size(), 2);
        QCOMPARE(marks.markedRows(), 0);
    }

    void storyMarksLargeFeedInTheBackground() {
        // The size is set from the limit, so the feed is too large to be matched inside update().
        std::vector<Story> rows(WatchMarks::inlineLimit + 500);
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i].Title = i % 100 == 7 ? "Kone wins an order" : "Nokiantie closed";
        WatchMarks marks;
        QSignalSpy changed(&marks, &WatchMarks::marksChanged);
        marks.update(rows, {{QStringLiteral("NOKIA.HE"), QStringLiteral("Nokia Oyj")}});
        QVERIFY(marks.matching());
        // A newer watchlist before the first result is in: only its result counts.
        marks.update(rows, {{QStringLiteral("KNEBV.HE"), QStringLiteral("Kone")}});
        QTRY_VERIFY(!marks.matching());
        // One signal for two updates: the result for the replaced watchlist is dropped without
        // being announced.
        QCOMPARE(changed.size(), 1);
        // The matching rows are 7, 107, 207 and so on up to 1407, which makes 15. The number
        // depends on inlineLimit, so changing that limit may mean changing this count here and in
        // the next test.
        QCOMPARE(marks.markedRows(), 15);
        QCOMPARE(marks.marksFor(107), syms({"KNEBV.HE"}));
        QCOMPARE(marks.marksFor(108), QStringList());
        QTest::qWait(50); // the dropped result does not arrive late
        QCOMPARE(marks.markedRows(), 15);

        // The feed is about to be replaced: the marks go at once, and a match under way with them.
        marks.update(rows, {{QStringLiteral("NOKIA.HE"), QStringLiteral("Kone")}});
        marks.clear();
        QCOMPARE(marks.markedRows(), 0);
        QVERIFY(!marks.matching());
        QTest::qWait(100);
        QCOMPARE(marks.markedRows(), 0);
        // The update drops the 15 old marks at once and signals it. clear() then finds nothing to
        // remove and stays silent.
        QCOMPARE(changed.size(), 2); // the update's emptying only
    }

    // A load matches its rows where it read them and hands the marks over, before or after the
    // rows' update; marks for other rows or another watchlist are not applied.
    void storyMarksHandedOverByTheLoad() {
        std::vector<Story> rows(WatchMarks::inlineLimit + 500);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The titles repeat, so the ID is what tells one row from another.
            rows[i].ID = std::int64_t(i) + 1;
            rows[i].Title = i % 100 == 7 ? "Kone wins an order" : "Nokiantie closed";
        }
        const std::vector<WatchedCompany> kone = {
            {QStringLiteral("KNEBV.HE"), QStringLiteral("Kone")}};
        const std::vector<WatchedCompany> nokia = {
            {QStringLiteral("NOKIA.HE"), QStringLiteral("Nokia")}};
        WatchMarks marks;

        // Handed over after the update, which waits for it rather than matching.
        marks.expect(kone);
        marks.update(rows, kone);
        QVERIFY(marks.matching());
        // Time enough for a match to show up if one had been started by mistake; matching() being
        // true here means waiting, not working.
        QTest::qWait(50);
        QCOMPARE(marks.markedRows(), 0);
        // prepare() needs no WatchMarks object, so a load can call it wherever it reads the rows.
        // handOver() then accepts the result only if it fits the rows and watchlist in use.
        marks.handOver(WatchMarks::prepare(rows, kone));
        QVERIFY(!marks.matching());
        QCOMPARE(marks.markedRows(), 15);
        QCOMPARE(marks.marksFor(107), syms({"KNEBV.HE"}));

        // Handed over before the update.
        marks.clear();
        marks.expect(kone);
        marks.handOver(WatchMarks::prepare(rows, kone));
        // The marks handed over early are kept until these rows arrive and are then applied inside
        // the call, with no wait.
        marks.update(rows, kone);
        QVERIFY(!marks.matching());
        QCOMPARE(marks.markedRows(), 15);

        // The marks of other rows leave the wait as it is.
        std::vector<Story> others(rows.begin(), rows.begin() + 10);
        marks.clear();
        marks.expect(kone);
        marks.update(rows, kone);
        // The ten rows include row 7, "Kone wins an order", so applying this result by mistake
        // would leave one marked row instead of none.
        marks.handOver(WatchMarks::prepare(others, kone));
        QVERIFY(marks.matching());
        QCOMPARE(marks.markedRows(), 0);

        // The watchlist changed before the rows' update: matched here, for the new watchlist.
        marks.clear();
        marks.expect(kone);
        marks.handOver(WatchMarks::prepare(rows, kone));
        // The marks at hand are for Kone, so they are of no use for this watchlist. Had they been
        // applied anyway, the count would be 15 and not 0.
        marks.update(rows, nokia);
        QTRY_VERIFY(!marks.matching());
        QCOMPARE(marks.markedRows(), 0); // "Nokiantie" names no Nokia
        marks.update(rows, kone);        // and again without a hand-over: matched here
        QTRY_VERIFY(!marks.matching());
        QCOMPARE(marks.markedRows(), 15);
    }

    // The marker stays within the title's space, after the title, whatever the title's length.
    void markerStaysInsideTheTitle_data() {
        QTest::addColumn<QString>("title");
        QTest::newRow("short") << QStringLiteral("Nokia rises");
        QTest::newRow("fills the last line")
            << QStringLiteral("Nokia raises its guidance for the year as network orders pick up "
                              "across Europe and Asia, and margins widen again");
        // Eighty letters without a space give the layout no place to break the line.
        QTest::newRow("one long word") << QString(80, QLatin1Char('N'));
    }
    void markerStaysInsideTheTitle() {
        QFETCH(QString, title);
        const QFont font = QApplication::font();
        const int line = QFontMetrics(font).height();
        const QRect area(10, 10, 220, line * 2); // two lines of title
        // The image is larger than the title's area on every side, so drawing that runs over the
        // edge lands on white pixels where it can be counted.
        QImage image(260, area.bottom() + 20, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QRect pill;
        {
            // The painter lives in its own block so that it has finished with the image before the
            // pixels are read.
            QPainter painter(&image);
            pill = drawTitleWithMarker(&painter, area, font, title, QStringLiteral("NOKIA.HE"),
                                       {Qt::black, QColor(0x1E, 0x3A, 0x2F), Qt::white});
        }
        QVERIFY(area.contains(pill));
        // The pill keeps its full size whatever the title; it is the title that has to give way.
        QCOMPARE(pill.size(), markerSize(font, QStringLiteral("NOKIA.HE")));
        QVERIFY(pill.height() <= line);
        // bottom() is the last row inside the area, so the strip starts one row further down and
        // runs to the end of the image.
        const QRect below(0, area.bottom() + 1, image.width(), image.height() - area.bottom() - 1);
        QCOMPARE(inkPixels(image, below, Qt::white), 0);
        // More ink than one row of pixels across the pill, so a single thin line would not be
        // enough to pass.
        QVERIFY(inkPixels(image, pill, Qt::white) > pill.width()); // the pill is there
        // Only "Nokia rises", with 11 characters, is this short. The other titles reach the second
        // line or get cut, so the position beside the text is not checked for them.
        if (title.size() < 20) {
            // Right after the short title, on its line.
            QVERIFY(pill.left() < area.left() + QFontMetrics(font).horizontalAdvance(title) + 20);
            QVERIFY(pill.top() < area.top() + line);
        }
    }

    // The title stays whole where the label line has room: a title that fills its one line
    // moves the marker up beside the label rather than losing its end.
    void markerPlaceKeepsTheTitleWhole_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("titleLines");
        QTest::addColumn<int>("place");
        // The same text is measured in the test slot to set the width, so the two strings must be
        // kept identical.
        const QString full = QStringLiteral("Telia Lietuva AB shares climb in Vilnius trading");
        // The places travel through the data table as plain ints, which need no metatype of their
        // own.
        const auto after = int(MarkerPlace::AfterTitle);
        const auto onLabel = int(MarkerPlace::OnLabel);
        const auto shortened = int(MarkerPlace::Shortened);
        QTest::newRow("short title")
            << QStringLiteral("Markets") << QStringLiteral("Telia up") << 1 << after;
        QTest::newRow("title fills its line") << QStringLiteral("Markets") << full << 1 << onLabel;
        // One word more than the width allows pushes the title onto its second line, where the
        // marker has plenty of room.
        QTest::newRow("second line has room")
            << QStringLiteral("Markets") << full + QStringLiteral(" today") << 2 << after;
        // With neither line able to take the marker, shortening the title is the last resort.
        QTest::newRow("label fills its line too") << full << full << 1 << shortened;
        QTest::newRow("no title") << QStringLiteral("Markets") << QString() << 1 << after;
    }
    void markerPlaceKeepsTheTitleWhole() {
        QFETCH(QString, label);
        QFETCH(QString, title);
        QFETCH(int, titleLines);
        QFETCH(int, place);
        QFont labelFont = QApplication::font();
        // The label is measured in its own bold font, so its free space cannot be worked out from
        // the title's font.
        labelFont.setBold(true);
        const QFont titleFont = QApplication::font();
        const QString marker = QStringLiteral("TEL1L.VL");
        // As wide as the full title on one line, so the pill cannot follow it there.
        const int width = QFontMetrics(titleFont).horizontalAdvance(
                              QStringLiteral("Telia Lietuva AB shares climb in Vilnius trading")) +
                          4;
        // The height is what tells markerPlace() how many title lines there are: one or two line
        // heights, according to the data row.
        const int height = QFontMetrics(titleFont).height() * titleLines;
        QCOMPARE(int(markerPlace(labelFont, label, titleFont, title, marker, width, height)),
                 place);
    }
};

// Creates the QApplication that widgets need and runs the slots. The moc output is included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(WatchlistTest)
#include "tst_watchlist.moc"
