// One window per profile, when the reader chooses it ("Reuse the open window on a new start",
// off by default): the running program listens on a local socket of its own,
// and a later start on the same profile without command-line options asks it to bring its window
// forward (from the tray too) and ends with status 0. Starts with options start as always.
//
// The socket is the user's and the profile's: on Unix a socket file named after the profile's
// preference file in the user's runtime folder (mode 0700), created for the user alone, and each
// side checks that the other end is a process of the same user; elsewhere a name with the same
// parts, open to the user alone. UI thread only.
#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QLocalServer;
class QLocalSocket;

namespace vellmore::app {

class ReadingOptions;

// The socket's name for the profile whose preferences are kept in `profileFile`.
QString instanceSocketName(const QString& profileFile);

// Asks the program listening on `name` to bring its window forward: true once it said it did
// within `timeout`. False when nobody listens (the caller then starts as usual).
bool forwardToRunningInstance(const QString& name, std::chrono::milliseconds timeout);

// The running program's end: while listening, each request of a process of this user brings
// the window forward (through `bringForward`) and is answered.
class InstanceServer final : public QObject {
    Q_OBJECT

  public:
    InstanceServer(QString name, std::function<void()> bringForward, QObject* parent = nullptr);
    ~InstanceServer() override;

    // Starts listening, unless another program answers on the name (a socket file left by a
    // program that ended is removed first); false when it does not listen.
    bool listen();
    void close();
    bool isListening() const;

  signals:
    // A request was answered: the window was brought forward.
    void forwarded();

  private:
    void serve(QLocalSocket* socket);

    QString name_;
    std::function<void()> bringForward_;
    QLocalServer* server_ = nullptr;
};

// Listens while "Reuse the open window on a new start" is on: from one turn of the
// event loop after the window's first paint (or, with `startsHidden`, the window waiting in the
// tray, one turn after the loop starts), and from the moment the choice is turned on; turning
// it off stops listening.
void installSingleInstance(QWidget& window, ReadingOptions& options, const QString& name,
                           std::function<void()> bringForward, bool startsHidden);

} // namespace vellmore::app
