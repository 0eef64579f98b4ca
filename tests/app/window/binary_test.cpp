// The real program, run as a process: command-line errors and help on standard error with their
// exit statuses, the server URL precedence across runs, the exit timer and a prompt shutdown.
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Outcome {
    int status = -1; // exit status, or -1 when killed
    std::string err;
    std::chrono::milliseconds took{};
};

// A private configuration folder, so runs share their preference store with each other only.
class ConfigHome {
  public:
    ConfigHome() {
        char pattern[] = "/tmp/vellmore-binary-test-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~ConfigHome() { fs::remove_all(path_); }
    const std::string& path() const { return path_; }

    // The stored server URL, read from the store's file.
    std::optional<std::string> storedBase() const {
        const fs::path file = fs::path(path_) / "app.vellmore.desktop" / "preferences.ini";
        FILE* f = std::fopen(file.c_str(), "r");
        if (f == nullptr) return std::nullopt;
        std::optional<std::string> value;
        char line[4096];
        while (std::fgets(line, sizeof line, f) != nullptr) {
            std::string s(line);
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
                s.pop_back();
            if (s.rfind("base_url=", 0) == 0) value = s.substr(9);
        }
        std::fclose(f);
        return value;
    }

  private:
    std::string path_;
};

// Runs the program with `args`; `env` entries replace the inherited ones (an empty optional
// removes the variable). Kills it after `limit`.
Outcome run(const std::vector<std::string>& args, const ConfigHome& home,
            const std::map<std::string, std::optional<std::string>>& env = {},
            std::chrono::milliseconds limit = 30s) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return {};
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDERR_FILENO);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
        setenv("XDG_DATA_HOME", (home.path() + "/data").c_str(), 1);
        unsetenv("VELLMORE_API");
        for (const auto& [k, v] : env) {
            if (v)
                setenv(k.c_str(), v->c_str(), 1);
            else
                unsetenv(k.c_str());
        }
        std::vector<char*> argv;
        std::string program = VELLMORE_BINARY;
        argv.push_back(program.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    Outcome out;
    int status = 0;
    for (;;) {
        char buf[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], buf, sizeof buf)) > 0)
            out.err.append(buf, std::size_t(n));
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        if (std::chrono::steady_clock::now() - start > limit) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        usleep(2000);
    }
    char buf[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buf, sizeof buf)) > 0)
        out.err.append(buf, std::size_t(n));
    close(pipeFds[0]);
    out.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

std::string usageText() {
    return std::string("Usage of ") + VELLMORE_BINARY + ":\n";
}

std::string firstLine(const std::string& s) {
    return s.substr(0, s.find('\n'));
}

struct Feeds {
    vellmore::test::TestServer server;
    Feeds() {
        server.on("GET", "/api/home-feed", vellmore::test::TestServer::json(R"({"items":[]})"));
        server.on("GET", "/api/tv", vellmore::test::TestServer::json(R"({"now":"","next":""})"));
    }
    bool sawFeed() const {
        for (const auto& r : server.requests())
            if (r.target == "/api/home-feed?lang=en&n=40") return true;
        return false;
    }
};

TEST(Program, CommandLineErrorsAndHelp) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message; // first line on standard error; empty for help
    };
    const std::vector<Case> cases = {
        {{"-h"}, 0, ""},
        {{"--help"}, 0, ""},
        {{"-exit", "5"}, 2, R"(invalid value "5" for flag -exit: parse error)"},
        {{"-Window", "800x600"}, 2, "flag provided but not defined: -Window"},
        {{"-window"}, 2, "flag needs an argument: -window"},
        {{"---window=1"}, 2, "bad flag syntax: ---window=1"},
    };
    ConfigHome home;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const Outcome out = run(c.args, home);
        EXPECT_EQ(out.status, c.status);
        if (c.message.empty()) {
            EXPECT_EQ(firstLine(out.err) + "\n", usageText());
        } else {
            EXPECT_EQ(firstLine(out.err), c.message);
            EXPECT_NE(out.err.find(usageText()), std::string::npos);
        }
        EXPECT_NE(out.err.find("  -ask string\n"), std::string::npos);
        EXPECT_NE(out.err.find("  -exit duration\n"), std::string::npos);
    }
    // Nothing ran far enough to write a preference.
    EXPECT_FALSE(home.storedBase().has_value());
}

