// vellmore-notification-recorder: a desktop notification service for tests. It owns
// org.freedesktop.Notifications on the session bus it finds (a private one from dbus-run-session
// in tests), answers Notify, GetCapabilities, GetServerInformation and CloseNotification, and
// writes every Notify call as one line of JSON. It can invoke an action of a notification, which
// emits ActionInvoked and then NotificationClosed as a desktop would after a click.
//
//   vellmore-notification-recorder [--record FILE] [--timeout SECONDS] [--capabilities LIST]
//
// It prints "ready" on standard output once it owns the name (records go after it when no
// --record file is given), reads commands from standard input, one per line:
//   invoke [ID [ACTION]]   emit ActionInvoked(ID, ACTION); ID 0 or none: the last notification,
//                          ACTION "default" when none
//   close ID               close a notification as if it expired (NotificationClosed reason 1)
// and exits with status 0 when standard input ends (its parent closed it or went away) or the
// time-out (default 300 seconds) runs out; with status 1 when there is no session bus or the name
// is owned already, and 2 on a bad argument. The same actions are on the bus at
// /app/vellmore/NotificationRecorder, interface app.vellmore.NotificationRecorder:
// Invoke(u id, s action) -> u (the id acted on, 0 if none is open) and Count() -> u (Notify
// calls so far).
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kControlPath = QStringLiteral("/app/vellmore/NotificationRecorder");

// Closing reasons of the notification protocol.
constexpr uint kExpired = 1;
constexpr uint kDismissed = 2;
constexpr uint kClosedByCall = 3;

QJsonValue hintToJson(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        // A structure or array, such as image data: only its D-Bus type is kept.
        return QJsonObject{
            {QStringLiteral("signature"), value.value<QDBusArgument>().currentSignature()}};
    }
    if (value.metaType() == QMetaType::fromType<uchar>()) {
        return static_cast<int>(value.value<uchar>());
    }
    if (value.metaType() == QMetaType::fromType<QByteArray>()) {
        return QString::fromLatin1(value.toByteArray().toBase64());
    }
    return QJsonValue::fromVariant(value);
}

class Notifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

  public:
    Notifications(QFile* out, QStringList capabilities)
        : out_(out), capabilities_(std::move(capabilities)) {}

    // Emits ActionInvoked for an open notification (id 0: the last one), then closes it unless it
    // asked to stay. Returns the id acted on, or 0 when there is no such open notification.
    uint invoke(uint id, const QString& action) {
        if (id == 0) {
            id = last_;
        }
        if (id == 0 || !open_.contains(id)) {
            return 0;
        }
        emit ActionInvoked(id, action);
        if (!resident_.contains(id)) {
            close(id, kDismissed);
        }
        return id;
    }

    bool close(uint id, uint reason) {
        if (!open_.remove(id)) {
            return false;
        }
        resident_.remove(id);
        emit NotificationClosed(id, reason);
        return true;
    }

    uint count() const { return count_; }

  public Q_SLOTS:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout) {
        const uint id = replacesId != 0 && open_.contains(replacesId) ? replacesId : ++lastIssued_;
        open_.insert(id);
        if (hints.value(QStringLiteral("resident")).toBool()) {
            resident_.insert(id);
        } else {
            resident_.remove(id);
        }
        last_ = id;
        ++count_;

        QJsonObject hintsJson;
        for (auto it = hints.begin(); it != hints.end(); ++it) {
            hintsJson.insert(it.key(), hintToJson(it.value()));
        }
        const QJsonObject record{{QStringLiteral("id"), static_cast<qint64>(id)},
                                 {QStringLiteral("app_name"), appName},
                                 {QStringLiteral("replaces_id"), static_cast<qint64>(replacesId)},
                                 {QStringLiteral("app_icon"), appIcon},
                                 {QStringLiteral("summary"), summary},
                                 {QStringLiteral("body"), body},
                                 {QStringLiteral("actions"), QJsonArray::fromStringList(actions)},
                                 {QStringLiteral("hints"), hintsJson},
                                 {QStringLiteral("expire_timeout"), expireTimeout}};
        out_->write(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
        out_->flush();
        return id;
    }

    QStringList GetCapabilities() { return capabilities_; }

    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("Vellmore tests");
        version = QStringLiteral("1.0");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("vellmore-notification-recorder");
    }

    void CloseNotification(uint id) { close(id, kClosedByCall); }

  Q_SIGNALS:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString& actionKey);

  private:
    QFile* out_;
    QStringList capabilities_;
    QSet<uint> open_;
    QSet<uint> resident_;
    uint lastIssued_ = 0;
    uint last_ = 0;
    uint count_ = 0;
};

