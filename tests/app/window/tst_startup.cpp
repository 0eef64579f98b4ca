// Start-up: the server URL override and its preference, the window size, the -ask path,
// the exit timer, and the hand-over to the UI thread.
#include "base/preferences.h"
#include "base/tasks.h"
#include "base/ui_do.h"
#include "support/test_server.h"
#include "theme/lazy_icon.h"
#include "ui_fixture.h"
#include "window/startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <map>
#include <thread>

using namespace vellmore;
using namespace vellmore::app;

// Runs the program's start-up inside the test process: most tests fill an Options, pass it with a
// preference store to startMainWindow, and check the window, the store and the requests that reach
// a local server. init() gives each test a new server, and cleanup() stops the background tasks
// before that server goes. The remaining tests check the parts start-up rests on: the icon, the
// override rules, the store, stoppable sleeps and the hand-over to the UI thread.
class StartupTest : public QObject {
    Q_OBJECT

    testing::TemporarySettings settings;
    std::unique_ptr<test::TestServer> server;
    // Counts up across the whole run and is not reset between tests, so no two stores share an
    // identifier. It also names the latest store, which preferenceStore() uses to open it a second
    // time.
    int storeNumber = 0;

    // A fresh, empty preference store.
    std::unique_ptr<Preferences> freshStore() {
        // The number is raised before use, so the first store ends in ".1". A store is empty
        // because its identifier is new, not because anything is erased.
        return std::make_unique<Preferences>(
            QStringLiteral("test.vellmore.startup.%1").arg(++storeNumber));
    }

    // Options that point start-up at this test's server. Without the base option or a stored
    // address the client would use the default server.
    Options withBase() {
        Options o;
        o.base = server->url();
        return o;
    }

  private slots:
    void initTestCase() {
        QVERIFY(settings.isValid());
        // A value set in the environment of whoever runs the tests would otherwise act as an
        // override in the tests that give no base.
        qunsetenv("VELLMORE_API");
    }

    void init() {
        server = std::make_unique<test::TestServer>();
        // Start-up sends two requests, the feed and Live TV, and both get an answer here. The
        // request counts in the tests below build on these two.
        server->on("GET", "/api/home-feed", test::TestServer::json(R"({"items":[]})"));
        server->on("GET", "/api/tv", test::TestServer::json(R"({"now":"a","next":"b"})"));
    }

    void cleanup() {
        // Tasks may still be using the server, so they are stopped before it is destroyed.
        stopAllTasks();
        server.reset();
    }

