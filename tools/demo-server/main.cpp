// vellmore-demo-server [--port N] [--halt SYMBOL]... [--at SECONDS] [--chat-ms N]: serves the
// demo API on 127.0.0.1 until SIGINT or SIGTERM.
#include "demo_catalogue.h"
#include "demo_server.h"

#include <charconv>
#include <chrono>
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
                 "Usage: %s [--port N] [--halt SYMBOL]... [--at SECONDS] [--chat-ms N]\n"
                 "Serves the Vellmore demo API with sample data on http://127.0.0.1:N/\n"
                 "until interrupted.\n\n"
                 "  --port N        port to listen on, 0 for any free port (default %d)\n"
                 "  --halt SYMBOL   answer the first quote of SYMBOL, then refuse its later\n"
                 "                  quotes with 503 \"trading halted\" (may be repeated)\n"
                 "  --at SECONDS    read the quotes and the TV schedule at this moment (seconds\n"
                 "                  since 1970, UTC) instead of the clock's, so runs repeat\n"
                 "  --chat-ms N     stream each answer over about N milliseconds (default 2000)\n"
                 "  --help          show this help and exit\n",
                 kName, kDefaultPort);
}

// The 2 becomes the exit status for bad arguments; failing to listen gives 1.
int usageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kName, message.c_str());
    printUsage(stderr);
    return 2;
}

// Accepts a whole decimal number from 0 to most. from_chars reports success for "12x" after
// reading 12, so the end position is compared too.
bool parseNumber(std::string_view text, long long& number, long long most) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && number >= 0 &&
           number <= most;
}

// port may be overwritten even when the text is refused, as with "80x" or "70000", so it must not
// be used after false; main() exits then.
bool parsePort(std::string_view text, int& port) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && port >= 0 &&
           port <= 65535;
}

} // namespace

int main(int argc, char** argv) {
    int port = kDefaultPort;
    vellmore::demo::DemoOptions options;
    options.logRequests = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Arguments are handled in order, so a faulty one before --help still ends in a usage
        // error.
        if (arg == "--help" || arg == "-h" || arg == "-help") {
            printUsage(stdout);
            return 0;
        }
        std::string_view name;
        std::string_view value;
        for (const std::string_view option : {"--port", "--halt", "--at", "--chat-ms"}) {
            // substr(1) drops one dash, so "-port 80" works like "--port 80"; the form with "="
            // below needs both dashes.
            if (arg == option || arg == option.substr(1)) {
                if (i + 1 >= argc) {
                    return usageError(std::string(option) + " needs a value");
                }
                name = option;
                // Moves i past the value, so the loop does not read it as an option.
                value = argv[++i];
                break;
            }
            // In "--port=80" the option takes 6 characters, the "=" is at index 6 and the value
            // starts at 7. "--port=" gives an empty value, which parsePort() refuses.
            if (arg.starts_with(option) && arg.size() > option.size() &&
                arg[option.size()] == '=') {
                name = option;
                value = arg.substr(option.size() + 1);
                break;
            }
        }
        if (name.empty()) {
            return usageError("unknown argument: " + std::string(arg));
        }
        if (name == "--port" && !parsePort(value, port)) {
            return usageError("not a port number: " + std::string(value));
        }
        long long number = 0;
        if (name == "--at") {
            if (!parseNumber(value, number, 253402300799)) { // the end of the year 9999
                return usageError("not a time in seconds: " + std::string(value));
            }
            const auto at = std::chrono::system_clock::time_point(std::chrono::seconds(number));
            // Each reading gives this same moment, so the quotes and the TV slot do not change
            // while the server runs.
            options.clock = [at] { return at; };
        }
        if (name == "--chat-ms") {
            if (!parseNumber(value, number, 600000)) {
                return usageError("not a duration in milliseconds (at most 600000): " +
                                  std::string(value));
            }
            options.chatDuration = std::chrono::milliseconds(number);
        }
        if (name == "--halt") {
            // Checked here because the server silently ignores symbols without a quote, and a
            // typing error would go unnoticed.
            if (!vellmore::demo::quoteAt(value, 0)) {
                return usageError("not a quoted symbol: " + std::string(value));
            }
            options.haltedSymbols.emplace_back(value);
        }
    }

    // Every thread the server starts inherits this mask, so the signals reach sigwait below.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // sigwait needs the signals blocked. One that arrives during startup stays pending until then,
    // so an early Ctrl+C still leads to an orderly stop.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    vellmore::demo::DemoServer server(options);
    std::string error;
    if (!server.start(port, &error)) {
        std::fprintf(stderr, "%s: cannot listen on 127.0.0.1:%d: %s\n", kName, port, error.c_str());
        return 1;
    }
    // With --port 0 the variable port is still 0, so the server is asked for the one it got. The
    // flush lets a program reading through a pipe learn it at once.
    std::printf("%s: serving on http://127.0.0.1:%d (Ctrl+C to stop)\n", kName, server.port());
    std::fflush(stdout);

    int received = 0;
    // Waiting here instead of in a signal handler lets stop() take locks and join threads, which a
    // handler may not do.
    sigwait(&signals, &received);
    server.stop();
    return 0;
}
