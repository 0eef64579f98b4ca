// Search in the real window (offscreen, ink theme) over a simulated year's store (made by
// bench_store): Ctrl+F, then a common word ("market", in nearly every story) and a rare one
// ("icebreaker", in about one story in 500), each
//   typed      key by key, 80 ms apart as a person types, from the last key until the results
//              of the whole word are painted (the search's pause after a key included);
//   pasted     set at once, until its results are painted;
// and the UI thread's longest stall (a 1-ms heartbeat's longest gap, wall and the thread's own
// CPU time) from the first key to the results, plus 100 ms; beside them the same window idle
// for 500 ms, what the machine alone costs the thread. Goals: results within 50 ms, no stall
// over 16 ms.
//   bench_search_window STORE_FILE [RUNS]   (STORE_FILE is copied; default 7 runs)
#include "base/app_store.h"
#include "base/preferences.h"
#include "base/tasks.h"
#include "core/vellmore_ui.h"
#include "event_loop.h"
#include "figures.h"
#include "heartbeat.h"
#include "profile.h"
#include "search/search_model.h"
#include "search/search_panel.h"
#include "support/test_server.h"
#include "theme/theme.h"
#include "window/window_content.h"
#include "wire/story_list.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

using namespace vellmore;
using namespace vellmore::app;
using vellmore::bench::Heartbeat;
using vellmore::bench::median;
using vellmore::bench::nowNs;
using vellmore::bench::PaintWatch;
using vellmore::bench::settle;
using vellmore::bench::spinUntil;
using vellmore::bench::worst;

namespace {

struct Figures {
    std::vector<double> toResults, stall, cpu;
    qint64 found = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s STORE_FILE [RUNS]\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const vellmore::bench::ScratchProfile profile; // before the window and its store
    const std::filesystem::path data = qEnvironmentVariable("XDG_DATA_HOME").toStdString();
    std::filesystem::create_directories(data / "app.vellmore.desktop");
    std::filesystem::copy_file(argv[1], data / "app.vellmore.desktop" / "store.sqlite");
    QApplication app(argc, argv);
    installTheme(app, inkTheme());
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    test::TestServer server;
    server.on("GET", "/api/home-feed", test::TestServer::json(R"({"items":[]})"));
    server.on("GET", "/api/tv", test::TestServer::json(R"({"now":"Markets live"})"));
    Preferences prefs(QStringLiteral("bench.vellmore.search"));
    // The year's stories are filed under the service's own address.
    prefs.write(baseUrlKey, QStringLiteral("https://wire.vellmore.app"));

    int result = 0;
    {
        QWidget window;
        auto ui = newWindowContent(prefs, &window);
        window.resize(1100, 740);
        window.show();
        QApplication::setActiveWindow(&window);
        if (!spinUntil([&] { return ui->appStore->isOpen(); })) return 1;
        settle(500);
        Heartbeat heartbeat;
        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
        SearchPanel* panel = searchPanel(*ui);
        if (panel == nullptr) return 1;
        PaintWatch painted(panel->results()->viewport());
        QString want;
        qint64 total = -1;
        // Armed when the results of the whole word reach the list: the paint that follows
        // shows them.
        QObject::connect(panel, &SearchPanel::resultsShown, [&](qint64 found) {
            if (panel->entry()->text() != want || total >= 0) return;
            total = found;
            painted.arm();
        });
        auto measure = [&](Figures& f, const QString& word, bool typed) {
            panel->entry()->clear();
            settle(300);
            want = word;
            total = -1;
            heartbeat.reset();
            qint64 t0 = 0;
            if (typed) {
                for (int i = 0; i < word.size(); ++i) {
                    QTest::keyClick(panel->entry(), word.at(i).toLatin1());
                    t0 = nowNs();
                    if (i + 1 < word.size()) settle(80);
                }
            } else {
                t0 = nowNs();
                panel->entry()->setText(word);
            }
            if (!spinUntil([&] { return total >= 0 && painted.done() != 0; }, 10000)) return false;
            f.toResults.push_back(double(painted.done() - t0) / 1e6);
            f.found = total;
            settle(100);
            f.stall.push_back(heartbeat.longestMs());
            f.cpu.push_back(heartbeat.longestCpuMs());
            return true;
        };
        struct Case {
            const char* name;
            QString word;
            bool typed;
            Figures f;
        };
        std::vector<Case> cases = {{"common, typed", QStringLiteral("market"), true, {}},
                                   {"common, pasted", QStringLiteral("market"), false, {}},
                                   {"rare, typed", QStringLiteral("icebreaker"), true, {}},
                                   {"rare, pasted", QStringLiteral("icebreaker"), false, {}}};
        // The same window doing nothing for as long: what the machine itself costs the thread.
        Figures idle;
        for (int r = 0; r < runs && result == 0; ++r) {
            for (Case& c : cases)
                if (!measure(c.f, c.word, c.typed)) result = 1;
            heartbeat.reset();
            settle(500);
            idle.stall.push_back(heartbeat.longestMs());
            idle.cpu.push_back(heartbeat.longestCpuMs());
        }
        std::printf("a simulated year's store, %d runs (offscreen, wide window); the pause after "
                    "a change is %d ms\n",
                    runs, SearchPanel::pauseMs);
        std::printf("%-16s %8s %16s %16s %10s %14s %14s\n", "search", "found", "to results ms",
                    "worst results ms", "stall ms", "worst stall ms", "worst CPU gap");
        for (const Case& c : cases)
            std::printf("%-16s %8lld %16.1f %16.1f %10.1f %14.1f %14.1f\n", c.name,
                        static_cast<long long>(c.f.found), median(c.f.toResults),
                        worst(c.f.toResults), median(c.f.stall), worst(c.f.stall), worst(c.f.cpu));
        std::printf("%-16s %8s %16s %16s %10.1f %14.1f %14.1f\n", "idle, 500 ms", "", "", "",
                    median(idle.stall), worst(idle.stall), worst(idle.cpu));
        std::printf("goals: results within 50 ms, no UI stall over 16 ms\n");
        stopAllTasks();
    }
    return result;
}
