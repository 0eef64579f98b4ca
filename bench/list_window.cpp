// Story list cost by feed size, measured in the real window (offscreen) against a loopback
// server. For a feed of 40 and one of 10,000 stories (same kind of rows, runs alternating) it
// reports medians of:
//   applied → painted  from the moment the model is reset with the new rows to the end of the
//                      first paint of the visible list that shows them;
//   sent → painted     from the moment the server hands over the answer to the same point
//                      (adds transport and parsing, which grow with the bytes);
//   resize → painted   one resize of the wide window, to the end of the list's next paint;
//   load / resize stall  the longest gap of a 1-ms heartbeat timer on the UI thread from the
//                      request until 200 ms after the paint, and from the resize until 300 ms
//                      after its paint (a list that lays out later than its first paint shows
//                      its cost here).
// Then the same two feeds as a reader's wire has them, "marked": 50 watched companies that every
// tenth story names, the rows of the last load read, and five new releases per load (each load's
// ids move on by five), so that the read, new and watch marks all have work at each load; with
// the UI thread's CPU time from the reset to the paint.
// Then the worst feed the client accepts: 2 MiB of empty items (about 700,000 rows), with the
// longest UI stall from the answer until the list has settled (and through one resize).
//   bench_list_window [RUNS | worst]
#include "base/preferences.h"
#include "base/tasks.h"
#include "companies.h"
#include "company/watch_marks.h"
#include "company/watchlist.h"
#include "company/watchlist_model.h"
#include "core/vellmore_ui.h"
#include "core/wire_state.h"
#include "event_loop.h"
#include "heartbeat.h"
#include "profile.h"
#include "support/test_server.h"
#include "window/window_content.h"
#include "wire/feed_load.h"
#include "wire/read_marks.h"
#include "wire/story_list.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QListView>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

using namespace vellmore;
using namespace vellmore::app;
using vellmore::bench::companies;
using vellmore::bench::Heartbeat;
using vellmore::bench::nowNs;
using vellmore::bench::PaintWatch;
using vellmore::bench::settle;
using vellmore::bench::spinUntil;
using vellmore::bench::threadCpuNs;

namespace {

std::atomic<qint64> sentAt{0};

constexpr int watchedCompanies = 50;

// `n` stories with ids from firstId on; with `naming`, every tenth names a watched company.
std::string feed(int n, int firstId = 1, bool naming = false) {
    std::string out = R"({"items":[)";
    for (int i = 0; i < n; ++i) {
        if (i) out += ',';
        const int id = firstId + i;
        const std::string company =
            naming && id % 10 == 0
                ? " Company" + std::to_string(id / 10 % watchedCompanies) + " Oyj gained."
                : "";
        out += R"({"id":)" + std::to_string(id) +
               R"(,"Label":"Markets","Title":"Tallinn index rises as banks lead the )"
               R"(morning session, story )" +
               std::to_string(i) + R"(","Summary":"Banks lead.)" + company + R"(","when":"09:05"})";
    }
    return out + "]}";
}

