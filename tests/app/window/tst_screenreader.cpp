// What a screen reader gets: the selectors' labels and values, and one alert per finished or
// failed feed load, none per tape tick. (Offscreen there is no accessibility bridge, so alerts
// are seen through the announcement observer.)
#include "base/announce.h"
#include "base/application.h"
#include "core/vellmore_ui.h"
#include "support/test_server.h"
#include "ui_fixture.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;
using namespace vellmore;
using namespace vellmore::app;

namespace {

struct Alert {
    QWidget* source;
    QString name; // what the reader hears: the source's accessible name
};
std::vector<Alert> alerts;

const char* const twoStories = R"({"items":[
  {"id":7,"Label":"Markets","Title":"Tallinn index rises"},
  {"id":8,"Label":"Policy","Title":"Rates on hold"}]})";

} // namespace

class ScreenReaderTest : public QObject, protected testing::ServedWindowTest {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QVERIFY(settings.isValid());
        observeAnnouncements([](QWidget* source) {
            alerts.push_back(
                {source, QAccessible::queryAccessibleInterface(source)->text(QAccessible::Name)});
        });
        serve(QStringLiteral("test.vellmore.reader"));
        server->on("GET", "/api/home-feed", test::TestServer::json(twoStories));
        server->on("GET", "/api/tv", test::TestServer::json(R"({"now":"Markets live"})"));
        buildWindow();
        QVERIFY(window->showAt(1100, 800));
    }

    void cleanupTestCase() {
        window.reset();
        server.reset();
    }

    void selectorsAreNamedWithTheirValue() {
        const auto boxes = ui->tabs->findChildren<QComboBox*>();
        QCOMPARE(boxes.size(), 4);
        const QString names[] = {QStringLiteral("Market"), QStringLiteral("Language")};
        const QString values[] = {QStringLiteral("global"), QStringLiteral("en")};
        for (int i = 0; i < 4; ++i) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(boxes[i]);
            QVERIFY(face != nullptr);
            QCOMPARE(face->role(), QAccessible::ComboBox);
            QCOMPARE(face->text(QAccessible::Value), values[i % 2]);
            const auto labels = face->relations(QAccessible::Label);
            QCOMPARE(labels.size(), 1);
            QCOMPARE(labels[0].first->text(QAccessible::Name), names[i % 2]);
            QCOMPARE(boxes[i]->accessibleName(), names[i % 2]); // the name where it is used
        }
    }

    void loadOutcomesAreAnnouncedOnce() {
        alerts.clear();
        reload(*ui);
        QTRY_COMPARE(alerts.size(), std::size_t(1));
        QCOMPARE(alerts[0].source, ui->status[1]); // the wide arrangement is on screen
        QCOMPARE(alerts[0].name, ui->status[1]->text());
        QVERIFY(alerts[0].name.contains(QStringLiteral(" · global · en · ")));

        server->on("GET", "/api/home-feed", test::TestServer::status(503));
        reload(*ui);
        QTRY_COMPARE(alerts.size(), std::size_t(2));
        QCOMPARE(alerts[1].name,
                 QStringLiteral("/api/home-feed?lang=en&n=40 503 Service Unavailable"));

        // The tape moves on every 4 seconds without a word.
        const QString headline = ui->tape[0]->text();
        QTRY_VERIFY_WITH_TIMEOUT(ui->tape[0]->text() != headline, 6000);
        QCOMPARE(alerts.size(), std::size_t(2));
    }
};

QTEST_MAIN(ScreenReaderTest)
#include "tst_screenreader.moc"
