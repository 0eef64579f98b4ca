// The Settings tab's "Reading" group: how often the wire refreshes itself, notices of new
// releases, the tray icon, and starting where the last run left off. Every change is stored
// at once through the reading options, which the rest of the program follows.
#pragma once

#include <QGroupBox>

class QCheckBox;
class QSpinBox;

namespace vellmore::app {

class ReadingOptions;

// A group box titled "Reading" (screen readers hear the choices inside it as its members).
class ReadingSettings final : public QGroupBox {
    Q_OBJECT

  public:
    explicit ReadingSettings(ReadingOptions& options, QWidget* parent = nullptr);

    // Off, 2, 5, 15, 30 or 60 minutes, stepped with Up and Down.
    QSpinBox* refreshChoice() const { return refresh_; }
    QCheckBox* notifyChoice() const { return notify_; }
    QCheckBox* trayChoice() const { return tray_; }
    QCheckBox* startHiddenChoice() const { return startHidden_; }
    QCheckBox* restoreChoice() const { return restore_; }

  private:
    ReadingOptions& options_;
    QSpinBox* refresh_ = nullptr;
    QCheckBox* notify_ = nullptr;
    QCheckBox* tray_ = nullptr;
    QCheckBox* startHidden_ = nullptr;
    QCheckBox* restore_ = nullptr;
};

} // namespace vellmore::app