std::string emptyItems() {
    const std::size_t limit = 2u << 20;
    std::string out = R"({"items":[{})";
    while (out.size() + 6 < limit)
        out += ",{}";
    return out + "]}";
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Figures {
    std::vector<double> applied, sent, resize, stall, resizeStall, cpu;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool worstOnly = argc > 1 && std::string(argv[1]) == "worst";
    const int runs = argc > 1 && !worstOnly ? std::max(1, std::atoi(argv[1])) : 7;
    const vellmore::bench::ScratchProfile profile;

    test::TestServer server;
    std::string body;
    std::mutex bodyMutex;
    server.on("GET", "/api/home-feed", [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(bodyMutex);
        res.set_content(body, "application/json");
        sentAt = nowNs();
    });
    server.on("GET", "/api/tv", test::TestServer::json(R"({"now":"Markets live"})"));
    auto setBody = [&](std::string b) {
        std::lock_guard lock(bodyMutex);
        body = std::move(b);
    };

    Preferences prefs(QStringLiteral("bench.vellmore.lists"));
    prefs.write(baseUrlKey, QString::fromStdString(server.url()));
    int result = 0;
    {
        QWidget window;
        auto ui = newWindowContent(prefs, &window);
        window.resize(1100, 740);
        window.show();
        settle(300);

        Heartbeat heartbeat;
        PaintWatch painted(ui->wideList->viewport());
        qint64 appliedAt = 0;
        qint64 appliedCpu = 0;
        QObject::connect(ui->rowsModel, &QAbstractItemModel::modelAboutToBeReset, [&] {
            appliedAt = nowNs();
            appliedCpu = threadCpuNs();
        });

        // One feed load: returns false when it did not reach the screen.
        auto load = [&](Figures& f) {
            appliedAt = 0;
            painted.arm();
            heartbeat.reset();
            reload(*ui);
            if (!spinUntil([&] { return appliedAt != 0 && painted.done() != 0; })) return false;
            f.applied.push_back(double(painted.done() - appliedAt) / 1e6);
            f.sent.push_back(double(painted.done() - sentAt) / 1e6);
            f.cpu.push_back(double(painted.doneCpu() - appliedCpu) / 1e6);
            settle(200);
            f.stall.push_back(heartbeat.longestMs());
            const int w = window.width() == 1100 ? 1180 : 1100;
            heartbeat.reset();
            painted.arm();
            const qint64 t0 = nowNs();
            window.resize(w, 740);
            if (!spinUntil([&] { return painted.done() != 0; })) return false;
            f.resize.push_back(double(painted.done() - t0) / 1e6);
            settle(300);
            f.resizeStall.push_back(heartbeat.longestMs());
            return true;
        };

        const std::string small = feed(40), big = feed(10000);
        std::printf("feed bytes: 40 stories %zu, 10,000 stories %zu\n", small.size(), big.size());
        Figures f40, f10k;
        for (int r = 0; r < runs + 1 && result == 0 && !worstOnly; ++r) {
            Figures scratch;
            setBody(small);
            if (!load(r ? f40 : scratch)) result = 1;
            setBody(big);
            if (!load(r ? f10k : scratch)) result = 1;
        }
        // The marked wire: companies watched, the last load's rows read, five new per load.
        Figures m40, m10k;
        if (!worstOnly && result == 0) {
            ui->watchlist->model()->setRows(companies(watchedCompanies));
            int firstId = 1;
            auto markedLoad = [&](int n, Figures& f) {
                setBody(feed(n, firstId, true));
                firstId += 5;
                if (!load(f)) return false;
                // Every row now on screen was read: the next load's are, but its five new ones.
                ui->readMarks->markAllListed();
                const bool matched =
                    spinUntil([&] { return !ui->watchlist->watchMarks()->matching(); });
                settle(100); // the marks' repaint is not the next load's
                return matched;
            };
            for (int r = 0; r < runs + 1 && result == 0; ++r) {
                Figures scratch;
                if (!markedLoad(40, r ? m40 : scratch)) result = 1;
                if (!markedLoad(10000, r ? m10k : scratch)) result = 1;
            }
        }
        if (!worstOnly) {
            std::printf("%-17s %18s %16s %14s %18s %14s %22s\n", "stories", "applied→painted ms",
                        "sent→painted ms", "load stall ms", "resize→painted ms", "resize stall ms",
                        "UI CPU applied→painted");
            for (auto [name, f] : {std::pair{"40", &f40}, std::pair{"10,000", &f10k},
                                   std::pair{"40 marked", &m40}, std::pair{"10,000 marked", &m10k}})
                std::printf("%-17s %18.1f %16.1f %14.1f %18.1f %14.1f %22.1f\n", name,
                            median(f->applied), median(f->sent), median(f->stall),
                            median(f->resize), median(f->resizeStall), median(f->cpu));
            std::printf("ratio 10,000/40: applied→painted %.2fx, resize→painted %.2fx; marked: "
                        "applied→painted %.2fx, UI CPU %.2fx (target <= 2x)\n",
                        median(f10k.applied) / median(f40.applied),
                        median(f10k.resize) / median(f40.resize),
                        median(m10k.applied) / median(m40.applied),
                        median(m10k.cpu) / median(m40.cpu));
        }

        settle(300); // the last marks' repaint is not the worst feed's
        // The worst feed: the longest stall from the request until everything has settled.
        setBody(emptyItems());
        appliedAt = 0;
        painted.arm();
        heartbeat.reset();
        const qint64 start = nowNs();
        reload(*ui);
        if (!spinUntil([&] { return appliedAt != 0 && painted.done() != 0; })) result = 1;
        const double toPaint = double(painted.done() - sentAt) / 1e6;
        settle(3000);
        const qint64 resizedAt = nowNs();
        window.resize(1180, 740);
        settle(3000);
        auto ms = [&](qint64 t) { return double(t - start) / 1e6; };
        std::printf(
            "  request at 0, answer sent at %.0f ms, applied at %.0f ms, painted at %.0f ms, "
            "resized at %.0f ms\n",
            ms(sentAt), ms(appliedAt), ms(painted.done()), ms(resizedAt));
        for (auto [from, to] : heartbeat.longStalls())
            std::printf("  stall over 50 ms or 20 ms CPU: %.0f to %.0f ms\n", ms(from), ms(to));
        std::printf("2 MiB of empty items: %d rows, sent→painted %.1f ms, longest UI stall %.1f ms "
                    "wall / %.1f ms UI-thread CPU (target < 50 ms) over %.1f s incl. one resize\n",
                    ui->rowsModel->rowCount(), toPaint, heartbeat.longestMs(),
                    heartbeat.longestCpuMs(), double(nowNs() - start) / 1e9);
        stopAllTasks();
    }
    return result;
}
