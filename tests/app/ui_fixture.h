// Shared pieces of the widget tests: the main window built as start-up builds it, and lookups.
#pragma once

#include "tasks.h"
#include "vellmore_ui.h"

#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace vellmore::app::testing {

// The window and its record, built against the preference store's server URL. Destroying it
// stops every background task first, as the program does.
struct TestWindow {
    explicit TestWindow(Preferences& prefs) {
        ui = newUI(prefs, &widget);
        auto* content = new QVBoxLayout(&widget);
        content->setContentsMargins(0, 0, 0, 0);
        content->addWidget(ui->tabs);
    }
    ~TestWindow() { stopAllTasks(); }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    // Shows the window at the size and waits until it is on screen.
    bool showAt(int width, int height) {
        widget.resize(width, height);
        widget.show();
        return QTest::qWaitForWindowExposed(&widget);
    }

    QWidget widget;
    std::unique_ptr<vellmoreUI> ui;
};

// Points the preference stores of this test process at a folder of its own, removed at the end.
class TemporarySettings {
  public:
    TemporarySettings() {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    }
    bool isValid() const { return dir_.isValid(); }

  private:
    QTemporaryDir dir_;
};

inline QPushButton* buttonNamed(QWidget* root, const QString& text) {
    for (auto* b : root->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

} // namespace vellmore::app::testing