TEST(Program, ServerURLPrecedenceAndPersistence) {
    Feeds a, b;
    ConfigHome home;

    // -base wins over the environment and is stored.
    Outcome out = run({"-base", "  " + a.server.url() + "// ", "-exit", "1500ms"}, home,
                      {{"VELLMORE_API", b.server.url()}});
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(home.storedBase(), a.server.url());
    EXPECT_TRUE(a.sawFeed());
    EXPECT_TRUE(b.server.requests().empty());

    // A later run without options uses the stored URL.
    out = run({"-exit", "1500ms"}, home);
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(a.server.requests().size(), 4u);

    // The environment replaces it when -base is blank.
    out = run({"-base", " ", "-exit", "1500ms"}, home, {{"VELLMORE_API", b.server.url() + "/"}});
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(home.storedBase(), b.server.url());
    EXPECT_TRUE(b.sawFeed());
}

TEST(Program, QuitsPromptlyWithRequestsInFlight) {
    // Every request hangs: the exit timer must still end the program at once, with status 0,
    // without waiting for the 20-second client time-out.
    vellmore::test::TestServer server;
    for (const char* path : {"/api/home-feed", "/api/tv"})
        server.on("GET", path, server.hang());
    server.on("POST", "/api/chat", server.hang());
    ConfigHome home;
    const Outcome out =
        run({"-base", server.url(), "-ask", "How is LHV doing?", "-exit", "1s"}, home, {}, 15s);
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_TRUE(server.waitForRequests(3, 1s));
    EXPECT_LT(out.took, 10s);
}

TEST(Program, HugePreferencesFileIsMovedAsideUnread) {
    Feeds feeds;
    ConfigHome home;
    const fs::path dir = fs::path(home.path()) / "app.vellmore.desktop";
    fs::create_directories(dir);
    const fs::path file = dir / "preferences.ini";
    std::fclose(std::fopen(file.c_str(), "w"));
    const std::uintmax_t size = 200u << 20; // sparse: no disk space, but reading it takes long
    fs::resize_file(file, size);

    const Outcome out = run({"-base", feeds.server.url(), "-exit", "500ms"}, home);
    EXPECT_EQ(out.status, 0) << out.err;
    const fs::path bad = dir / "preferences.ini.bad";
    ASSERT_TRUE(fs::exists(bad));
    EXPECT_EQ(fs::file_size(bad), size);
    EXPECT_EQ(home.storedBase(), feeds.server.url()); // a fresh store holds the override
    EXPECT_TRUE(feeds.sawFeed());
    // One line of ours, naming both files (the platform may add lines of its own).
    const std::string line = "vellmore: preferences file " + file.string();
    const std::size_t at = out.err.find(line);
    ASSERT_NE(at, std::string::npos) << out.err;
    EXPECT_EQ(out.err.find("vellmore:", at + 1), std::string::npos) << out.err;
    EXPECT_NE(out.err.find(bad.string(), at), std::string::npos) << out.err;
}

// Under ThreadSanitizer start-up alone takes seconds; the bound still lies far below the 30 s a
// program whose exit timer is starved by the answer would run.
#if defined(__SANITIZE_THREAD__)
constexpr auto streamingQuitBound = 8s;
#else
constexpr auto streamingQuitBound = 4s;
#endif

TEST(Program, QuitsPromptlyWhileAnAnswerStreamsFast) {
    // An answer that streams as fast as the server can send, without end: the exit timer still
    // ends the program at once, and memory is not spent on queued copies of the answer.
    vellmore::test::TestServer server;
    for (const char* path : {"/api/home-feed", "/api/tv"})
        server.on("GET", path, vellmore::test::TestServer::json(R"({"items":[]})"));
    server.on("POST", "/api/chat", [&server](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/event-stream",
                                         [&server](std::size_t, httplib::DataSink& sink) {
                                             std::string burst;
                                             for (int i = 0; i < 500; ++i)
                                                 burst += "data: {\"token\":\"tok \"}\n\n";
                                             while (!server.stopping() && sink.is_writable())
                                                 if (!sink.write(burst.data(), burst.size()))
                                                     return false;
                                             return false;
                                         });
    });
    ConfigHome home;
    const Outcome out =
        run({"-base", server.url(), "-ask", "How is LHV doing?", "-exit", "2s"}, home, {}, 30s);
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_LT(out.took, streamingQuitBound);
}

TEST(Program, ArgumentsAfterTheFirstNonOptionAreIgnored) {
    Feeds feeds;
    ConfigHome home;
    const Outcome out =
        run({"-base", feeds.server.url(), "-exit", "500ms", "extra", "-Window", "x"}, home);
    EXPECT_EQ(out.status, 0) << out.err;
}

} // namespace
