// The program: command line, application object, theme, window, first load, event loop.
#pragma once

#include "core/vellmore_ui.h"
#include "window/cmdline.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

namespace vellmore::app {

class Preferences;

// The main window and its state record, made once and kept until the program ends.
// Destroying it first stops and joins every background task, so none outlives the widgets; then
// the window goes with every widget, and the record, which their connections reach, last.
struct MainWindow {
    MainWindow() = default;
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    std::unique_ptr<vellmoreUI> ui; // declared before the window: destroyed after it
    QWidget window;
};

// The server URL given by -base (trimmed), else by VELLMORE_API (as set), without trailing
// "/"; nothing when neither gives one.
std::optional<std::string> baseOverride(const Options& options, const char* environmentValue);

// Start-up once the application object and theme exist: stores the server URL override, makes
// the window at its size (-window, else with "Start where I left off" the last run's, else
// 1100 × 740), builds the content, starts the first load, asks the -ask question
// and arms the exit timer. The window is not shown yet.
std::unique_ptr<MainWindow> startMainWindow(const Options& options, Preferences& preferences);

// Shows the window, or with "Start hidden in the tray" (and a tray there) only the tray icon;
// a chosen tray icon comes once the window has been painted.
void showMainWindow(MainWindow& main);

// With "Reuse the open window on a new start": later starts on this profile without
// options bring this window forward (window/single_instance.h). Listens from the first paint.
void listenForLaterStarts(MainWindow& main, const Preferences& preferences);

// Runs the whole program and returns its exit status.
int runVellmore(int argc, char** argv);

} // namespace vellmore::app
