// The headline tape on one line: the header keeps its height and the wide split its divider
// whatever the headline, the whole headline is the tooltip (read as written) and the
// accessible description, and a tick repaints the tape and nothing else.
#include "base/preferences.h"
#include "core/vellmore_ui.h"
#include "support/test_server.h"
#include "ui_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTextDocument>

using namespace vellmore;
using namespace vellmore::app;

namespace {

std::string oneStory(const std::string& label, const std::string& title) {
    return R"({"items":[{"id":1,"Label":")" + label + R"(","Title":")" + title + R"("}]})";
}

// Counts paint events per widget while installed.
class PaintCounter final : public QObject {
  public:
    PaintCounter() { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    QHash<QObject*, int> paints;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints[watched];
        return false;
    }
};

} // namespace

class TapeTest : public QObject, protected testing::ServedWindowTest {
    Q_OBJECT

    void load(const std::string& feed, const std::string& lastTitle) {
        server->on("GET", "/api/home-feed", test::TestServer::json(feed));
        reload(*ui);
        QTRY_VERIFY(!ui->rows.empty() && ui->rows.back().Title == lastTitle);
        QTest::qWait(50); // the layout settles
    }

  private slots:
    void initTestCase() { QVERIFY(settings.isValid()); }

    void init() {
        serve(QStringLiteral("test.vellmore.tape"));
        server->on("GET", "/api/tv", test::TestServer::json(R"({"now":"Markets live"})"));
        buildWindow();
    }

    void cleanup() {
        window.reset();
        ui = nullptr;
        server.reset();
    }

    void oneLineWhateverTheHeadline() {
        QVERIFY(window->showAt(1100, 700));
        QWidget* header = ui->status[1]->parentWidget();
        auto* split = ui->wire->findChild<QSplitter*>();
        QVERIFY(split != nullptr);

        load(oneStory("Wire", "Short one"), "Short one");
        const int height = header->height();
        const int tapeHeight = ui->tape[1]->height();
        const QList<int> sizes = split->sizes();

        // 400 characters, with markup and an ampersand that must read as written.
        const std::string tail(400 - 30, 'w');
        const std::string title = "<b>R&amp;D</b> & <i>more</i> " + tail;
        load(oneStory("Wire", title), title);
        const QString headline = QStringLiteral("Wire — ") + QString::fromStdString(title);
        QCOMPARE(ui->tape[1]->text(), headline);
        QCOMPARE(ui->tape[1]->height(), tapeHeight);
        QCOMPARE(header->height(), height);
        QCOMPARE(split->sizes(), sizes);
        QCOMPARE(window->widget.width(), 1100);

        for (int i = 0; i < 2; ++i) {
            QTextDocument tip;
            tip.setHtml(ui->tape[i]->toolTip());
            QCOMPARE(tip.toPlainText(), headline);
            QCOMPARE(ui->tape[i]->accessibleDescription(), headline);
        }
        QAccessibleInterface* tape = QAccessible::queryAccessibleInterface(ui->tape[1]);
        QCOMPARE(tape->text(QAccessible::Description), headline);

        // A plain headline is its own tooltip.
        load(oneStory("Wire", "Plain & simple"), "Plain & simple");
        QCOMPARE(ui->tape[0]->toolTip(), QStringLiteral("Wire — Plain & simple"));
        QCOMPARE(header->height(), height);
    }

    // A second load shows its first headline at once; the one timer goes on with the count of
    // the first load: after one tick of the first feed (count 2), its next tick shows entry
    // 2 mod 3 of the new feed, and no second timer ticks besides it.
    void tapeOverTwoLoads() {
        QVERIFY(window->showAt(1100, 700));
        load(R"({"items":[{"id":1,"Label":"A","Title":"zero"},{"id":2,"Label":"A","Title":"one"},
                          {"id":3,"Label":"A","Title":"two"}]})",
             "two");
        QCOMPARE(ui->tape[1]->text(), QStringLiteral("A — zero"));
        QTRY_COMPARE_WITH_TIMEOUT(ui->tape[1]->text(), QStringLiteral("A — one"), 6000);

        load(R"({"items":[{"id":4,"Label":"B","Title":"zero"},{"id":5,"Label":"B","Title":"one"},
                          {"id":6,"Label":"B","Title":"two"}]})",
             "two");
        QVERIFY(ui->tapeOn);
        QCOMPARE(ui->tape[0]->text(), QStringLiteral("B — zero"));
        QCOMPARE(ui->tape[1]->text(), QStringLiteral("B — zero"));
        QSignalSpy ticks(ui->state.get(), &WireState::headlineChanged);
        QTRY_COMPARE_WITH_TIMEOUT(ui->tape[1]->text(), QStringLiteral("B — two"), 6000);
        QCOMPARE(ui->tape[0]->text(), QStringLiteral("B — two"));
        QTest::qWait(1500); // a second timer started by the second load would tick by now
        QCOMPARE(ticks.count(), 1);
    }

    void tickRepaintsOnlyTheTape() {
        QVERIFY(window->showAt(1100, 700));
        load(R"({"items":[{"id":1,"Label":"A","Title":"First"},
                          {"id":2,"Label":"B","Title":"Second headline, a good deal longer"}]})",
             "Second headline, a good deal longer");
        QTest::qWait(300); // everything shown once has painted
        PaintCounter counter;
        QTRY_COMPARE_WITH_TIMEOUT(ui->tape[1]->text(),
                                  QStringLiteral("B — Second headline, a good deal longer"), 6000);
        QTest::qWait(200);
        QVERIFY(counter.paints.value(ui->tape[1]) >= 1);
        QStringList others;
        for (auto it = counter.paints.cbegin(); it != counter.paints.cend(); ++it)
            if (it.key() != ui->tape[0] && it.key() != ui->tape[1])
                others << QString::fromLatin1(it.key()->metaObject()->className()) +
                              QStringLiteral(" ×%1").arg(it.value());
        QVERIFY2(others.isEmpty(), qPrintable(others.join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(TapeTest)
#include "core/wire_state.h"
#include "tst_tape.moc"
