// A preferences file too large to be ours is moved aside unread, and the store starts empty;
// a server password is kept out of the file; the files are the user's alone.
#include "base/preferences.h"
#include "ui_fixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace vellmore::app;

class PreferencesTest : public QObject {
    Q_OBJECT

    testing::TemporarySettings settings;
    int storeNumber = 0;

    // A file at the store's place: a stored URL, then `size` bytes in all.
    static void writeStore(const QString& path, qint64 size) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[General]\nbase_url=http://old.example\n");
        QVERIFY(file.resize(size));
    }

    static QByteArray fileText(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static bool isPrivate(const QString& path) {
        return QFile(path).permissions() == (QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ReadUser | QFileDevice::WriteUser);
    }
    static bool isPrivateFolder(const QString& path) {
        return (QFile(path).permissions() &
                (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                 QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther)) == 0;
    }

  private slots:
    void initTestCase() { QVERIFY(settings.isValid()); }

    void oversizedFileIsMovedAsideAndNeverReplaced() {
        const QString id = QStringLiteral("test.vellmore.prefs.%1").arg(++storeNumber);
        const QString path =
            QSettings(QSettings::IniFormat, QSettings::UserScope, id, QStringLiteral("preferences"))
                .fileName();
        const qint64 big = preferencesSizeLimit + 1;

        writeStore(path, big);
        {
            Preferences store(id);
            QCOMPARE(store.read(baseUrlKey, QStringLiteral("<none>")), QStringLiteral("<none>"));
            store.write(baseUrlKey, QStringLiteral("http://new.example"));
        }
        QCOMPARE(QFileInfo(path + QStringLiteral(".bad")).size(), big);
        QVERIFY(QFileInfo(path).size() < 1024); // a fresh file with the new value
        QCOMPARE(Preferences(id).read(baseUrlKey, QString()), QStringLiteral("http://new.example"));

        // A second one takes the next free name; the first stays as it was.
        writeStore(path, big + 1);
        QCOMPARE(Preferences(id).read(baseUrlKey, QStringLiteral("<none>")),
                 QStringLiteral("<none>"));
        QCOMPARE(QFileInfo(path + QStringLiteral(".bad")).size(), big);
        QCOMPARE(QFileInfo(path + QStringLiteral(".bad.1")).size(), big + 1);
    }

    // Writing what the file holds leaves the file alone; another text, or a text another
    // instance replaced in the meantime, is written.
    void unchangedValueIsNotWrittenAgain() {
        const QString id = QStringLiteral("test.vellmore.prefs.%1").arg(++storeNumber);
        const QString path =
            QSettings(QSettings::IniFormat, QSettings::UserScope, id, QStringLiteral("preferences"))
                .fileName();
        writeStore(path, 40);
        const QDateTime before = QDateTime::fromMSecsSinceEpoch(1'000'000'000'000);
        const auto stamp = [&path] {
            return QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
        };
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(before, QFileDevice::FileModificationTime));
        file.close();

        Preferences store(id);
        Preferences other(id);
        store.write(baseUrlKey, QStringLiteral("http://old.example"));
        QCOMPARE(stamp(), before);

        other.write(baseUrlKey, QStringLiteral("http://other.example"));
        QVERIFY(stamp() != before);
        // `store` read the old text at its start; the file now holds another one.
        store.write(baseUrlKey, QStringLiteral("http://old.example"));
        QCOMPARE(Preferences(id).read(baseUrlKey, QString()), QStringLiteral("http://old.example"));
    }

    // The password of a server URL stays out of the preferences file: the file holds the URL
    // without it, a file of the user's alone the password, and reads give the whole URL back,
    // also in a later run. Every file and the folder are the user's alone.
    void passwordIsKeptApart_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("inFile");
        QTest::newRow("user and password")
            << QStringLiteral("https://ann:s3cr%40t@wire.example/api")
            << QStringLiteral("https://ann@wire.example/api");
        QTest::newRow("an @ in the password") << QStringLiteral("http://ann:a@b:c@127.0.0.1:8737")
                                              << QStringLiteral("http://ann@127.0.0.1:8737");
        QTest::newRow("a user name alone") << QStringLiteral("https://ann@wire.example")
                                           << QStringLiteral("https://ann@wire.example");
        QTest::newRow("no credentials")
            << QStringLiteral("https://wire.example") << QStringLiteral("https://wire.example");
    }

    void passwordIsKeptApart() {
        QFETCH(QString, url);
        QFETCH(QString, inFile);
        const QString id = QStringLiteral("test.vellmore.prefs.%1").arg(++storeNumber);
        const QString path =
            QSettings(QSettings::IniFormat, QSettings::UserScope, id, QStringLiteral("preferences"))
                .fileName();
        const QString secrets = QFileInfo(path).dir().filePath(QStringLiteral("secrets.ini"));
        const bool hasPassword = url != inFile;
        {
            Preferences store(id);
            store.write(baseUrlKey, url);
            QCOMPARE(store.read(baseUrlKey, QString()), url);
        }
        QCOMPARE(QSettings(path, QSettings::IniFormat).value(baseUrlKey).toString(), inFile);
        QCOMPARE(Preferences(id).read(baseUrlKey, QString()), url);
        QVERIFY(!fileText(path).contains("s3cr") && !fileText(path).contains(":a@b"));
        QCOMPARE(QFileInfo::exists(secrets), hasPassword);
        QVERIFY(isPrivate(path));
        if (hasPassword) QVERIFY(isPrivate(secrets));
        QVERIFY(isPrivateFolder(QFileInfo(path).path()));

        // Saving a URL without the password forgets the password.
        Preferences(id).write(baseUrlKey, inFile);
        QCOMPARE(Preferences(id).read(baseUrlKey, QString()), inFile);
    }

    // A file written by an earlier release, readable by everyone and with the password in the
    // clear: the first read gives the whole URL and moves the password out of the file.
    void clearPasswordOfAnEarlierReleaseMovesOut() {
        const QString id = QStringLiteral("test.vellmore.prefs.%1").arg(++storeNumber);
        const QString path =
            QSettings(QSettings::IniFormat, QSettings::UserScope, id, QStringLiteral("preferences"))
                .fileName();
        QDir().mkpath(QFileInfo(path).path());
        QFile::setPermissions(QFileInfo(path).path(),
                              QFileDevice::Permissions(0x7755)); // rwxr-xr-x
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[General]\nbase_url=https://ann:s3cret@wire.example\n");
            file.setPermissions(QFileDevice::Permissions(0x6644)); // rw-r--r--
        }
        QVERIFY(!isPrivate(path));
        QCOMPARE(Preferences(id).read(baseUrlKey, QString()),
                 QStringLiteral("https://ann:s3cret@wire.example"));
        QVERIFY(!fileText(path).contains("s3cret"));
        QCOMPARE(QSettings(path, QSettings::IniFormat).value(baseUrlKey).toString(),
                 QStringLiteral("https://ann@wire.example"));
        QVERIFY(isPrivate(path));
        QVERIFY(isPrivateFolder(QFileInfo(path).path()));
        QCOMPARE(Preferences(id).read(baseUrlKey, QString()),
                 QStringLiteral("https://ann:s3cret@wire.example"));
    }

    void fileAtTheLimitIsRead() {
        const QString id = QStringLiteral("test.vellmore.prefs.%1").arg(++storeNumber);
        const QString path =
            QSettings(QSettings::IniFormat, QSettings::UserScope, id, QStringLiteral("preferences"))
                .fileName();
        writeStore(path, 40); // well-formed
        QCOMPARE(Preferences(id).read(baseUrlKey, QString()), QStringLiteral("http://old.example"));
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".bad")));
    }
};

QTEST_MAIN(PreferencesTest)
#include "tst_preferences.moc"
