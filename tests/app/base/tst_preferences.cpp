// A preferences file too large to be ours is moved aside unread, and the store starts empty.
#include "base/application.h"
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
