// Starting where the last run left off, across two start-ups on one preference store: with the
// choice on, the market and language (in every selector and in the first load), the tab and the
// window size come back, and -window still sets the size; with it off, a new start is the
// specified one, and only the text size is kept.
#include "base/preferences.h"
#include "base/tasks.h"
#include "core/vellmore_ui.h"
#include "reading/reading_options.h"
#include "support/test_server.h"
#include "ui_fixture.h"
#include "window/startup.h"
#include "window/text_size.h"

#include <QApplication>
#include <QComboBox>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;
using namespace vellmore;
using namespace vellmore::app;

namespace {

QStringList selectorTexts(QWidget* root, const QString& name) {
    QStringList texts;
    for (auto* box : root->findChildren<QComboBox*>())
        if (box->accessibleName() == name) texts << box->currentText();
    return texts;
}

QComboBox* shownSelector(QWidget* root, const QString& name) {
    for (auto* box : root->findChildren<QComboBox*>())
        if (box->accessibleName() == name && box->isVisible()) return box;
    return nullptr;
}

} // namespace

class RestartTest : public QObject {
    Q_OBJECT

    testing::TemporarySettings settings;
    std::unique_ptr<test::TestServer> server;
    int storeNumber = 0;

    QString freshStoreName() {
        return QStringLiteral("test.vellmore.restart.%1").arg(++storeNumber);
    }

    std::string lastFeedTarget() const {
        std::string target;
        for (const auto& r : server->requests())
            if (r.target.rfind("/api/home-feed", 0) == 0) target = r.target;
        return target;
    }

    // A first run: market "lv" and language "fi" chosen with the keyboard, the Live TV tab,
    // a window of 700 × 660, the text one step larger; then the window is closed.
    void useFirstRun(Preferences& prefs) {
        Options o;
        o.base = server->url();
        auto main = startMainWindow(o, prefs);
        main->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main->window));
        QApplication::setActiveWindow(&main->window);
        main->window.resize(700, 660);
        QTRY_VERIFY(shownSelector(&main->window, QStringLiteral("Market")) != nullptr);
        for (const QString& name : {QStringLiteral("Market"), QStringLiteral("Language")}) {
            QComboBox* box = shownSelector(&main->window, name);
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Down);
            QTest::keyClick(box, Qt::Key_Down);
        }
        QCOMPARE(main->ui->market, std::string("lv"));
        QCOMPARE(main->ui->lang, std::string("fi"));
        QTest::keyClick(main->ui->tabs, Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(main->ui->tabs->currentIndex(), 1);
        QTest::keyClick(main->ui->tabs, Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(textSizeFactor(*main->ui), 1.1);
        QVERIFY(server->waitForRequests(4, 10s));
        main->window.close();
    }

  private slots:
    void initTestCase() {
        QVERIFY(settings.isValid());
        qunsetenv("VELLMORE_API");
    }

    void init() {
        server = std::make_unique<test::TestServer>();
        server->on("GET", "/api/home-feed", test::TestServer::json(R"({"items":[]})"));
        server->on("GET", "/api/tv", test::TestServer::json(R"({"now":"a","next":"b"})"));
    }

    void cleanup() {
        stopAllTasks();
        server.reset();
    }

    void startWhereLeftOff() {
        const QString name = freshStoreName();
        {
            Preferences prefs(name);
            ReadingOptions(prefs).setRestoreView(true);
            useFirstRun(prefs);
        }
        {
            Preferences prefs(name); // the next run
            const std::size_t before = server->requests().size();
            auto main = startMainWindow(Options{}, prefs);
            QCOMPARE(main->ui->market, std::string("lv"));
            QCOMPARE(main->ui->lang, std::string("fi"));
            QCOMPARE(selectorTexts(&main->window, QStringLiteral("Market")),
                     (QStringList{"lv", "lv"}));
            QCOMPARE(selectorTexts(&main->window, QStringLiteral("Language")),
                     (QStringList{"fi", "fi"}));
            QCOMPARE(main->ui->tabs->currentIndex(), 1);
            QCOMPARE(main->window.size(), QSize(700, 660));
            QCOMPARE(textSizeFactor(*main->ui), 1.1);
            QVERIFY(server->waitForRequests(before + 2, 10s));
            QCOMPARE(lastFeedTarget(), std::string("/api/home-feed?lang=fi&market=lv&n=40"));
        }
        {
            Preferences prefs(name); // -window still decides the size
            Options o;
            o.window = "560x640";
            auto main = startMainWindow(o, prefs);
            QCOMPARE(main->window.size(), QSize(560, 640));
            QCOMPARE(main->ui->market, std::string("lv"));
        }
    }

    void offRestoresOnlyTextSize() {
        QSize specified;
        {
            Preferences fresh(freshStoreName()); // the size a new profile starts at here
            specified = startMainWindow(Options{}, fresh)->window.size();
        }
        const QString name = freshStoreName();
        {
            Preferences prefs(name);
            useFirstRun(prefs);
        }
        Preferences prefs(name);
        const std::size_t before = server->requests().size();
        auto main = startMainWindow(Options{}, prefs);
        QCOMPARE(main->ui->market, std::string("global"));
        QCOMPARE(main->ui->lang, std::string("en"));
        QCOMPARE(selectorTexts(&main->window, QStringLiteral("Market")),
                 (QStringList{"global", "global"}));
        QCOMPARE(main->ui->tabs->currentIndex(), 0);
        QCOMPARE(main->window.size(), specified);
        QCOMPARE(textSizeFactor(*main->ui), 1.1);
        QVERIFY(server->waitForRequests(before + 2, 10s));
        QCOMPARE(lastFeedTarget(), std::string("/api/home-feed?lang=en&n=40"));
        // Nothing of the view was written while the choice was off.
        for (const QString& key : {lastMarketKey, lastLangKey, lastTabKey, lastWindowSizeKey})
            QCOMPARE(prefs.read(key, QStringLiteral("<none>")), QStringLiteral("<none>"));
    }
};

QTEST_MAIN(RestartTest)
#include "tst_restart.moc"
