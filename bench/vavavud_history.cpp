// The Vavavud's history and Stop in the whole window (offscreen) against the loopback test
// server, with a 1 ms heartbeat timer on the UI thread (as in the list benchmark): the longest
// gap between beats is the longest UI stall, in wall time and in UI-thread CPU time.
//   open      500 saved answers read from the store into the history list, then "History"
//             pressed and the list painted: the longest stall from the reload to 200 ms after
//             the paint, and the time from the press to the paint;
//   filter    a search typed key by key (real key events, 40 ms apart) into that list: the
//             longest stall over the typing, and the longest time one key took to filter;
//   stop      an answer that never ends, stopped 150 ms after asking: from the press of Stop to
//             the cut-off line on the view, to the call's return through its cancellation
//             handle, and to the server seeing the connection go (target: within 100 ms).
//   bench_vavavud_history [RUNS]
#include "base/app_store.h"
#include "base/preferences.h"
#include "base/tasks.h"
#include "core/vellmore_ui.h"
#include "core/wire_state.h"
#include "event_loop.h"
#include "heartbeat.h"
#include "profile.h"
#include "store/store.h"
#include "support/test_server.h"
#include "vavavud/answer_history.h"
#include "vavavud/answer_streams.h"
#include "vavavud/answer_view.h"
#include "vavavud/history_pane.h"
#include "vavavud/overlay.h"
#include "vavavud/vavavud_panel.h"
#include "window/window_content.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace vellmore;
using namespace vellmore::app;

using vellmore::bench::Heartbeat;
using vellmore::bench::nowNs;
using vellmore::bench::PaintWatch;
using vellmore::bench::settle;
using vellmore::bench::spinUntil;
using vellmore::bench::threadCpuNs;

