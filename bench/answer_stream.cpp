// The streamed Vavavud answer in the whole window (offscreen) against the loopback test server:
// the UI thread's longest stall (a 1 ms heartbeat timer on the UI thread), peak RSS growth while
// the answer streams, and the time from asking until the whole answer is painted.
//
// Floor, side by side: the same final text set once into the same answer view of a fresh
// window, and painted; measured with the same heartbeat and the same RSS reading. For a paced
// stream the arrival time (the server's last write) is printed too: the answer cannot be on
// screen before it has arrived.
//   bench_answer_stream [RUNS]
#include "base/preferences.h"
#include "base/tasks.h"
#include "core/vellmore_ui.h"
#include "core/wire_state.h"
#include "profile.h"
#include "support/test_server.h"
#include "vavavud/answer_view.h"
#include "vavavud/overlay.h"
#include "vavavud/vavavud_panel.h"
#include "window/window_content.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace vellmore;
using namespace vellmore::app;

namespace {

// Takes the first line that starts with the key and lets stol skip the blanks and stop at the
// unit: "VmRSS:   51200 kB" gives 51200. A key that no line starts with gives 0.
long statusKB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
    return 0;
}

// Resets the peak RSS to the current RSS.
void resetPeak() {
    // The temporary stream closes at the end of the statement, so the reset has reached the kernel
    // before the caller goes on.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Words of about 6.5 bytes, a paragraph break every 80 tokens: 20,000 tokens make ~130 KB.
std::vector<std::string> tokens(int n) {
    std::vector<std::string> out;
    // The break is a backslash and the letter n, not a real newline, so that a token can be pasted
    // into a JSON string as it is; expectedText turns it into a newline.
    for (int i = 0; i < n; ++i)
        out.push_back((i % 80 == 79) ? std::string("end.\\n\\n")
                                     : QStringLiteral(" w%1").arg(i % 9999).toStdString());
    return out;
}

// Covers the half-open range [from, to). Each token becomes one server-sent event, which its blank
// line ends. Nothing is escaped here, so the tokens must already be valid inside a JSON string.
std::string eventLines(const std::vector<std::string>& t, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        out.append("data: {\"token\":\"");
        out.append(t[i]);
        out.append("\"}\n\n");
    }
    return out;
}

