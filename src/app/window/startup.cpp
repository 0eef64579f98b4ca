#include "window/startup.h"
#include "wire/feed_load.h"

#include "app_info.h"
#include "base/app_store.h"
#include "base/client_text.h"
#include "base/preferences.h"
#include "base/tasks.h"
#include "base/ui_do.h"
#include "reading/reading_options.h"
#include "reading/tray.h"
#include "theme/font_warmup.h"
#include "theme/lazy_icon.h"
#include "theme/theme.h"
#include "vavavud/overlay.h"
#include "vavavud/vavavud_panel.h"
#include "window/bench_quit.h"
#include "window/console.h"
#include "window/night_theme.h"
#include "window/screen_fit.h"
#include "window/single_instance.h"
#include "window/window_content.h"

#include <QApplication>

#include <QEvent>
#include <QIcon>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace vellmore::app {

namespace {

constexpr QSize defaultWindowSize{1100, 740};
// How long a second start waits for the running program to answer before starting as usual.
constexpr std::chrono::milliseconds forwardTimeout{3000};

// Quits the application after `after`, unless the program ends first.
void startExitTimer(std::chrono::nanoseconds after) {
    startTask([after](std::stop_token stop) {
        if (sleepFor(stop, after)) uiDo([] { QCoreApplication::quit(); });
    });
}

// Starts the tray controller once the window's first expose has been handled (its first paint
// included), then goes.
class AfterFirstExpose final : public QObject {
  public:
    AfterFirstExpose(QWindow* window, TrayController* tray) : QObject(window), tray_(tray) {
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose && !done_) {
            done_ = true;
            QPointer<TrayController> tray = tray_;
            QTimer::singleShot(0, this, [this, tray] {
                if (tray) tray->start();
                deleteLater();
            });
        }
        return false;
    }

  private:
    QPointer<TrayController> tray_;
    bool done_ = false;
};

int widgetExtent(double units) {
    return int(std::min(units, double(QWIDGETSIZE_MAX)));
}

// Start-up holds the HTTP machinery back while the window is built and first painted, so that
// loading libcurl and its TLS libraries (the largest single start-up cost after the toolkit's
// own) does not compete with the first paint; the requests started meanwhile wait for it. This
// releases it one turn of the event loop after the window's store has started opening, after
// the window's first paint. (While a library loads, the C library makes every new thread wait
// for the load to end; the store's thread is started first, so that starting it does not hold up
// the UI thread.) Or after holdLimit if the window is not painted by then (a window that starts
// hidden or minimised), or when the window goes.
class TransportRelease final : public QObject {
  public:
    static constexpr std::chrono::milliseconds holdLimit{300};

    explicit TransportRelease(QWidget& window) : QObject(&window) {
        window.installEventFilter(this);
        QTimer::singleShot(holdLimit, this, &TransportRelease::release);
    }
    ~TransportRelease() override { release(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            afterTurns(this, AppStore::openTurnsAfterPaint + 1, [this] { release(); });
        }
        return false;
    }

  private:
    void release() {
        if (released_) return;
        released_ = true;
        releaseTransport();
    }

    bool released_ = false;
};

} // namespace

MainWindow::~MainWindow() {
    stopAllTasks();
}

std::optional<std::string> baseOverride(const Options& options, const char* environmentValue) {
    std::string url = trimSpace(options.base);
    if (url.empty() && environmentValue != nullptr) url = environmentValue;
    if (url.empty()) return std::nullopt;
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

std::unique_ptr<MainWindow> startMainWindow(const Options& options, Preferences& preferences) {
    if (auto url = baseOverride(options, std::getenv("VELLMORE_API")))
        preferences.write(baseUrlKey, qs(*url));

    auto main = std::make_unique<MainWindow>();
    main->window.setWindowTitle(QString::fromLatin1(windowTitle));
    const WindowSize size = parseSize(options.window);
    const ReadingOptions stored(preferences);
    const std::optional<QSize> lastSize =
        stored.restoreView() ? stored.lastView().size : std::nullopt;
    if (size.ok)
        main->window.resize(widgetExtent(size.width), widgetExtent(size.height));
    else if (lastSize)
        main->window.resize(*lastSize); // "Start where I left off"
    else
        main->window.resize(defaultWindowSize);

    main->ui = newWindowContent(preferences, &main->window);
    fitToScreen(main->window);

    reload(*main->ui);
    if (!trimSpace(options.ask).empty()) {
        showCopilot(*main->ui, true);
        askResearch(*main->ui, qs(options.ask));
    }
    if (options.exit > std::chrono::nanoseconds::zero()) startExitTimer(options.exit);
    return main;
}

void showMainWindow(MainWindow& main) {
    TrayController* tray = main.ui->tray;
    if (tray->startsHidden()) {
        tray->start(); // the icon is the only way back
        return;
    }
    main.window.show();
    // The tray icon, when chosen, once the window has been painted.
    if (QWindow* handle = main.window.windowHandle()) new AfterFirstExpose(handle, tray);
}

void listenForLaterStarts(MainWindow& main, const Preferences& preferences) {
    if (preferences.fileName().isEmpty()) return; // no profile file: nothing to name it by
    TrayController* tray = main.ui->tray;
    installSingleInstance(
        main.window, *main.ui->readingOptions, instanceSocketName(preferences.fileName()),
        [tray] { tray->showWindow(); }, tray->startsHidden());
}

int runVellmore(int argc, char** argv) {
    attachParentConsole();
    const CommandLine cmd = parseCommandLine(programArguments(argc, argv));
    if (cmd.kind != CommandLine::Kind::Run) {
        std::fputs(cmd.text.c_str(), stderr);
        return cmd.exitCode;
    }

    // With "Reuse the open window on a new start", a start without options on a
    // profile whose program runs already brings that program's window forward and ends.
    if (argc == 1) {
        Preferences profile(QString::fromLatin1(appId));
        if (!profile.fileName().isEmpty() && ReadingOptions(profile).singleWindow() &&
            forwardToRunningInstance(instanceSocketName(profile.fileName()), forwardTimeout))
            return 0;
    }

    warmUpFonts();
    QApplication::setApplicationName(QString::fromLatin1(appName));
    QApplication::setApplicationVersion(QString::fromLatin1(appVersion));
    QApplication::setDesktopFileName(QString::fromLatin1(appId));
    QApplication app(argc, argv);
    app.setWindowIcon(appIcon());

    Preferences preferences(QString::fromLatin1(appId));
    // Before any window: the ink theme, or Night when it is chosen.
    installTheme(app, startTheme(preferences));
    holdTransport(); // before the first requests start
    std::unique_ptr<MainWindow> main = startMainWindow(cmd.options, preferences);
    new TransportRelease(main->window);
    listenForLaterStarts(*main, preferences);
    if (const char* mode = std::getenv(benchQuitVariable)) installBenchmarkQuit(*main, mode);
    showMainWindow(*main);
    const int status = app.exec();

    main.reset(); // stops every task before the widgets go
    return status;
}

} // namespace vellmore::app
