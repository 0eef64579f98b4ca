// The first window on a screen smaller than it asks for: at twice the scale, the offscreen
// screen has fewer units than the Wire tab's minimum height, and the window, its frame and its
// tab bar still stay on the screen.
#include "base/preferences.h"
#include "base/tasks.h"
#include "reading/reading_options.h"
#include "ui_fixture.h"
#include "window/startup.h"

#include <QApplication>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

using namespace vellmore;
using namespace vellmore::app;

class ScreenFitTest : public QObject {
    Q_OBJECT

    testing::TemporarySettings settings;

  private slots:
    void initTestCase() {
        QVERIFY(settings.isValid());
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
    }

    void firstWindowStaysOnScreen_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("restored");
        QTest::newRow("default size") << QString() << QString();
        QTest::newRow("-window 3000x2000") << QStringLiteral("3000x2000") << QString();
        QTest::newRow("restored 390x844") << QString() << QStringLiteral("390x844");
        QTest::newRow("restored 3000x2000") << QString() << QStringLiteral("3000x2000");
    }

    void firstWindowStaysOnScreen() {
        QFETCH(QString, window);
        QFETCH(QString, restored);
        Preferences prefs(QStringLiteral("test.vellmore.screenfit"));
        prefs.write(baseUrlKey, QStringLiteral("http://127.0.0.1:1"));
        // "Start where I left off" with the size the last run saved.
        ReadingOptions(prefs).setRestoreView(!restored.isEmpty());
        if (!restored.isEmpty()) prefs.write(lastWindowSizeKey, restored);
        Options options;
        options.window = window.toStdString();
        std::unique_ptr<MainWindow> main = startMainWindow(options, prefs);
        main->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main->window));

        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(area.contains(main->window.frameGeometry()),
                 qPrintable(QStringLiteral("%1 in %2")
                                .arg(QDebug::toString(main->window.frameGeometry()),
                                     QDebug::toString(area))));
        QTabBar* bar = main->ui->tabs->tabBar();
        const QRect barOnScreen(bar->mapToGlobal(QPoint(0, 0)), bar->size());
        QVERIFY(bar->isVisible());
        QVERIFY(area.contains(barOnScreen));
        // Settled: nothing grows it past the screen afterwards either.
        QTest::qWait(700);
        QVERIFY2(area.contains(main->window.frameGeometry()),
                 qPrintable(QDebug::toString(main->window.frameGeometry())));
        main.reset();
        stopAllTasks();
    }
};

int main(int argc, char** argv) {
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    ScreenFitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screen_fit.moc"
