// The Settings tab's "Reading" group: how often the wire refreshes itself, notices of new
// releases, the tray icon, starting where the last run left off, one window per profile, and
// the Night theme. Every change is stored at once through the reading options, which the rest
// of the program follows.
#pragma once

#include <QGroupBox>

#include <vector>

class QButtonGroup;
class QCheckBox;
class QRadioButton;

namespace vellmore::app {

class NightThemeChoice;
class NotifyScopeChoice;
class ReadingOptions;

// A group box titled "Reading" (screen readers hear the choices inside it as its members).
class ReadingSettings final : public QGroupBox {
    Q_OBJECT

  public:
    explicit ReadingSettings(ReadingOptions& options, QWidget* parent = nullptr);

    // One radio button per interval: Off, 2, 5, 15, 30 and 60 minutes (arrow keys move
    // between them).
    const std::vector<QRadioButton*>& intervalChoices() const { return refresh_; }
    QCheckBox* notifyChoice() const { return notify_; }
    NotifyScopeChoice* notifyScopeChoice() const { return notifyScope_; }
    QCheckBox* trayChoice() const { return tray_; }
    QCheckBox* startHiddenChoice() const { return startHidden_; }
    QCheckBox* restoreChoice() const { return restore_; }
    QCheckBox* singleWindowChoice() const { return singleWindow_; }
    NightThemeChoice* nightChoice() const { return night_; }

  private:
    ReadingOptions& options_;
    std::vector<QRadioButton*> refresh_;
    QCheckBox* notify_ = nullptr;
    NotifyScopeChoice* notifyScope_ = nullptr;
    QCheckBox* tray_ = nullptr;
    QCheckBox* startHidden_ = nullptr;
    QCheckBox* restore_ = nullptr;
    QCheckBox* singleWindow_ = nullptr;
    NightThemeChoice* night_ = nullptr;
};

} // namespace vellmore::app
