#include "window/single_instance.h"

#include "reading/reading_options.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <memory>

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace vellmore::app {

namespace {

const QByteArray request = QByteArrayLiteral("vellmore show\n");
const QByteArray answer = QByteArrayLiteral("shown\n");
constexpr int requestTimeoutMs = 2000;

// Whether the process at the other end of `socket` runs as this user (where the platform
// tells; elsewhere the socket is the user's alone).
bool peerIsThisUser(const QLocalSocket& socket) {
#ifdef Q_OS_LINUX
    ucred cred{};
    socklen_t length = sizeof cred;
    const auto fd = int(socket.socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
    return cred.uid == geteuid();
#else
    Q_UNUSED(socket);
    return true;
#endif
}

QString userName() {
    QString name = qEnvironmentVariable("USER");
    if (name.isEmpty()) name = qEnvironmentVariable("USERNAME");
    return name;
}

} // namespace

QString instanceSocketName(const QString& profileFile) {
    const QByteArray key =
        QCryptographicHash::hash(QDir::cleanPath(profileFile).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    const QString file = QStringLiteral("vellmore-") + QString::fromLatin1(key);
#ifdef Q_OS_UNIX
    // Qt makes sure the runtime folder is the user's own, mode 0700.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) return QDir(runtime).filePath(file + QStringLiteral(".socket"));
#endif
    return file + QLatin1Char('-') + userName();
}

bool forwardToRunningInstance(const QString& name, std::chrono::milliseconds timeout) {
    QLocalSocket socket;
    socket.connectToServer(name);
    const int ms = int(timeout.count());
    if (!socket.waitForConnected(ms) || !peerIsThisUser(socket)) return false;
    socket.write(request);
    if (!socket.waitForBytesWritten(ms)) return false;
    QByteArray got;
    while (got.size() < answer.size() && socket.waitForReadyRead(ms))
        got += socket.read(answer.size() - got.size());
    return got == answer;
}

InstanceServer::InstanceServer(QString name, std::function<void()> bringForward, QObject* parent)
    : QObject(parent), name_(std::move(name)), bringForward_(std::move(bringForward)) {}

InstanceServer::~InstanceServer() {
    close();
}

bool InstanceServer::listen() {
    if (isListening()) return true;
    if (server_ == nullptr) {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = server_->nextPendingConnection())
                serve(socket);
        });
    }
    // Another program of this profile listens already: it keeps the name. (Listening for the
    // user alone puts the socket in place by renaming, which would take the name over.)
    QLocalSocket probe;
    probe.connectToServer(name_);
    if (probe.waitForConnected(200)) return false;
    // A socket file left behind by a program that ended: nobody answers on it.
    QLocalServer::removeServer(name_);
    return server_->listen(name_);
}

void InstanceServer::close() {
    if (server_ != nullptr) server_->close();
}

bool InstanceServer::isListening() const {
    return server_ != nullptr && server_->isListening();
}

void InstanceServer::serve(QLocalSocket* socket) {
    socket->setParent(this);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peerIsThisUser(*socket)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // A request is one short line; anything else, or nothing in time, ends the connection.
    QTimer::singleShot(requestTimeoutMs, socket, [socket] { socket->abort(); });
    auto received = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, received] {
        *received += socket->read(request.size() - received->size());
        if (!request.startsWith(*received)) {
            socket->abort();
            return;
        }
        if (*received != request) return;
        if (bringForward_) bringForward_();
        socket->write(answer);
        socket->flush();
        socket->disconnectFromServer();
        emit forwarded();
    });
}

namespace {

// Listens once the window has been painted (or, when it starts hidden, once the event loop
// runs), while the choice is on, and follows the choice from then on.
class SingleInstanceStart final : public QObject {
  public:
    SingleInstanceStart(QWidget& window, ReadingOptions& options, InstanceServer* server,
                        bool startsHidden)
        : QObject(&window), options_(options), server_(server) {
        window.installEventFilter(this);
        if (startsHidden) QTimer::singleShot(0, this, [this] { begin(); });
        connect(&options_, &ReadingOptions::singleWindowChanged, this, [this](bool on) {
            if (!started_) return;
            if (on)
                server_->listen();
            else
                server_->close();
        });
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !started_) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { begin(); });
        }
        return false;
    }

  private:
    void begin() {
        if (started_) return;
        started_ = true;
        if (options_.singleWindow()) server_->listen();
    }

    ReadingOptions& options_;
    QPointer<InstanceServer> server_;
    bool started_ = false;
};

} // namespace

void installSingleInstance(QWidget& window, ReadingOptions& options, const QString& name,
                           std::function<void()> bringForward, bool startsHidden) {
    auto* server = new InstanceServer(name, std::move(bringForward), &window);
    new SingleInstanceStart(window, options, server, startsHidden);
}

} // namespace vellmore::app