QString expectedText(const std::vector<std::string>& t) {
    std::string s;
    for (const auto& x : t)
        s += x;
    return QString::fromStdString(s).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

class Heartbeat : public QObject {
  public:
    Heartbeat() {
        timer_.setTimerType(Qt::PreciseTimer);
        // A blocked event loop delays the tick, so the gap between two ticks shows the stall, with
        // the timer's own interval of about 1 ms included.
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void start() {
        clock_.start();
        last_ = 0;
        longest_ = 0;
        timer_.start(1);
    }
    // Time since the last tick is not counted, so the event loop must have run again after the
    // work measured; both callers wait 150 ms first.
    double stop() {
        timer_.stop();
        return double(longest_) / 1e6;
    }

  private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0, longest_ = 0;
};

// Records when the view last painted.
class PaintClock : public QObject {
  public:
    // Only a reference is kept: the clock must outlive this object, but may be started after it is
    // made.
    explicit PaintClock(QElapsedTimer& clock) : clock_(clock) {}
    qint64 last = 0;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // Each paint overwrites the one before. The filter runs before the view handles the event,
        // so this is the time at which the paint begins.
        if (e->type() == QEvent::Paint) last = clock_.nsecsElapsed();
        return false;
    }

  private:
    QElapsedTimer& clock_;
};

struct Window {
    explicit Window(Preferences& prefs) {
        ui = newWindowContent(prefs, &widget);
        widget.resize(1100, 740);
        widget.show();
        (void)QTest::qWaitForWindowExposed(&widget);
        showCopilot(*ui, true);
        QTest::qWait(200);
    }
    // Runs before the members are destroyed, so tasks are stopped while the widget and the UI
    // still exist.
    ~Window() { stopAllTasks(); }
    QWidget widget;
    // Declared after the widget so that it is destroyed before it.
    std::unique_ptr<vellmoreUI> ui;
};

struct Figures {
    double stallMs = 0, rssMB = 0, screenMs = 0, arrivalMs = 0;
    bool exact = false;
};

Figures streamed(Preferences& prefs, test::TestServer& server, int n, int perSecond) {
    const auto t = tokens(n);
    std::vector<test::Chunk> chunks;
    if (perSecond <= 0) {
        chunks.push_back({0ms, eventLines(t, 0, t.size())});
    } else {
        // Tokens per 10 ms chunk: 2,000/s gives 20, so 2,500 tokens make 125 chunks, paced over
        // about 1.25 s. A paced rate must be at least 100, or the step is 0 and the loop does not
        // advance.
        const std::size_t per10ms = std::size_t(perSecond / 100);
        for (std::size_t i = 0; i < t.size(); i += per10ms)
            chunks.push_back({10ms, eventLines(t, i, std::min(t.size(), i + per10ms))});
    }
    QElapsedTimer clock;
    std::atomic<qint64> lastWrite{0};
    auto stream = server.stream(chunks);
    server.on("POST", "/api/chat", [&](const httplib::Request& req, httplib::Response& res) {
        stream(req, res);
        // Wrap the provider to time the last write.
        auto inner = res.content_provider_;
        // The original provider is held by value, because this assignment replaces the member it
        // was read from.
        res.content_provider_ = [inner, &lastWrite, &clock](std::size_t off, std::size_t len,
                                                            httplib::DataSink& sink) {
            const bool more = inner(off, len, sink);
            // Noted after each call returns, so the value left at the end belongs to the last one.
            lastWrite = clock.nsecsElapsed();
            return more;
        };
    });
    Window w(prefs);
    PaintClock paints(clock);
    // A scroll area's paint events go to its viewport, so the filter sits there and not on the
    // view.
    w.ui->researchLog->viewport()->installEventFilter(&paints);
    bool finished = false;
    QObject::connect(w.ui->researchLog, &AnswerView::announced, [&] { finished = true; });
    Heartbeat beat;
    // Read once the window is up, so that building it does not count as growth.
    const long before = statusKB("VmRSS:");
    resetPeak();
    beat.start();
    clock.start();
    askResearch(*w.ui, QStringLiteral("How is LHV doing?"));
    // Running the event loop here keeps the heartbeat ticking and the window painting while the
    // answer arrives.
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QTest::qWait(150); // let the last paint happen
    Figures f;
    f.stallMs = beat.stop();
    // Peak since the reset less the size before it: 61440 - 51200 KB gives 10.0 MB.
    f.rssMB = double(statusKB("VmHWM:") - before) / 1024.0;
    f.screenMs = double(paints.last) / 1e6;
    f.arrivalMs = double(lastWrite.load()) / 1e6;
    f.exact = w.ui->researchLog->text() == expectedText(t);
    return f;
}

Figures floor(Preferences& prefs, int n) {
    const QString text = expectedText(tokens(n));
    Window w(prefs);
    // The view is emptied and given 50 ms before the filter goes in, so that this repaint is not
    // taken for the final text's.
    w.ui->researchLog->setText(QString());
    QTest::qWait(50);
    QElapsedTimer clock;
    PaintClock paints(clock);
    w.ui->researchLog->viewport()->installEventFilter(&paints);
    Heartbeat beat;
    const long before = statusKB("VmRSS:");
    resetPeak();
    beat.start();
    clock.start();
    // Fires inside the wait below, so the heartbeat is already running around the call and the
    // captured locals are still alive.
    QTimer::singleShot(0, [&] { w.ui->researchLog->setText(text); });
    QTest::qWait(150);
    Figures f;
    f.stallMs = beat.stop();
    f.rssMB = double(statusKB("VmHWM:") - before) / 1024.0;
    f.screenMs = double(paints.last) / 1e6;
    f.exact = w.ui->researchLog->text() == text;
    return f;
}

// Sorts its own copy and takes the upper middle value of an even count: 1, 2, 3, 4 gives 3. The
// list must not be empty; main makes at least one run.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // Must be set before the QApplication is made, which picks its platform then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const vellmore::bench::ScratchProfile profile;
    QApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to one run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    test::TestServer server;
    server.on("GET", "/api/home-feed", test::TestServer::json(R"({"items":[]})"));
    server.on("GET", "/api/tv", test::TestServer::json(R"({"now":"Markets live"})"));
    Preferences prefs(QStringLiteral("bench.vellmore.answer"));
    prefs.write(baseUrlKey, QString::fromStdString(server.url()));

    struct Case {
        const char* name;
        int tokens, perSecond;
    };
    const Case cases[] = {{"2,500 tokens at 2,000/s", 2500, 2000},
                          {"20,000 tokens at 2,000/s", 20000, 2000},
                          {"20,000 tokens at once", 20000, 0}};
    std::printf("%-26s %-8s %10s %10s %12s %12s %6s\n", "case (medians of runs)", "side",
                "stall ms", "peak+ MB", "on screen ms", "arrived ms", "exact");
    for (const Case& c : cases) {
        // The stream's lists hold stall, memory, screen and arrival, in that order; the floor has
        // no arrival, hence three.
        std::vector<double> s[4], fl[3];
        bool exact = true, floorExact = true;
        // Stream and floor alternate within a run, so that a change in machine load touches both.
        for (int r = 0; r < runs; ++r) {
            const Figures a = streamed(prefs, server, c.tokens, c.perSecond);
            const Figures b = floor(prefs, c.tokens);
            s[0].push_back(a.stallMs), s[1].push_back(a.rssMB), s[2].push_back(a.screenMs),
                s[3].push_back(a.arrivalMs);
            fl[0].push_back(b.stallMs), fl[1].push_back(b.rssMB), fl[2].push_back(b.screenMs);
            // One differing run turns the whole case to NO.
            exact = exact && a.exact;
            floorExact = floorExact && b.exact;
        }
        // Each column has its own median, so the figures in a row may come from different runs.
        std::printf("%-26s %-8s %10.1f %10.1f %12.0f %12.0f %6s\n", c.name, "stream", median(s[0]),
                    median(s[1]), median(s[2]), median(s[3]), exact ? "yes" : "NO");
        std::printf("%-26s %-8s %10.1f %10.1f %12.0f %12s %6s\n", "", "floor", median(fl[0]),
                    median(fl[1]), median(fl[2]), "-", floorExact ? "yes" : "NO");
    }
    return 0;
}
