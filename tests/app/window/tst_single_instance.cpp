// One window per profile, with "Reuse the open window on a new start": this test
// process is the running program (its window built as start-up builds it) and starts the real
// program again, as a second process on the same profile and runtime folder. Without options
// the later start brings the hidden window forward and ends with status 0; with options, or with
// the choice off (the default), it starts as always.
#include "app_info.h"
#include "base/preferences.h"
#include "reading/reading_options.h"
#include "support/test_server.h"
#include "ui_fixture.h"
#include "window/single_instance.h"
#include "window/startup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstring>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using namespace std::chrono_literals;
using namespace vellmore;
using namespace vellmore::app;

class SingleInstanceTest : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    std::unique_ptr<test::TestServer> server_;
    std::unique_ptr<Preferences> prefs_;
    std::unique_ptr<MainWindow> main_;

    QString runtime() const { return QDir(home_.path()).filePath(QStringLiteral("run")); }

    // The real program on this test's profile, runtime folder and server.
    void startLater(QProcess& later, const QStringList& arguments) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"),
                   QDir(home_.path()).filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("VELLMORE_API"));
        later.setProcessEnvironment(env);
        later.setProcessChannelMode(QProcess::MergedChannels);
        later.start(QString::fromUtf8(VELLMORE_BINARY), arguments);
        QVERIFY(later.waitForStarted(10000));
    }

    // Waits, with this process's event loop running (it answers the later start), for `later`
    // to end; false when it runs on after `limit`.
    static bool ended(QProcess& later, std::chrono::milliseconds limit) {
        QElapsedTimer clock;
        clock.start();
        while (later.state() != QProcess::NotRunning && clock.elapsed() < limit.count())
            QTest::qWait(10);
        return later.state() == QProcess::NotRunning;
    }

    QString socketName() const { return instanceSocketName(prefs_->fileName()); }

  private slots:
    void initTestCase() {
        QVERIFY(home_.isValid());
        QVERIFY(QDir().mkdir(runtime()));
        QVERIFY(QFile::setPermissions(runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime()));
        qputenv("XDG_DATA_HOME",
                QFile::encodeName(QDir(home_.path()).filePath(QStringLiteral("data"))));
        // The preference file of the program's own identifier, where the later start reads it.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home_.path());
    }

    void init() {
        server_ = std::make_unique<test::TestServer>();
        server_->on("GET", "/api/home-feed", test::TestServer::json(R"({"items":[]})"));
        server_->on("GET", "/api/tv", test::TestServer::json(R"({"now":"Markets live"})"));
        prefs_ = std::make_unique<Preferences>(QString::fromLatin1(appId));
        prefs_->write(baseUrlKey, QString::fromStdString(server_->url()));
        QCOMPARE(QFileInfo(prefs_->fileName()).absolutePath(),
                 QDir(home_.path()).filePath(QString::fromLatin1(appId)));
    }

    void cleanup() {
        main_.reset();
        ReadingOptions(*prefs_).setSingleWindow(false);
        prefs_.reset();
        server_.reset();
    }

    // A new profile starts a program of its own on every start, as always.
    void offByDefault() {
        QVERIFY(!ReadingOptions(*prefs_).singleWindow());
        main_ = startMainWindow(Options{}, *prefs_);
        listenForLaterStarts(*main_, *prefs_);
        showMainWindow(*main_);
        QVERIFY(QTest::qWaitForWindowExposed(&main_->window));
        QTest::qWait(100);
        QVERIFY(!QFileInfo::exists(socketName()));
        main_->window.hide();
        QProcess later;
        startLater(later, {});
        QVERIFY2(!ended(later, 1500ms), later.readAll().constData()); // a program of its own
        later.kill();
        later.waitForFinished();
        QVERIFY(!main_->window.isVisible());
    }

    // On: listening starts after the first paint; a later start without options brings the
    // hidden window forward and ends with 0; one with options starts as always; turned off,
    // nobody listens any more.
    void laterStartBringsTheWindowForward() {
        ReadingOptions(*prefs_).setSingleWindow(true);
        main_ = startMainWindow(Options{}, *prefs_);
        listenForLaterStarts(*main_, *prefs_);
        QTest::qWait(100);
        QVERIFY(!QFileInfo::exists(socketName())); // nothing before the first paint
        showMainWindow(*main_);
        QVERIFY(QTest::qWaitForWindowExposed(&main_->window));
        QTRY_VERIFY(QFileInfo::exists(socketName()));
        QCOMPARE(QFileInfo(socketName()).absolutePath(), runtime());
        QCOMPARE(QFileInfo(socketName()).permissions() &
                     (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup |
                      QFileDevice::WriteGroup),
                 QFileDevice::Permissions());

        main_->window.hide(); // closed to the tray
        QProcess later;
        startLater(later, {});
        QVERIFY2(ended(later, 10s), "the later start did not end");
        QCOMPARE(later.exitStatus(), QProcess::NormalExit);
        QVERIFY2(later.exitCode() == 0, later.readAll().constData());
        QTRY_VERIFY(main_->window.isVisible());

        // With options: a program of its own, which ends by its -exit and leaves this
        // program's socket alone.
        main_->window.hide();
        QProcess withOptions;
        startLater(withOptions, {QStringLiteral("-exit"), QStringLiteral("700ms")});
        QVERIFY(!ended(withOptions, 400ms));
        QVERIFY(ended(withOptions, 10s));
        QCOMPARE(withOptions.exitCode(), 0);
        QVERIFY(!main_->window.isVisible());
        QVERIFY(QFileInfo::exists(socketName()));

        // A request that is not ours is dropped, and the window stays where it is.
        QLocalSocket stranger;
        stranger.connectToServer(socketName());
        QVERIFY(stranger.waitForConnected(2000));
        stranger.write("show yourself\n");
        QTRY_COMPARE(stranger.state(), QLocalSocket::UnconnectedState);
        QVERIFY(!main_->window.isVisible());

        // Off: nobody listens; a later start is a program of its own.
        main_->ui->readingOptions->setSingleWindow(false);
        QTRY_VERIFY(!QFileInfo::exists(socketName()));
        QProcess afterOff;
        startLater(afterOff, {});
        QVERIFY(!ended(afterOff, 1500ms));
        afterOff.kill();
        afterOff.waitForFinished();
        QVERIFY(!main_->window.isVisible());
    }

    // A socket file left behind by a program that ended (nobody answers on it) is taken over.
    void socketLeftBehindIsTakenOver() {
#ifndef Q_OS_UNIX
        QSKIP("a socket file is a Unix thing");
#else
        ReadingOptions(*prefs_).setSingleWindow(true);
        const QByteArray path = QFile::encodeName(socketName());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        QVERIFY(std::size_t(path.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd); // the file stays, with nobody behind it
        QVERIFY(QFileInfo::exists(socketName()));

        main_ = startMainWindow(Options{}, *prefs_);
        listenForLaterStarts(*main_, *prefs_);
        showMainWindow(*main_);
        QVERIFY(QTest::qWaitForWindowExposed(&main_->window));
        main_->window.hide();
        QProcess later;
        QTest::qWait(100);
        startLater(later, {});
        QVERIFY2(ended(later, 10s), "the later start did not end");
        QCOMPARE(later.exitCode(), 0);
        QTRY_VERIFY(main_->window.isVisible());
#endif
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "tst_single_instance.moc"
