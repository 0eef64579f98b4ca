// Memory over use: the window as the program builds it (ink theme, offscreen), a loopback server
// with a 40-story feed in a child process (so that only the program is measured), and N market
// switches through the visible market selector, each waited
// for until its rows are on screen and painted. Prints the resident set size, the bytes held from
// malloc and, of those, what SQLite holds (the window's store: its page caches above all) at
// checkpoints, and the growth of each from load 100 to the last load, per 1,000 loads.
//   bench_feed_memory [LOADS]   (default 1000)
#include "base/preferences.h"
#include "base/tasks.h"
#include "core/vellmore_ui.h"
#include "core/wire_state.h"
#include "event_loop.h"
#include "profile.h"
#include "theme/theme.h"
#include "window/window_content.h"
#include "wire/feed_load.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QTabWidget>

#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <malloc.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vellmore;
using namespace vellmore::app;
using vellmore::bench::settle;
using vellmore::bench::spinUntil;

namespace {

long residentKB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Forty stories whose texts name the market asked for, so every load shows new text.
std::string feedFor(const std::string& market) {
    std::string body = R"({"items":[)";
    char item[256];
    for (int i = 1; i <= 40; ++i) {
        std::snprintf(item, sizeof item,
                      R"(%s{"id":%d,"Label":"Markets %s","Title":"Story %d for %s: index moves )"
                      R"(as banks report quarterly results","Summary":"Summary %d.",)"
                      R"("when":"09:%02d"})",
                      i > 1 ? "," : "", i, market.c_str(), i, market.c_str(), i, i);
        body += item;
    }
    return body + "]}";
}

// Bytes the program holds from malloc (all arenas), in KB: separates growth of what is held
// from growth of what the allocator keeps mapped.
long heapKB() {
    return long(mallinfo2().uordblks / 1024);
}

// Bytes SQLite holds from the allocator, every connection together, in KB.
long sqliteKB() {
    return long(sqlite3_memory_used() / 1024);
}

} // namespace

int main(int argc, char** argv) {
    const int loads = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (loads < 100) {
        std::fprintf(stderr, "usage: %s [LOADS >= 100]\n", argv[0]);
        return 2;
    }
    // The server runs in a child made before any thread exists.
    httplib::Server server;
    server.Get("/api/home-feed", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(feedFor(req.get_param_value("market")), "application/json");
    });
    server.Get("/api/tv", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"now":"Markets live"})", "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        server.listen_after_bind();
        _exit(0);
    }
    struct Reap {
        pid_t pid;
        ~Reap() {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reap{child};

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const vellmore::bench::ScratchProfile profile;

    QApplication app(argc, argv);
    installTheme(app, inkTheme());

    Preferences prefs(QStringLiteral("bench.vellmore.memory"));
    prefs.write(baseUrlKey, QStringLiteral("http://127.0.0.1:%1").arg(port));
    QWidget window;
    auto ui = newWindowContent(prefs, &window);
    window.resize(1100, 740);
    window.show();
    reload(*ui);
    if (!spinUntil([&] { return ui->rows.size() == 40; }, 10000)) {
        std::fprintf(stderr, "the first load did not arrive\n");
        return 1;
    }

    // The wide arrangement shows at 1100 units: its market selector is the third selector.
    QComboBox* market = ui->tabs->findChildren<QComboBox*>().at(2);
    std::printf("%8s %12s %12s %12s\n", "loads", "RSS KB", "heap KB", "SQLite KB");
    std::printf("%8d %12ld %12ld %12ld\n", 0, residentKB(), heapKB(), sqliteKB());
    long at100 = 0, heapAt100 = 0, sqliteAt100 = 0;
    long last = 0;
    for (int i = 1; i <= loads; ++i) {
        const QString code = market->itemText(1 + i % 2); // "ee", "lv", "ee", ...
        market->setCurrentText(code);
        const QString shown = QStringLiteral(" · ") + code + QStringLiteral(" · ");
        if (!spinUntil([&] { return ui->status[1]->text().contains(shown); }, 10000)) {
            std::fprintf(stderr, "load %d did not arrive: %s\n", i,
                         qPrintable(ui->status[1]->text()));
            return 1;
        }
        window.repaint();
        QCoreApplication::processEvents();
        last = residentKB();
        if (i == 100) {
            at100 = last;
            heapAt100 = heapKB();
            sqliteAt100 = sqliteKB();
        }
        if (i == 1 || i % 100 == 0)
            std::printf("%8d %12ld %12ld %12ld\n", i, last, heapKB(), sqliteKB());
    }
    const double per1000 = 1000.0 / (loads - 100);
    std::printf("growth from load 100 to load %d: RSS %ld KB (%.0f KB per 1,000 loads; target: "
                "under 2048 KB per 1,000), heap %ld KB, SQLite %ld KB\n",
                loads, last - at100, double(last - at100) * per1000, heapKB() - heapAt100,
                sqliteKB() - sqliteAt100);
    ui.reset();
    stopAllTasks();
    return 0;
}
