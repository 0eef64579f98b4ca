/*
 * Keeps an icon and its menu in step with the tray choice, and decides whether closing the window
 * hides it or goes through. Nothing is built until start runs; from then on follow makes or
 * deletes icon and menu together. Whether the icon pointer is null is the shared state that both
 * the tooltip updates and the close filter ask about. The quitting flag overrides the filter, so
 * quit and a session logout close the window for real.
 */
#include "reading/tray.h"

#include "app_info.h"
#include "reading/reading_options.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

namespace vellmore::app {

QString unreadTooltip(int unread) {
    if (unread <= 0) return QStringLiteral("Vellmore: no unread releases");
    if (unread == 1) return QStringLiteral("Vellmore: 1 unread release");
    return QStringLiteral("Vellmore: %1 unread releases").arg(unread);
}

bool trayAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

TrayController::TrayController(QWidget* window, ReadingOptions& options, QObject* parent)
    : QObject(parent), window_(window), options_(options) {
    window_->installEventFilter(this);
    // Logging out closes every window: the tray must not hold the session up.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { quitting_ = true; });
    // A change before start makes no icon; start reads the choice for itself.
    connect(&options_, &ReadingOptions::trayChanged, this, [this](bool on) {
        if (started_) follow(on);
    });
}

TrayController::~TrayController() {
    // Neither has a parent and setContextMenu takes no ownership, so both are deleted here, the
    // icon first because it refers to the menu.
    delete icon_;
    delete menu_;
}

bool TrayController::startsHidden() const {
    return options_.tray() && options_.startHidden() && trayAvailable();
}

void TrayController::start() {
    if (started_) return;
    started_ = true;
    follow(options_.tray());
}

void TrayController::follow(bool on) {
    if (!on) {
        delete icon_;
        icon_ = nullptr;
        delete menu_;
        menu_ = nullptr;
        return;
    }
    if (icon_ != nullptr) return;
    menu_ = new QMenu;
    QAction* show = menu_->addAction(QStringLiteral("Show"));
    QAction* quitAction = menu_->addAction(QStringLiteral("Quit"));
    connect(show, &QAction::triggered, this, &TrayController::showWindow);
    connect(quitAction, &QAction::triggered, this, &TrayController::quit);
    icon_ = new QSystemTrayIcon(QApplication::windowIcon());
    icon_->setContextMenu(menu_);
    // unreadChanged asks for no count while there is no icon, so the stored number may be old by
    // now.
    if (counter_) unread_ = counter_();
    icon_->setToolTip(unreadTooltip(unread_));
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    showWindow();
            });
    icon_->show();
}

void TrayController::setUnread(int unread) {
    unread_ = unread;
    if (icon_ != nullptr) icon_->setToolTip(unreadTooltip(unread_));
}

void TrayController::setUnreadCounter(std::function<int()> count) {
    counter_ = std::move(count);
    unreadChanged();
}

void TrayController::unreadChanged() {
    if (icon_ != nullptr && counter_) setUnread(counter_());
}

void TrayController::showWindow() {
    window_->show();
    if (window_->isMinimized())
        window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->raise();
    window_->activateWindow();
}

void TrayController::quit() {
    // Must be set before close, or closesToTray would still be true and the close would become a
    // hide.
    quitting_ = true;
    window_->close();
    QCoreApplication::quit();
}

bool TrayController::closesToTray() const {
    return !quitting_ && icon_ != nullptr && options_.tray() && trayAvailable();
}

bool TrayController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Close && closesToTray()) {
        // Ignoring the event refuses the close; returning true keeps it from the window's own
        // handler.
        event->ignore();
        window_->hide();
        return true;
    }
    return false;
}

} // namespace vellmore::app
