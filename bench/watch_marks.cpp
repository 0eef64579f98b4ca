// The wire's marks for watched companies on a 10,000-story feed, in the real window (offscreen,
// wide): 50 watched companies, every tenth story naming one of them. Reports medians and the
// worst of RUNS runs, for four moments:
//   baseline  the feed replaced with nothing watched (model reset and list layout alone), for
//             500 ms: what the lists cost without any marking;
//   feed      the feed replaced (model reset and layout included) until its marks are applied;
//   watch     one company added to the watchlist until the feed's marks are applied again;
//   unwatch   the watchlist emptied until the marks are gone.
// For each: the time to the marks, and the longest gap of a 1-ms heartbeat timer on the UI thread
// (wall and UI-thread CPU) from the trigger until 200 ms after the marks were applied and painted.
//   bench_watch_marks [RUNS]
#include "company/watch_marks.h"
#include "base/preferences.h"
#include "base/tasks.h"
#include "companies.h"
#include "company/watchlist.h"
#include "company/watchlist_model.h"
#include "core/vellmore_ui.h"
#include "core/wire_state.h"
#include "event_loop.h"
#include "figures.h"
#include "heartbeat.h"
#include "profile.h"
#include "support/test_server.h"
#include "window/window_content.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

using namespace vellmore;
using namespace vellmore::app;
using vellmore::bench::companies;
using vellmore::bench::settle;
using vellmore::bench::spinUntil;
using vellmore::bench::worst;

using vellmore::bench::Heartbeat;
using vellmore::bench::median;
using vellmore::bench::nowNs;
using vellmore::bench::threadCpuNs;

namespace {

std::vector<Story> feed(int n, int watched) {
    std::vector<Story> rows(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        Story& s = rows[std::size_t(i)];
        s.ID = i + 1;
        s.Label = "Markets · 09:05";
        s.Title = "Helsinki stocks open higher as banks lead the morning session, story " +
                  std::to_string(i);
        s.Summary = "Trading was brisk across the Nordic exchanges; Nokiantie roadworks slowed "
                    "deliveries to the harbour, and analysts kept their forecasts.";
        if (i % 10 == 0)
            s.Summary += " Company" + std::to_string(i / 10 % watched) + " Oyj was among gainers.";
    }
    return rows;
}

struct Figures {
    std::vector<double> toMarks, stall, cpu;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const vellmore::bench::ScratchProfile profile; // before the window and its store
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    test::TestServer server;
    server.on("GET", "/api/tv", test::TestServer::json(R"({"now":"Markets live"})"));
    Preferences prefs(QStringLiteral("bench.vellmore.marks"));
    prefs.write(baseUrlKey, QString::fromStdString(server.url()));

    constexpr int stories = 10000, watched = 50;
    int result = 0;
    {
        QWidget window;
        auto ui = newWindowContent(prefs, &window);
        window.resize(1100, 740);
        window.show();
        settle(300);
        WireState& state = *ui->state;
        Watchlist& list = *ui->watchlist;
        WatchMarks& marks = *list.watchMarks();
        Heartbeat heartbeat;
        qint64 markedAt = 0;
        QObject::connect(&marks, &WatchMarks::marksChanged, [&] { markedAt = nowNs(); });

        // Runs `trigger` and waits until the marks hold `expected` marked rows.
        auto measure = [&](Figures& f, int expected, const std::function<void()>& trigger) {
            markedAt = 0;
            heartbeat.reset();
            const qint64 t0 = nowNs();
            trigger();
            if (!spinUntil([&] { return markedAt != 0 && marks.markedRows() == expected; }))
                return false;
            f.toMarks.push_back(double(markedAt - t0) / 1e6);
            settle(200);
            f.stall.push_back(heartbeat.longestMs());
            f.cpu.push_back(heartbeat.longestCpuMs());
            return true;
        };

        const std::vector<Story> rows = feed(stories, watched);
        const int markedRows = stories / 10;
        Figures baseline, onFeed, onWatch, onUnwatch;
        for (int r = 0; r < runs && result == 0; ++r) {
            heartbeat.reset();
            state.replaceRows(rows);
            settle(500);
            baseline.toMarks.push_back(0);
            baseline.stall.push_back(heartbeat.longestMs());
            baseline.cpu.push_back(heartbeat.longestCpuMs());
            state.replaceRows({});
            settle(200);

            list.model()->setRows(companies(watched));
            settle(200);
            if (!measure(onFeed, markedRows, [&] { state.replaceRows(rows); })) result = 1;
            // One company fewer, then the last one watched again.
            list.model()->setRows(companies(watched - 1));
            if (!spinUntil([&] { return marks.markedRows() == markedRows - markedRows / watched; }))
                result = 1;
            settle(200);
            if (!measure(onWatch, markedRows, [&] { list.model()->setRows(companies(watched)); }))
                result = 1;
            if (!measure(onUnwatch, 0, [&] { list.model()->setRows({}); })) result = 1;
            state.replaceRows({});
            settle(200);
        }
        std::printf("%d stories, %d watched companies, %d marked rows, %d runs (offscreen, "
                    "wide window)\n",
                    stories, watched, markedRows, runs);
        std::printf("%-9s %16s %14s %14s %18s %18s\n", "moment", "to marks ms", "stall ms",
                    "worst stall ms", "UI CPU gap ms", "worst CPU gap ms");
        for (auto [name, f] : {std::pair{"baseline", &baseline}, std::pair{"feed", &onFeed},
                               std::pair{"watch", &onWatch}, std::pair{"unwatch", &onUnwatch}})
            std::printf("%-9s %16.1f %14.1f %14.1f %18.1f %18.1f\n", name, median(f->toMarks),
                        median(f->stall), worst(f->stall), median(f->cpu), worst(f->cpu));
        std::printf("target: no UI stall over 16 ms while marking\n");

        // The largest feed matched at once on the UI thread: its cost there, in thread CPU time.
        const std::vector<Story> inlineRows(rows.begin(),
                                            rows.begin() + std::ptrdiff_t(WatchMarks::inlineLimit));
        std::vector<WatchedCompany> fifty;
        for (const WatchRow& c : companies(watched))
            fifty.push_back({c.symbol, c.name});
        WatchMarks alone;
        std::vector<double> inlineCpu;
        for (int r = 0; r < runs; ++r) {
            const qint64 c0 = threadCpuNs();
            alone.update(inlineRows, fifty);
            if (alone.markedRows() != int(WatchMarks::inlineLimit) / 10) result = 1;
            inlineCpu.push_back(double(threadCpuNs() - c0) / 1e6);
            alone.update({}, {});
        }
        std::printf("%zu stories matched at once on the UI thread: median %.1f ms, worst %.1f ms "
                    "of thread CPU\n",
                    WatchMarks::inlineLimit, median(inlineCpu), worst(inlineCpu));
        stopAllTasks();
    }
    return result;
}
