// The Settings tab's server entry, which shows the password hidden, edited and saved by typing.
#include "base/preferences.h"
#include "core/vellmore_ui.h"
#include "support/test_server.h"
#include "ui_fixture.h"

#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;
using namespace vellmore;
using namespace vellmore::app;

class SettingsTest : public QObject {
    Q_OBJECT

    testing::TemporarySettings settings;

  private slots:
    void initTestCase() { QVERIFY(settings.isValid()); }

    // The user edits the shown text (a "/" at the end) and saves: the real password is kept,
    // used and stored, never the "xxxxx" shown in its place.
    void editedURLKeepsTheRealPassword() {
        test::TestServer server;
        server.on("GET", "/api/home-feed", test::TestServer::json(R"({"items":[]})"));
        server.on("GET", "/api/tv", test::TestServer::json(R"({"now":"a"})"));
        const std::string hostPort = server.url().substr(std::string("http://").size());
        const QString real = QString::fromStdString("http://ann:s3cret@" + hostPort);
        Preferences prefs(QStringLiteral("test.vellmore.settings"));
        prefs.write(baseUrlKey, real);
        testing::TestWindow window(prefs);
        vellmoreUI* ui = window.ui.get();
        QVERIFY(window.showAt(1100, 800));
        QVERIFY(server.waitForRequests(1, 10s)); // Live TV
        ui->tabs->setCurrentIndex(3);

        QCOMPARE(ui->base->text(), QString::fromStdString("http://ann:xxxxx@" + hostPort));
        ui->base->setFocus();
        QTest::keyClick(ui->base, Qt::Key_End);
        QTest::keyClick(ui->base, Qt::Key_Slash);
        QPushButton* save = testing::buttonNamed(ui->tabs, QStringLiteral("Save server"));
        save->setFocus();
        QTest::keyClick(save, Qt::Key_Space);

        QCOMPARE(ui->client->Base, real.toStdString());
        QCOMPARE(prefs.read(baseUrlKey, QString()), real);
        QVERIFY(server.waitForRequests(2, 10s));
        const auto feed = server.requests().back();
        QCOMPARE(feed.target, std::string("/api/home-feed?lang=en&n=40"));
        QCOMPARE(feed.header("Authorization"), std::string("Basic YW5uOnMzY3JldA==")); // ann:s3cret
    }
};

QTEST_MAIN(SettingsTest)
#include "tst_settings.moc"
#include "wire/wire_header.h"