// What a test can ask of the recorder over the bus.
class Control : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.vellmore.NotificationRecorder")

  public:
    explicit Control(Notifications* notifications) : notifications_(notifications) {}

  public Q_SLOTS:
    uint Invoke(uint id, const QString& action) {
        return notifications_->invoke(id, action.isEmpty() ? QStringLiteral("default") : action);
    }
    uint Count() { return notifications_->count(); }

  private:
    Notifications* notifications_;
};

// Reads commands from standard input and quits the application at its end.
class CommandReader : public QObject {
  public:
    explicit CommandReader(Notifications* notifications)
        : notifications_(notifications), notifier_(STDIN_FILENO, QSocketNotifier::Read) {
        connect(&notifier_, &QSocketNotifier::activated, this, &CommandReader::readSome);
    }

  private:
    void readSome() {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            notifier_.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending_.append(buffer, static_cast<qsizetype>(n));
        for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
            const QString line = QString::fromUtf8(pending_.left(end)).trimmed();
            pending_.remove(0, end + 1);
            run(line.split(QLatin1Char(' '), Qt::SkipEmptyParts));
        }
    }

    void run(const QStringList& words) {
        if (words.isEmpty()) {
            return;
        }
        const uint id = words.size() > 1 ? words[1].toUInt() : 0;
        if (words[0] == QLatin1String("invoke")) {
            notifications_->invoke(id, words.size() > 2 ? words[2] : QStringLiteral("default"));
        } else if (words[0] == QLatin1String("close")) {
            notifications_->close(id, kExpired);
        } else {
            std::fprintf(stderr, "vellmore-notification-recorder: unknown command: %s\n",
                         qPrintable(words[0]));
        }
    }

    Notifications* notifications_;
    QSocketNotifier notifier_;
    QByteArray pending_;
};

int usage(const char* message) {
    std::fprintf(stderr,
                 "vellmore-notification-recorder: %s\n"
                 "Usage: vellmore-notification-recorder [--record FILE] [--timeout SECONDS] "
                 "[--capabilities LIST]\n",
                 message);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString recordPath;
    int timeoutSeconds = 300;
    QStringList capabilities = {QStringLiteral("body"), QStringLiteral("actions")};
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (i + 1 >= args.size()) {
            return usage("every option needs a value");
        }
        const QString value = args[++i];
        if (arg == QLatin1String("--record")) {
            recordPath = value;
        } else if (arg == QLatin1String("--timeout")) {
            bool ok = false;
            timeoutSeconds = value.toInt(&ok);
            if (!ok || timeoutSeconds <= 0) {
                return usage("--timeout needs a positive number of seconds");
            }
        } else if (arg == QLatin1String("--capabilities")) {
            capabilities = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else {
            return usage("unknown option");
        }
    }

    QFile out;
    const bool opened = recordPath.isEmpty() ? out.open(stdout, QIODevice::WriteOnly)
                                             : (out.setFileName(recordPath),
                                                out.open(QIODevice::WriteOnly | QIODevice::Append));
    if (!opened) {
        std::fprintf(stderr, "vellmore-notification-recorder: cannot write %s\n",
                     qPrintable(recordPath));
        return 1;
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "vellmore-notification-recorder: no session bus: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    Notifications notifications(&out, capabilities);
    Control control(&notifications);
    if (!bus.registerObject(kPath, &notifications,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) ||
        !bus.registerObject(kControlPath, &control, QDBusConnection::ExportAllSlots)) {
        std::fprintf(stderr, "vellmore-notification-recorder: cannot register objects\n");
        return 1;
    }
    if (!bus.registerService(kService)) {
        std::fprintf(stderr, "vellmore-notification-recorder: cannot own %s: %s\n",
                     qPrintable(kService), qPrintable(bus.lastError().message()));
        return 1;
    }

    CommandReader commands(&notifications);
    QTimer::singleShot(std::chrono::seconds(timeoutSeconds), &app, &QCoreApplication::quit);
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    const int status = app.exec();
    bus.unregisterService(kService);
    return status;
}

#include "notification_recorder_main.moc"
