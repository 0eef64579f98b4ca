// A story whose title is one unbroken word, opened in the whole window at 390 × 844 (offscreen)
// against the loopback test server, for several lengths of the word; its body holds a word of
// half that length between ordinary words (the story's answer stays within the 2 MiB a read
// takes). For each length, the median over RUNS of:
//   open      from the key press that opens it (Return in the narrow list) to the story page's
//             text painted, with the title from the list row;
//   body      from the key press to the fetched body painted;
//   stall     the longest the UI thread was kept from its event loop over both (a 1 ms
//             heartbeat), in wall time and in UI-thread CPU time.
//   bench_long_words [RUNS] [LONGEST]   LONGEST: the longest word tried (default 1,048,576)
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

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace vellmore;
using namespace vellmore::app;

using vellmore::bench::Heartbeat;
using vellmore::bench::nowNs;
using vellmore::bench::settle;
using vellmore::bench::spinUntil;

namespace {

// `n` letters and digits without a break opportunity.
std::string word(int n, int seed) {
    std::string s(std::size_t(n), 'a');
    for (int i = 0; i < n; ++i)
        s[std::size_t(i)] = "0123456789abcdefghijklmnopqrstuvwxyz"[(i * 7 + seed) % 36];
    return s;
}

// The end of the label's first paint, and of its first paint with the body, since arm().
class PaintLog final : public QObject {
  public:
    explicit PaintLog(QLabel* label) : label_(label) { label->installEventFilter(this); }
    void arm() { first_ = withBody_ = 0; }
    qint64 first() const { return first_; }
    qint64 withBody() const { return withBody_; }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const bool body = label_->text().endsWith(QStringLiteral("goes on."));
            QTimer::singleShot(0, this, [this, body] {
                if (first_ == 0) first_ = nowNs();
                if (body && withBody_ == 0) withBody_ = nowNs();
            });
        }
        return false;
    }

  private:
    QLabel* label_;
    qint64 first_ = 0;
    qint64 withBody_ = 0;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const vellmore::bench::ScratchProfile profile;
    QApplication app(argc, argv);
    installTheme(app, inkTheme());
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int longest = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1 << 20;

    std::vector<int> lengths;
    for (int n : {1000, 10000, 100000, 400000, 1 << 20})
        if (n <= longest) lengths.push_back(n);

    std::printf("%10s %10s %10s %10s %12s\n", "word", "open ms", "body ms", "stall ms",
                "stall CPU ms");
    int result = 0;
    for (int n : lengths) {
        test::TestServer server;
        const std::string title = word(n, 1);
        server.on("GET", "/api/home-feed",
                  test::TestServer::json(R"({"items":[{"id":7,"Label":"Markets","Title":")" +
                                         title + R"(","Summary":"Short.","when":"09:05"}]})"));
        server.on("GET", "/api/news/7",
                  test::TestServer::json(R"({"id":7,"Title":")" + title +
                                         R"(","Body":"The filing reads )" + word(n / 2, 5) +
                                         R"( and the story goes on."})"));
        server.on("GET", "/api/tv", test::TestServer::json(R"({"now":"Markets live"})"));
        Preferences prefs(QStringLiteral("bench.vellmore.longwords"));
        prefs.write(baseUrlKey, QString::fromStdString(server.url()));

        std::vector<double> toOpen, toBody, stall, stallCpu;
        for (int r = 0; r < runs && result == 0; ++r) {
            std::unique_ptr<vellmoreUI> ui; // outlives the window, as in the program
            QWidget window;
            ui = newWindowContent(prefs, &window);
            window.resize(390, 844);
            window.show();
            reload(*ui);
            if (!spinUntil([&] { return ui->rows.size() == 1; })) {
                std::fprintf(stderr, "the feed did not load\n");
                result = 1;
                break;
            }
            settle(200);
            QLabel* text = ui->detail[0];
            PaintLog painted(text);
            Heartbeat beat;
            // The keyboard on the row; Return opens it.
            ui->narrowList->setFocus();
            ui->narrowList->setCurrentIndex(ui->narrowList->model()->index(0, 0));
            settle(50);
            beat.reset();
            painted.arm();
            const qint64 pressed = nowNs();
            QTest::keyClick(ui->narrowList, Qt::Key_Return);
            if (!spinUntil([&] { return painted.withBody() != 0; }, 600000)) result = 1;
            toOpen.push_back(double(painted.first() - pressed) / 1e6);
            toBody.push_back(double(painted.withBody() - pressed) / 1e6);
            settle(100);
            stall.push_back(beat.longestMs());
            stallCpu.push_back(beat.longestCpuMs());
            stopAllTasks();
        }
        if (result != 0) {
            std::fprintf(stderr, "the story of a %d-character word did not open\n", n);
            break;
        }
        std::printf("%10d %10.1f %10.1f %10.1f %12.1f\n", n, median(toOpen), median(toBody),
                    median(stall), median(stallCpu));
        std::fflush(stdout);
    }
    return result;
}
