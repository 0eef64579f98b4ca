// The tray icon, while "Show in the system tray" is on and the desktop has a tray: its tooltip
// counts the unread releases of the wire on screen, a click or the menu's Show brings the window
// back, and the menu's Quit ends the program. While it is there, closing the window hides it to
// the tray instead of ending the program; Ctrl+Q (quit) still ends it. Without a tray, closing
// ends the program as usual and the window always starts shown. UI thread only.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace vellmore::app {

class ReadingOptions;

// "Vellmore: no unread releases", "Vellmore: 1 unread release", "Vellmore: 12 unread releases".
QString unreadTooltip(int unread);

class TrayController final : public QObject {
    Q_OBJECT

  public:
    // `window` is the main window; the controller follows the options' tray choice from now on.
    TrayController(QWidget* window, ReadingOptions& options, QObject* parent = nullptr);
    ~TrayController() override;

    // Whether the window should stay hidden at start: the choice is on and there is a tray to
    // bring it back from.
    bool startsHidden() const;

    // Makes the icon now when the choice is on (start-up calls it after the first paint, or at
    // once when the window starts hidden).
    void start();

    void setUnread(int unread);
    // Where the unread count comes from. It is asked only while the icon is shown, since
    // counting walks the whole wire.
    void setUnreadCounter(std::function<int()> count);
    // The wire or what was opened has changed: the tooltip follows while the icon is shown.
    void unreadChanged();

    // Shows, raises and activates the window.
    void showWindow();
    // Ends the program: the window closes for good and the event loop ends.
    void quit();

    // The icon, while it is shown (null otherwise).
    QSystemTrayIcon* icon() const { return icon_; }
    QMenu* menu() const { return menu_; }
    // Whether closing the window now hides it instead.
    bool closesToTray() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void follow(bool on);

    QWidget* window_;
    ReadingOptions& options_;
    bool started_ = false;
    bool quitting_ = false;
    int unread_ = 0;
    std::function<int()> counter_;
    QSystemTrayIcon* icon_ = nullptr;
    QMenu* menu_ = nullptr;
};

// Whether a tray is there to hold an icon (an X11 tray host or a StatusNotifier watcher).
bool trayAvailable();

} // namespace vellmore::app
