// Shared pieces of the widget tests: the main window built as start-up builds it, and lookups.
#pragma once

#include "base/app_store.h"
#include "base/client_text.h"
#include "base/preferences.h"
#include "base/tasks.h"
#include "core/vellmore_ui.h"
#include "core/wire_state.h"
#include "support/test_server.h"
#include "vavavud/answer_view.h"
#include "vavavud/overlay.h"
#include "vavavud/vavavud_panel.h"
#include "window/window_content.h"
#include "wire/feed_load.h"
#include "wire/narrow_pages.h"
#include "wire/story_view.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

namespace vellmore::app::testing {

// The window and its record, built against the preference store's server URL. Destroying it
// stops every background task first, as the program does, then the window, then the record.
struct TestWindow {
    explicit TestWindow(Preferences& prefs) { ui = newWindowContent(prefs, &widget); }
    ~TestWindow() { stopAllTasks(); }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    // Shows the window at the size and waits until it is on screen.
    bool showAt(int width, int height) {
        widget.resize(width, height);
        widget.show();
        return QTest::qWaitForWindowExposed(&widget);
    }

    std::unique_ptr<vellmoreUI> ui; // declared before the window: destroyed after it
    QWidget widget;
};

// Points the preference stores and the data folder (XDG_DATA_HOME, where a window keeps its
// store) of this test process at folders of their own, removed at the end.
class TemporarySettings {
  public:
    TemporarySettings() {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
        qputenv("XDG_DATA_HOME", QDir(dir_.path()).filePath(QStringLiteral("data")).toUtf8());
    }
    bool isValid() const { return dir_.isValid(); }

  private:
    QTemporaryDir dir_;
};

// What most widget tests hold: a preference location of their own, a scripted server, a
// preference store pointed at that server and, once built, the window. Test classes inherit it
// after QObject.
class ServedWindowTest {
  protected:
    // A new server and a preference store named `store` whose server URL is that server's.
    void serve(const QString& store) {
        server = std::make_unique<test::TestServer>();
        prefs = std::make_unique<Preferences>(store);
        prefs->write(baseUrlKey, QString::fromStdString(server->url()));
    }

    // Builds the window against the preference store, as start-up does; not shown yet.
    void buildWindow() {
        window = std::make_unique<TestWindow>(*prefs);
        ui = window->ui.get();
    }

    // Builds and shows the window `width` wide and waits for its store to open (available).
    void showWithStore(int width) {
        buildWindow();
        QVERIFY(window->showAt(width, 700));
        QApplication::setActiveWindow(&window->widget);
        QTRY_VERIFY_WITH_TIMEOUT(ui->appStore->isOpen(), 10000);
        QVERIFY(ui->appStore->available());
    }

    // Loads the feed and waits for its outcome on screen.
    void loadFeed() {
        const auto before = server->requests().size();
        reload(*ui);
        QTRY_VERIFY(server->requests().size() > before);
        QTRY_VERIFY_WITH_TIMEOUT(ui->status.text() != QStringLiteral("Loading…"), 10000);
    }

    TemporarySettings settings;
    std::unique_ptr<test::TestServer> server;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<TestWindow> window;
    vellmoreUI* ui = nullptr;
};

// A feed of three releases with summaries, for the tests that read, search or keep them.
inline constexpr const char* threeStories = R"({"items":[
  {"id":7,"Label":"Markets","Title":"Tallinn index rises","Summary":"Banks lead.","when":"09:05"},
  {"id":8,"Label":"Policy","Title":"Rates on hold","Summary":"No change.","when":"09:10"},
  {"id":9,"Label":"Energy","Title":"Wind output record","Summary":"Gusts.","when":"09:20"}]})";

inline QPushButton* buttonNamed(QWidget* root, const QString& text) {
    for (auto* b : root->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

} // namespace vellmore::app::testing