    // The window's icon holds the sizes a desktop shows, each drawn from its own image; a size
    // between them comes from the next larger image, one above them from the largest.
    // Reading it loads no image-format plugin (the platform reads every size at start-up).
    void appIconHasEachDesktopSizeFromItsOwnImage() {
        // Looks for an image-format plugin among the files mapped into this process. Where
        // /proc/self/maps cannot be opened the answer is false, and the later check then has no
        // effect.
        auto pluginsMapped = [] {
            QFile maps(QStringLiteral("/proc/self/maps"));
            return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
        };
        // Taken before the icon is made: if a plugin was already loaded, its presence later would
        // say nothing about the icon.
        const bool mappedBefore = pluginsMapped();
        const QIcon icon = appIcon();
        QCOMPARE(icon.availableSizes(),
                 (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}}));
        std::map<int, QImage> drawn;
        for (const int side : {16, 48, 128})
            drawn[side] = icon.pixmap(side).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(icon.pixmap(22).size(), QSize(22, 22));
        // A request above the largest image is not scaled up, so 512 gives 128 by 128, while 22
        // above is drawn at exactly the size asked for.
        QCOMPARE(icon.pixmap(512).size(), QSize(128, 128));
        QCOMPARE(icon.actualSize(QSize(512, 512)), QSize(128, 128));
        // Comes before the loop below, where the test reads image files itself, so that only the
        // icon's own work is measured.
        if (!mappedBefore) QVERIFY(!pluginsMapped());
        QVERIFY(qAlpha(drawn[48].pixel(24, 24)) > 0); // not a blank image
        for (const auto& [side, image] : drawn) {
            // Both places take the same number, so 48 reads from the 48x48 folder. Both sides are
            // converted to one pixel format, which makes the comparison one of pixels alone.
            const QImage own(
                QStringLiteral(":/app-icon/%1x%1/apps/app.vellmore.desktop.png").arg(side));
            QVERIFY(!own.isNull());
            QCOMPARE(image, own.convertToFormat(QImage::Format_ARGB32));
        }
    }

    void baseOverrideRules_data() {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QByteArray>("env");
        // A separate column is needed because constData() of an empty QByteArray is still a valid
        // pointer, so the bytes alone cannot stand for an unset variable.
        QTest::addColumn<bool>("envSet");
        QTest::addColumn<QString>("stored"); // "<none>" when nothing is stored
        QTest::newRow("flag trimmed, both slashes dropped, env not read")
            << " https://a.example/api// " << QByteArray("https://env.example") << true
            << "https://a.example/api";
        QTest::newRow("blank flag falls back to env")
            << " \t " << QByteArray("https://env.example/") << true << "https://env.example";
        // The environment value is not trimmed. Its last character is a blank, so there is no
        // slash at the end to remove and the text stays as it is.
        QTest::newRow("env kept untrimmed: slash removal stops at the blank")
            << "" << QByteArray("https://env.example/ ") << true << "https://env.example/ ";
        // Three slashes are not blank, so they count as a given address. Removing them leaves an
        // empty text, which is stored and differs from storing nothing.
        QTest::newRow("slashes only store an empty text") << "///" << QByteArray() << false << "";
        QTest::newRow("nothing given stores nothing") << "" << QByteArray() << false << "<none>";
        QTest::newRow("empty env counts as unset") << "" << QByteArray("") << true << "<none>";
        QTest::newRow("no-break space is white space")
            << "\u00A0https://b.example\u00A0" << QByteArray() << false << "https://b.example";
    }

    void baseOverrideRules() {
        QFETCH(QString, flag);
        QFETCH(QByteArray, env);
        QFETCH(bool, envSet);
        QFETCH(QString, stored);
        Options o;
        o.base = flag.toStdString();
        const auto url = baseOverride(o, envSet ? env.constData() : nullptr);
        QCOMPARE(url ? QString::fromStdString(*url) : QStringLiteral("<none>"), stored);
    }

    void overrideIsStoredAndWinsOverEnvironment() {
        // The store is declared before the window and so outlives it, since locals are destroyed
        // in reverse order. The tests below keep this order.
        auto store = freshStore();
        qputenv("VELLMORE_API", "http://127.0.0.1:1");
        auto main = startMainWindow(withBase(), *store);
        // Unset before the first check, so that a failing check cannot leave the variable behind
        // for later tests.
        qunsetenv("VELLMORE_API");
        QCOMPARE(store->read(baseUrlKey, QStringLiteral("<none>")),
                 QString::fromStdString(server->url()));
        QCOMPARE(main->ui->client->Base, server->url());
        QVERIFY(server->waitForRequests(2, std::chrono::seconds(10)));
    }

    void storedURLServesLaterRuns() {
        const QString id = QStringLiteral("test.vellmore.startup.persist");
        {
            // The inner block destroys the first window and its store before the second run opens
            // the same identifier.
            Preferences first(id);
            auto main = startMainWindow(withBase(), first);
            QVERIFY(server->waitForRequests(2, std::chrono::seconds(10)));
        }
        Preferences second(id); // a later run: no option, no environment
        auto main = startMainWindow(Options{}, second);
        QCOMPARE(main->ui->client->Base, server->url());
        // The server is the same for both runs, so its count adds up: two requests from the first
        // and two from the second.
        QVERIFY(server->waitForRequests(4, std::chrono::seconds(10)));
    }

    void noOverrideWritesNothing() {
        auto store = freshStore();
        auto main = startMainWindow(Options{}, *store);
        // The fallback text cannot be a real address, so reading it back proves that the key was
        // not written. The client still gets the default.
        QCOMPARE(store->read(baseUrlKey, QStringLiteral("<none>")), QStringLiteral("<none>"));
        QCOMPARE(main->ui->client->Base, std::string(defaultBaseURL));
    }

    void preferenceStore() {
        auto store = freshStore();
        QCOMPARE(store->read(QStringLiteral("k"), QStringLiteral("fallback")),
                 QStringLiteral("fallback"));
        // An empty value counts as stored: reading it gives the empty text and not the fallback.
        store->write(QStringLiteral("k"), QString());
        QCOMPARE(store->read(QStringLiteral("k"), QStringLiteral("fallback")), QString());
        // Another store of the same identifier (a later run) reads what was written.
        Preferences again(QStringLiteral("test.vellmore.startup.%1").arg(storeNumber));
        QCOMPARE(again.read(QStringLiteral("k"), QStringLiteral("fallback")), QString());
        // Another identifier has its own store.
        QCOMPARE(freshStore()->read(QStringLiteral("k"), QStringLiteral("fallback")),
                 QStringLiteral("fallback"));
    }

    void windowSize_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("narrow");
        QTest::newRow("default") << "" << QSize(1100, 740) << false;
        QTest::newRow("phone") << "390x844" << QSize(390, 844) << true;
        QTest::newRow("plus sign") << "+800x600" << QSize(800, 600) << false;
        // A size that is not accepted is dropped as a whole. The valid height of 800 is not kept,
        // and both sides return to the default of 1100 by 740.
        QTest::newRow("too narrow") << "199x800" << QSize(1100, 740) << false;
        QTest::newRow("capital X") << "800X600" << QSize(1100, 740) << false;
        QTest::newRow("three parts") << "800x600x2" << QSize(1100, 740) << false;
    }

    void windowSize() {
        QFETCH(QString, window);
        QFETCH(QSize, size);
        QFETCH(bool, narrow);
        Options o = withBase();
        o.window = window.toStdString();
        auto store = freshStore();
        auto main = startMainWindow(o, *store);
        QCOMPARE(main->window.windowTitle(), QStringLiteral("Vellmore"));
        // The size asked for, as far as the screen's available area (the window's frame
        // included, once shown) has room for it.
        const QRect area = main->window.screen()->availableGeometry();
        // Each side is limited by itself: on an area of 800 by 800 the default of 1100 by 740
        // becomes 800 by 740.
        QCOMPARE(main->window.size(), size.boundedTo(area.size()));
        main->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main->window));
        const QRect outer = main->window.frameGeometry();
        const QRect inner = main->window.geometry();
        // The frame's size is known only once the window is exposed. It then counts against the
        // screen, so with a frame of 10 by 30 an area of 800 by 800 leaves 790 by 770 for the
        // window's inside.
        const QSize frame = outer.size() - inner.size();
        QCOMPARE(main->window.size(), size.boundedTo(area.size() - frame));
        QCOMPARE(main->ui->wireNarrow->isVisible(), narrow);
    }

    void askOpensOverlayAndAsks() {
        server->on(
            "POST", "/api/chat",
            server->stream({{std::chrono::milliseconds(0), "data: {\"token\":\"Hi\"}\n\n"}}));
        Options o = withBase();
        o.ask = "  How is LHV doing?  ";
        auto store = freshStore();
        auto main = startMainWindow(o, *store);
        // The window is not shown in this test, so isVisible() would be false in either case.
        // isHidden() tells whether the overlay itself was opened.
        QVERIFY(!main->ui->copilot->isHidden());
        QCOMPARE(main->ui->researchEntry->text(), QString());
        // The question adds a third request to the two of start-up. Their order is not fixed, so
        // the loop looks through all of them.
        QVERIFY(server->waitForRequests(3, std::chrono::seconds(10)));
        bool asked = false;
        for (const auto& r : server->requests())
            if (r.target == "/api/chat?lang=en") {
                asked = true;
                QCOMPARE(r.body, std::string(R"({"q":"How is LHV doing?"})"));
            }
        QVERIFY(asked);
        QTRY_COMPARE(main->ui->researchLog->text(), QStringLiteral("Hi"));
    }

    void blankAskOpensNothing() {
        Options o = withBase();
        o.ask = " \t ";
        auto store = freshStore();
        auto main = startMainWindow(o, *store);
        QVERIFY(main->ui->copilot->isHidden());
    }

    void exitTimerQuits() {
        Options o = withBase();
        o.exit = std::chrono::milliseconds(50);
        auto store = freshStore();
        auto main = startMainWindow(o, *store);
        // A fallback that keeps a failure from hanging: if the exit timer does not fire, exec()
        // returns 3 after ten seconds instead of 0.
        QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(3); });
        QCOMPARE(QCoreApplication::exec(), 0);
    }

    void closingTheWindowEndsTheProgramWhileTheExitTimerWaits() {
        Options o = withBase();
        // This is 2,540,400 hours, or 290 years of 365 days. A signed 64-bit count of nanoseconds
        // ends at about 292 years, so the value still fits.
        o.exit = std::chrono::hours(24 * 365 * 290); // close to the longest duration accepted
        auto store = freshStore();
        auto main = startMainWindow(o, *store);
        main->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main->window));
        QTimer::singleShot(50, &main->window, [&] { main->window.close(); });
        QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(3); });
        QCOMPARE(QCoreApplication::exec(), 0);
        // Measures only the teardown. Destroying the window must cut the wait short, and two
        // seconds leave room for a slow machine.
        QElapsedTimer teardown;
        teardown.start();
        main.reset(); // stops the waiting exit timer
        QVERIFY2(teardown.elapsed() < 2000, qPrintable(QString::number(teardown.elapsed())));
    }

    void longSleepsEndOnStop() {
        // The longest duration the command line accepts, cut short by a stop request.
        std::atomic<int> result{-1};
        startTask([&](std::stop_token stop) {
            result = sleepFor(stop, std::chrono::nanoseconds::max()) ? 1 : 0;
        });
        // Gives the task time to be inside its sleep when the stop comes. The result is read
        // straight after stopAllTasks(), so that call must not return before the task has ended.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stopAllTasks();
        QCOMPARE(result.load(), 0);
        // A default stop token can never be stopped, so this sleep runs its full millisecond and
        // returns true.
        QVERIFY(sleepFor(std::stop_token{}, std::chrono::milliseconds(1)));
    }

    void uiDoRunsOnTheUIThreadInOrder() {
        // Neither vector needs a lock, because the functions that fill them run on the UI thread,
        // where the test also reads them.
        std::vector<int> order;
        std::vector<bool> onUiThread;
        std::thread worker([&] {
            for (int i = 0; i < 50; ++i)
                uiDo([&, i] {
                    order.push_back(i);
                    onUiThread.push_back(QThread::currentThread() == qApp->thread());
                });
        });
        worker.join();
        // This thread was blocked in join() and ran no event loop, so nothing queued can have run
        // yet. An entry here would mean that uiDo ran the function on the worker.
        QVERIFY(order.empty()); // queued, not run on the worker
        QTRY_COMPARE(order.size(), std::size_t(50));
        for (int i = 0; i < 50; ++i)
            QCOMPARE(order[std::size_t(i)], i);
        QVERIFY(std::all_of(onUiThread.begin(), onUiThread.end(), [](bool b) { return b; }));

        // A hand-over bound to an object that is gone by its turn is dropped.
        bool ran = false;
        auto* context = new QObject;
        uiDoFor(context, [&] { ran = true; });
        // Deleted after the function is queued but before the event loop gets to it, which is the
        // case being tested.
        delete context;
        QCoreApplication::processEvents();
        QVERIFY(!ran);
    }
};

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
