// What the store's tests share: a temporary folder, a store in it with a clock the test sets,
// and small makers of stories, quotes and queries.
#pragma once

#include "store/store.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <random>

namespace vellmore::store {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::random_device random;
        for (int tries = 0; tries < 100 && path_.empty(); ++tries) {
            const fs::path candidate =
                fs::temp_directory_path() / ("vellmore-store-" + std::to_string(random()));
            std::error_code ec;
            if (fs::create_directory(candidate, ec)) path_ = candidate;
        }
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs SQL on a file through a connection of the test's own.
// The path with `suffix` added to its file name ("store.sqlite" + ".bad"), without a round
// trip through narrow text, which on Windows is not UTF-8.
inline fs::path withSuffix(const fs::path& path, const char* suffix) {
    fs::path out = path;
    out += suffix;
    return out;
}

inline std::string rawQuery(const fs::path& path, const std::string& sqlText) {
    sqlite3* db = nullptr;
    sqlite3_open(pathText(path).c_str(), &db);
    std::string result;
    sqlite3_exec(
        db, sqlText.c_str(),
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) = values[0] ? values[0] : "";
            return 0;
        },
        &result, nullptr);
    sqlite3_close(db);
    return result;
}

inline int lineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

inline const TimePoint day0 = TimePoint(std::chrono::sys_days(std::chrono::year{2026} / 3 / 1));

inline Story story(std::int64_t id, std::string title = {}, std::string body = {}) {
    return {id,
            title.empty() ? "title " + std::to_string(id) : title,
            "label",
            "summary",
            "publisher",
            "09:12",
            std::move(body)};
}

inline Company quote(std::string symbol, std::string name, std::string price,
                     std::string currency = {}, std::string change = {},
                     std::string changePct = {}) {
    Company c;
    c.Symbol = std::move(symbol);
    c.Name = std::move(name);
    c.Price = std::move(price);
    c.Currency = std::move(currency);
    c.Change = std::move(change);
    c.ChangePct = std::move(changePct);
    return c;
}

inline AnswerQuery query(std::string server, std::string contains = {}, std::int64_t limit = 0) {
    AnswerQuery q;
    q.server = std::move(server);
    q.contains = std::move(contains);
    q.limit = limit;
    return q;
}

inline std::vector<Story> stories(std::initializer_list<std::int64_t> ids) {
    std::vector<Story> list;
    for (std::int64_t id : ids)
        list.push_back(story(id));
    return list;
}

inline std::vector<std::int64_t> ids(const std::vector<Story>& list) {
    std::vector<std::int64_t> out;
    for (const Story& s : list)
        out.push_back(s.ID);
    return out;
}

// A store in a temporary folder with a clock the test sets.
class StoreTest : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path file = dir.path() / "data" / "store.sqlite";
    std::shared_ptr<std::atomic<TimePoint>> clock = std::make_shared<std::atomic<TimePoint>>(day0);

    Options options() {
        Options o;
        o.path = file;
        o.clock = [c = clock] { return c->load(); };
        return o;
    }
    std::unique_ptr<Store> open() { return Store::open(options()); }
};

} // namespace vellmore::store
