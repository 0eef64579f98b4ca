// Windows: a notice is the notification area's balloon, which Windows 10 and later show as a
// toast. The balloon needs an icon in the notification area, so the notifier shows one of its
// own while a notice is up and removes it when the notice is clicked or has timed out.
#include "reading/release_notifier.h"

#include "app_info.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTimer>

namespace vellmore::app {

namespace {

// How long a balloon asks to stay; Windows may show it for longer (its accessibility setting),
// and the icon goes some time after.
constexpr int balloonMs = 10'000;
constexpr int iconLingerMs = 30'000;

} // namespace

void ReleaseNotifier::post(Notice notice) {
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages()) {
        emit noticeSettled(false);
        return;
    }
    if (balloon_ == nullptr) {
        balloon_ = new QSystemTrayIcon(QApplication::windowIcon(), this);
        balloon_->setToolTip(QString::fromLatin1(windowTitle));
        const auto open = [this] {
            const std::int64_t release = balloonRelease_;
            if (balloon_ != nullptr) balloon_->hide();
            if (release != 0) emit activated(release);
        };
        connect(balloon_, &QSystemTrayIcon::messageClicked, this, open);
        // Clicking the icon itself opens the newest release too.
        connect(balloon_, &QSystemTrayIcon::activated, this,
                [open](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger) open();
                });
        auto* linger = new QTimer(balloon_);
        linger->setObjectName(QStringLiteral("balloonLinger"));
        linger->setSingleShot(true);
        connect(linger, &QTimer::timeout, balloon_, &QSystemTrayIcon::hide);
    }
    balloonRelease_ = notice.release;
    balloon_->show();
    // The balloon shows plain text only.
    balloon_->showMessage(notice.summary, notice.body, QSystemTrayIcon::Information, balloonMs);
    if (auto* linger = balloon_->findChild<QTimer*>(QStringLiteral("balloonLinger")))
        linger->start(iconLingerMs);
    emit noticeSettled(true);
}

// The freedesktop service's signals, which Windows has no source of.
void ReleaseNotifier::actionInvoked(uint, const QString&) {}

void ReleaseNotifier::notificationClosed(uint, uint) {}

} // namespace vellmore::app
