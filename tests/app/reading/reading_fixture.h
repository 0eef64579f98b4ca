// Pieces the reading tests share: a refresh timer the test fires itself, and a feed whose
// answer the test changes between loads.
#pragma once

#include "reading/wire_refresh.h"
#include "support/test_server.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vellmore::app::testing {

// Fired by hand: what the refresher armed, and for how long.
class ManualTimer final : public RefreshTimer {
  public:
    void arm(std::chrono::milliseconds after, std::function<void()> fire) override {
        armedFor = after;
        fire_ = std::move(fire);
    }
    void disarm() override {
        armedFor.reset();
        fire_ = nullptr;
    }
    // Fires if armed; false when nothing was armed.
    bool fire() {
        if (!fire_) return false;
        auto f = std::exchange(fire_, nullptr);
        armedFor.reset();
        f();
        return true;
    }
    std::optional<std::chrono::milliseconds> armedFor;

  private:
    std::function<void()> fire_;
};

// One feed story per id: label "Label <id>", a title long enough to wrap in a narrow list.
inline std::string feedOf(const std::vector<int>& ids) {
    std::string out = R"({"items":[)";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::string id = std::to_string(ids[i]);
        if (i > 0) out += ',';
        out += R"({"id":)";
        out += id;
        out += R"(,"Label":"Label )";
        out += id;
        out += R"(","Title":"Headline )";
        out += id;
        out += R"( about the markets of the day, long enough to wrap","Summary":"Summary )";
        out += id;
        out += R"(","when":"09:00"})";
    }
    out += "]}";
    return out;
}

// A story whose body is long enough to scroll.
inline std::string longStory() {
    std::string body;
    for (int i = 0; i < 200; ++i)
        body += "A long story body line that makes the story text scroll. ";
    return "{\"id\":12,\"Label\":\"Label 12\",\"Title\":\"Headline 12\",\"Body\":\"" + body + "\"}";
}

// The feed the server answers with; the test sets it before each load.
class ScriptedFeed {
  public:
    explicit ScriptedFeed(test::TestServer& server) {
        server.on("GET", "/api/home-feed", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            res.set_content(body_, "application/json");
        });
    }
    void set(const std::vector<int>& ids) {
        std::lock_guard lock(mutex_);
        body_ = feedOf(ids);
    }

  private:
    std::mutex mutex_;
    std::string body_ = R"({"items":[]})";
};

inline int feedRequests(const test::TestServer& server) {
    int n = 0;
    for (const auto& r : server.requests())
        if (r.target.rfind("/api/home-feed", 0) == 0) ++n;
    return n;
}

} // namespace vellmore::app::testing
