// The Settings tab: the server (saved for this run and the next ones), the daily brief
// subscription and the about text. Its groups stand one below the other in one column; further
// groups go below the existing ones, above the about text.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vellmore::app {

struct vellmoreUI;

class Preferences;
class WireState;

class SettingsTab final : public QWidget {
    Q_OBJECT

  public:
    SettingsTab(WireState& state, Preferences& preferences, QWidget* parent = nullptr);

    // The server entry: the current client's base URL, any password hidden.
    QLineEdit* serverEntry() const { return server_; }

    // Adds a group of controls below the existing groups, above the about text.
    void addGroup(QWidget* group);

  signals:
    // "Save server" replaced the state's client and stored its base URL.
    void serverSaved();

  private:
    void saveServer();
    void subscribe();

    WireState& state_;
    Preferences& preferences_;
    QVBoxLayout* column_ = nullptr;
    QLineEdit* server_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLabel* briefNote_ = nullptr;
    QLabel* about_ = nullptr;
};

// Builds the Settings tab (called by newUI).
SettingsTab* settings(vellmoreUI& ui);

} // namespace vellmore::app
