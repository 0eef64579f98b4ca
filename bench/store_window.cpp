// What keeping the wire costs the UI thread, in the real window (offscreen, ink theme) against
// a loopback server, with the store in a temporary data folder. For a feed of 40 and one of
// 10,000 stories (runs alternating) it reports the longest gap of a 1-ms heartbeat on the UI
// thread (wall time, and the UI thread's own CPU time between two beats) in four phases:
//   load        from the request until the rows are painted (the list's own work included);
//   keep        from the paint until the store has saved the load and the read marks of the
//               rows have come back and been drawn, plus 200 ms;
//   open 20     opening 20 rows one after another (each marks its row read), until the marks
//               are written, plus 200 ms;
//   mark all    Ctrl+Shift+A over every row, until the marks are written, plus 200 ms.
// The same loads are then made with the store out of reach (its folder is a file), so the
// load phase can be compared with and without saving. Target: no phase of the store's own
// (keep, open 20, mark all) above 16 ms, and the load phase no longer with the store.
//   bench_store_window [RUNS]   (default 5)
#include "base/app_store.h"
#include "base/preferences.h"
#include "base/tasks.h"
#include "core/vellmore_ui.h"
#include "core/wire_state.h"
#include "event_loop.h"
#include "heartbeat.h"
#include "profile.h"
#include "support/test_server.h"
#include "theme/theme.h"
#include "window/window_content.h"
#include "wire/feed_load.h"
#include "wire/read_marks.h"
#include "wire/story_model.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QListView>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

using namespace vellmore;
using namespace vellmore::app;
using vellmore::bench::Heartbeat;
using vellmore::bench::nowNs;
using vellmore::bench::PaintWatch;
using vellmore::bench::settle;
using vellmore::bench::spinUntil;

namespace {

// Stories with ids from `first`, so each load brings stories the store has not seen (10,000 of
// them stay below the client's 2 MiB limit).
std::string feed(int n, int first) {
    std::string out = R"({"items":[)";
    for (int i = 0; i < n; ++i) {
        if (i) out += ',';
        const std::string id = std::to_string(first + i);
        out += R"({"id":)" + id +
               R"(,"Label":"Markets","Title":"Tallinn index rises as banks lead the )"
               R"(morning session, story )" +
               id + R"(","Summary":"Banks lead.","when":"09:05"})";
    }
    return out + "]}";
}

struct Phase {
    std::vector<double> wall, cpu;
    void add(const Heartbeat& h) {
        wall.push_back(h.longestMs());
        cpu.push_back(h.longestCpuMs());
    }
    double worst(const std::vector<double>& v) const {
        return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
    }
    double median(std::vector<double> v) const {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
};

// Waits until every write handed to the store so far has run and its answers have been
// delivered, without blocking the UI thread.
bool storeSettled(vellmoreUI& ui) {
    bool done = false;
    QObject context;
    ui.appStore->read(
        &context, [](const store::Store&) { return true; }, [&done](bool) { done = true; });
    return spinUntil([&] { return done; });
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const vellmore::bench::ScratchProfile profile;
    QApplication app(argc, argv);
    installTheme(app, inkTheme());
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    test::TestServer server;
    std::string body;
    std::mutex bodyMutex;
    server.on("GET", "/api/home-feed", [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(bodyMutex);
        res.set_content(body, "application/json");
    });
    server.on("GET", "/api/tv", test::TestServer::json(R"({"now":"Markets live"})"));
    auto setBody = [&](std::string b) {
        std::lock_guard lock(bodyMutex);
        body = std::move(b);
    };

    Preferences prefs(QStringLiteral("bench.vellmore.store"));
    prefs.write(baseUrlKey, QString::fromStdString(server.url()));
    int result = 0;
    int nextId = 1;
    auto fail = [&result](const char* what) {
        std::fprintf(stderr, "failed: %s\n", what);
        result = 1;
    };

    // One window: the phases of `runs` loads of each size. `label` names the set.
    auto measure = [&](const char* label, bool storeReachable) {
        QWidget window;
        auto ui = newWindowContent(prefs, &window);
        window.resize(1100, 740);
        window.show();
        if (!spinUntil([&] { return ui->appStore->isOpen(); })) fail("the store did not open");
        if (ui->appStore->available() != storeReachable) {
            fail(storeReachable ? "the store is unavailable" : "the store is available");
        }
        settle(300);

        Heartbeat heartbeat;
        PaintWatch painted(ui->wideList->viewport());
        Phase load[2], keep[2], openRows[2], markAll[2];
        for (int r = 0; r < runs + 1 && result == 0; ++r) {
            for (int size = 0; size < 2; ++size) {
                const int n = size == 0 ? 40 : 10000;
                setBody(feed(n, nextId));
                nextId += n;
                const bool counted = r > 0;

                painted.arm();
                heartbeat.reset();
                reload(*ui);
                if (!spinUntil(
                        [&] { return ui->rowsModel->rowCount() == n && painted.done() != 0; })) {
                    std::fprintf(stderr, "status: %s, rows %d\n", qPrintable(ui->status.text()),
                                 ui->rowsModel->rowCount());
                    fail("the rows were not painted");
                    break;
                }
                if (counted) load[size].add(heartbeat);

                heartbeat.reset();
                if (!storeSettled(*ui)) fail("the store did not settle");
                settle(200);
                if (counted) keep[size].add(heartbeat);

                heartbeat.reset();
                for (int i = 0; i < 20; ++i) {
                    ui->wideList->setCurrentIndex(ui->rowsModel->index(i, 0));
                    settle(10);
                }
                if (!storeSettled(*ui)) fail("the store did not settle");
                settle(200);
                if (counted) openRows[size].add(heartbeat);

                heartbeat.reset();
                ui->wideList->setFocus();
                QTest::keyClick(ui->wideList, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
                if (!ui->readMarks->isRead(ui->rows.back().ID)) fail("Ctrl+Shift+A marked nothing");
                if (!storeSettled(*ui)) fail("the store did not settle");
                settle(200);
                if (counted) markAll[size].add(heartbeat);
            }
        }
        std::printf("%s: longest UI-thread stall, ms, median (worst) of %d runs, wall / "
                    "UI-thread CPU\n",
                    label, runs);
        std::printf("  %-8s %-26s %-26s %-26s %-26s\n", "stories", "load", "keep", "open 20",
                    "mark all");
        for (int size = 0; size < 2; ++size) {
            std::printf("  %-8s", size == 0 ? "40" : "10,000");
            for (Phase* p : {&load[size], &keep[size], &openRows[size], &markAll[size]}) {
                char cell[64];
                std::snprintf(cell, sizeof cell, "%.1f (%.1f) / %.1f (%.1f)", p->median(p->wall),
                              p->worst(p->wall), p->median(p->cpu), p->worst(p->cpu));
                std::printf(" %-26s", cell);
            }
            std::printf("\n");
        }
        stopAllTasks();
    };

    measure("with the store", true);
    {
        // The store's folder made a file: the store is out of reach and keeps nothing.
        QTemporaryDir blocked;
        std::ofstream(blocked.path().toStdString() + "/app.vellmore.desktop") << "a file\n";
        qputenv("XDG_DATA_HOME", blocked.path().toUtf8());
        measure("without a store (its folder is a file)", false);
    }
    return result;
}
