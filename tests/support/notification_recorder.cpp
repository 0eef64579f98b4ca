/*
 * Runs the recorder program as a child process and talks to it over three channels: commands go to
 * its standard input, the "ready" line comes back on its standard output, and the notifications
 * are read from a file in a temporary folder. start() has to succeed before commands or records
 * mean anything. Closing the child's input is what ends it, in stop() or the destructor.
 */
#include "support/notification_recorder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

namespace vellmore::test {

// recordPath_ is built from dir_, so dir_ has to stay declared before it in the class.
NotificationRecorder::NotificationRecorder(QString program)
    : program_(program.isEmpty() ? QStringLiteral(VELLMORE_NOTIFICATION_RECORDER) : program),
      recordPath_(dir_.filePath(QStringLiteral("notifications.jsonl"))) {}

NotificationRecorder::~NotificationRecorder() {
    stop();
}

bool NotificationRecorder::start(const QStringList& arguments, int timeoutMs) {
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder: ") + dir_.errorString();
        return false;
    }
    // Kept apart so that error messages cannot mix with the output searched for "ready"; they are
    // read separately for error().
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(program_, QStringList{QStringLiteral("--record"), recordPath_} + arguments);
    // One deadline covers both waits: if starting takes 300 ms of 10000, 9700 remain for "ready".
    QDeadlineTimer deadline(timeoutMs);
    if (!process_.waitForStarted(static_cast<int>(deadline.remainingTime()))) {
        error_ = program_ + QStringLiteral(": ") + process_.errorString();
        return false;
    }
    // Set before "ready" is seen, so that stop() also ends a child that started but never got that
    // far.
    started_ = true;
    QByteArray out;
    // The output is collected because the line may arrive in pieces.
    while (!out.contains("ready\n")) {
        if (!process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            // A child that is just exiting gets a moment to finish, so that its error message can
            // be read.
            process_.waitForFinished(100);
            error_ = QStringLiteral("the notification recorder did not get ready: ") +
                     QString::fromLocal8Bit(process_.readAllStandardError()).trimmed();
            return false;
        }
        out += process_.readAllStandardOutput();
    }
    return true;
}

QList<QJsonObject> NotificationRecorder::records() const {
    QList<QJsonObject> out;
    QFile file(recordPath_);
    if (!file.open(QIODevice::ReadOnly)) {
        return out;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The newline after the last record leaves an empty piece at the end of the split.
        if (!line.isEmpty()) {
            out.append(QJsonDocument::fromJson(line).object());
        }
    }
    return out;
}

bool NotificationRecorder::waitForRecords(int n, int timeoutMs) const {
    QDeadlineTimer deadline(timeoutMs);
    while (records().size() < n) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Events have to run during the wait, or code under test that needs this thread's event
        // loop could not send its notification.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

void NotificationRecorder::send(const QByteArray& command) {
    process_.write(command + '\n');
    // QProcess buffers writes, and a test may not return to the event loop soon. This only waits
    // for the bytes to leave; the recorder may carry out the command later.
    process_.waitForBytesWritten(1000);
}

void NotificationRecorder::invoke(uint id, const QString& action) {
    send("invoke " + QByteArray::number(id) + ' ' + action.toUtf8());
}

void NotificationRecorder::close(uint id) {
    send("close " + QByteArray::number(id));
}

int NotificationRecorder::stop(int timeoutMs) {
    if (!started_) {
        return -1;
    }
    if (process_.state() != QProcess::NotRunning) {
        // The recorder quits when its input ends. After an earlier stop() the process is no longer
        // running, so a second call just reads the result again.
        process_.closeWriteChannel();
    }
    if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(timeoutMs)) {
        process_.kill();
        process_.waitForFinished(1000);
        return -1;
    }
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

} // namespace vellmore::test