namespace {

constexpr int entries = 500;

// An answer of about 1.5 KB with three citation lines, different for each i.
std::string answerText(int i) {
    std::string text;
    const char* words[] = {"banks", "rates",   "index",   "profit", "loans",  "deposits",
                           "LHV",   "Tallinn", "quarter", "growth", "margin", "Baltic"};
    for (int w = 0; w < 220; ++w) {
        text += words[(i * 7 + w * 5) % 12];
        text += w % 17 == 16 ? ".\n" : " ";
    }
    text += "\n\n1. Wire — Banks lead\n2. LHV — Q" + std::to_string(i % 4 + 1) +
            " report\n3. Markets — Tallinn close";
    return text;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double largest(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const vellmore::bench::ScratchProfile profile;
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    test::TestServer server;
    server.on("GET", "/api/home-feed", test::TestServer::json(R"({"items":[]})"));
    server.on("GET", "/api/tv", test::TestServer::json(R"({"now":"Markets live"})"));
    std::atomic<qint64> serverSawGo{0};
    server.on("POST", "/api/chat", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider(
            "text/event-stream", [&](std::size_t, httplib::DataSink& sink) {
                const std::string line = "data: {\"token\":\"word \"}\n\n";
                while (!server.stopping() && sink.write(line.data(), line.size()))
                    std::this_thread::sleep_for(5ms);
                serverSawGo = nowNs();
                return false;
            });
    });

    {
        store::Options options;
        options.path = store::defaultStorePath();
        auto seed = store::Store::open(options);
        const auto now = std::chrono::system_clock::now();
        const char* topics[] = {"LHV results",   "Tallinn index", "Oil price",
                                "Nokia outlook", "Baltic banks",  "Euro rates"};
        for (int i = 0; i < entries; ++i) {
            store::Answer a;
            a.server = store::serverKey(server.url());
            a.question =
                std::string("How is ") + topics[i % 6] + " doing, part " + std::to_string(i) + "?";
            a.lang = "en";
            a.at = now - std::chrono::minutes(entries - i);
            a.text = answerText(i);
            seed->saveAnswer(std::move(a));
        }
        seed->flush();
    }

    Preferences prefs(QStringLiteral("bench.vellmore.vavavud"));
    prefs.write(baseUrlKey, QString::fromStdString(server.url()));
    int result = 0;
    {
        QWidget window;
        auto ui = newWindowContent(prefs, &window);
        window.resize(1100, 740);
        window.show();
        auto* panel = qobject_cast<VavavudPanel*>(ui->copilot);
        showCopilot(*ui, true);
        const std::string key = store::serverKey(server.url());
        if (!spinUntil([&] { return panel->history()->model()->rowCount() == entries; })) {
            std::fprintf(stderr, "the history did not load\n");
            return 1;
        }
        settle(300);

        Heartbeat beat;
        PaintWatch painted(panel->history()->list()->viewport());
        std::vector<double> openStall, openStallCpu, pressToPaint;
        for (int r = 0; r < runs && result == 0; ++r) {
            panel->showHistory(false);
            panel->setServer("elsewhere");
            settle(100);
            beat.reset();
            panel->setServer(key); // reads the 500 answers again, as when the store opens
            if (!spinUntil([&] { return panel->history()->model()->rowCount() == entries; }))
                result = 1;
            painted.arm();
            const qint64 pressed = nowNs();
            QTest::mouseClick(panel->historyButton(), Qt::LeftButton);
            if (!spinUntil([&] { return painted.done() != 0; })) result = 1;
            pressToPaint.push_back(double(painted.done() - pressed) / 1e6);
            settle(200);
            openStall.push_back(beat.longestMs());
            openStallCpu.push_back(beat.longestCpuMs());
        }

        std::vector<double> typeStall, typeStallCpu, keyFilter;
        QLineEdit* search = panel->history()->search();
        const QString typed = QStringLiteral("lhv results");
        for (int r = 0; r < runs && result == 0; ++r) {
            search->clear();
            search->setFocus();
            settle(100);
            beat.reset();
            double slowest = 0;
            for (QChar c : typed) {
                const qint64 t0 = nowNs();
                QTest::keyClick(search, c.toLatin1());
                slowest = std::max(slowest, double(nowNs() - t0) / 1e6);
                settle(40);
            }
            typeStall.push_back(beat.longestMs());
            typeStallCpu.push_back(beat.longestCpuMs());
            keyFilter.push_back(slowest);
        }
        const int found = panel->history()->list()->model()->rowCount();
        search->clear();

        std::vector<double> toLine, toReturn, toServer;
        for (int r = 0; r < runs * 3 && result == 0; ++r) {
            serverSawGo = 0;
            askResearch(*ui, QStringLiteral("Never ending?"));
            settle(150);
            if (!panel->stopButton()->isEnabled()) {
                result = 1;
                break;
            }
            const qint64 t0 = nowNs();
            QTest::mouseClick(panel->stopButton(), Qt::LeftButton);
            const bool cut = ui->researchLog->text().endsWith(QStringLiteral("cut off: stopped"));
            toLine.push_back(double(nowNs() - t0) / 1e6);
            while (panel->streams()->callsRunning() > 0 && nowNs() - t0 < 2'000'000'000)
                std::this_thread::sleep_for(100us);
            toReturn.push_back(double(nowNs() - t0) / 1e6);
            while (serverSawGo == 0 && nowNs() - t0 < 2'000'000'000)
                std::this_thread::sleep_for(100us);
            toServer.push_back(double(serverSawGo - t0) / 1e6);
            if (!cut) result = 1;
            settle(50);
        }

        std::printf("history of %d answers, %d runs (medians, worst in brackets)\n", entries, runs);
        std::printf("  open: longest UI stall %.1f ms wall [%.1f] / %.1f ms UI-thread CPU [%.1f]; "
                    "History pressed → list painted %.1f ms [%.1f]  (target: stall < 16 ms)\n",
                    median(openStall), largest(openStall), median(openStallCpu),
                    largest(openStallCpu), median(pressToPaint), largest(pressToPaint));
        std::printf("  filter \"%s\" typed (%d found): longest UI stall %.1f ms wall [%.1f] / "
                    "%.1f ms UI-thread CPU [%.1f]; slowest key %.1f ms [%.1f]  (target: stall "
                    "< 16 ms)\n",
                    qPrintable(typed), found, median(typeStall), largest(typeStall),
                    median(typeStallCpu), largest(typeStallCpu), median(keyFilter),
                    largest(keyFilter));
        std::printf("stop, %zu runs: Stop → cut-off line shown %.2f ms [%.2f]; → call returned "
                    "%.2f ms [%.2f]; → server saw the client go %.2f ms [%.2f]  (target: "
                    "within 100 ms)\n",
                    toLine.size(), median(toLine), largest(toLine), median(toReturn),
                    largest(toReturn), median(toServer), largest(toServer));
        stopAllTasks();
    }
    return result;
}
