// vellmore-demo-server [--port N]: serves the demo API on 127.0.0.1 until SIGINT or SIGTERM.
#include "demo_server.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr int kDefaultPort = 8737;
constexpr const char* kName = "vellmore-demo-server";

void printUsage(std::FILE* to) {
    std::fprintf(to,
                 "Usage: %s [--port N]\n"
                 "Serves the Vellmore demo API with sample data on http://127.0.0.1:N/\n"
                 "until interrupted.\n\n"
                 "  --port N   port to listen on, 0 for any free port (default %d)\n"
                 "  --help     show this help and exit\n",
                 kName, kDefaultPort);
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kName, message.c_str());
    printUsage(stderr);
    return 2;
}

bool parsePort(std::string_view text, int& port) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && port >= 0 &&
           port <= 65535;
}

} // namespace

int main(int argc, char** argv) {
    int port = kDefaultPort;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h" || arg == "-help") {
            printUsage(stdout);
            return 0;
        }
        std::string_view value;
        if (arg == "--port" || arg == "-port") {
            if (i + 1 >= argc) {
                return usageError("--port needs a value");
            }
            value = argv[++i];
        } else if (arg.starts_with("--port=")) {
            value = arg.substr(7);
        } else {
            return usageError("unknown argument: " + std::string(arg));
        }
        if (!parsePort(value, port)) {
            return usageError("not a port number: " + std::string(value));
        }
    }

    // Every thread the server starts inherits this mask, so the signals reach sigwait below.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    vellmore::demo::DemoOptions options;
    options.logRequests = true;
    vellmore::demo::DemoServer server(options);
    std::string error;
    if (!server.start(port, &error)) {
        std::fprintf(stderr, "%s: cannot listen on 127.0.0.1:%d: %s\n", kName, port, error.c_str());
        return 1;
    }
    std::printf("%s: serving on http://127.0.0.1:%d (Ctrl+C to stop)\n", kName, server.port());
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    server.stop();
    return 0;
}
