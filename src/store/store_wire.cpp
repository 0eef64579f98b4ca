// The wire's part of the store: feed loads with their stories, fetched bodies and read marks.
#include "store/store.h"

#include "store/sqlite.h"
#include "store/store_impl.h"

#include <unordered_set>

namespace vellmore::store {

using sql::Db;
using sql::Stmt;
using sql::Transaction;

namespace {

// Each query using this must name the stories table `s`. The body fetched on its own wins over the
// one from the feed, which is used when full_body is empty or NULL.
constexpr const char* storyColumns = "s.id, s.title, s.label, s.summary, s.publisher, s.when_text, "
                                     "CASE WHEN s.full_body <> '' THEN s.full_body ELSE s.body END";

// Relies on the order of storyColumns, positions 0 to 6; latestWire() and story() both read their
// rows through it.
Story readStory(const Stmt& stmt) {
    Story story;
    story.ID = stmt.integer(0);
    story.Title = stmt.text(1);
    story.Label = stmt.text(2);
    story.Summary = stmt.text(3);
    story.Publisher = stmt.text(4);
    story.When = stmt.text(5);
    story.Body = stmt.text(6);
    return story;
}

} // namespace

// One load is stored as a whole or not at all: the stories, the load, its items in feed order and
// the seen marks. What is new is worked out first, against the state before this load. `done` is
// called from the queued job, on the writer thread, and gets an empty result if the write failed.
void Store::saveFeed(std::string server, std::string market, std::string lang,
                     std::vector<Story> stories, TimePoint at,
                     std::function<void(FeedSaved)> done) {
    Impl* impl = impl_.get();
    impl->enqueue([impl, server = std::move(server), market = std::move(market),
                   lang = std::move(lang), stories = std::move(stories), at,
                   done = std::move(done)] {
        FeedSaved result;
        const bool saved = impl->write([&](Db& db) {
            // Starts from an empty result each time the body runs, so ids from an earlier attempt
            // could not remain in it.
            result = {};
            const std::int64_t ms = toMs(at);
            Transaction t(db);
            // Has to be asked before this load's own row goes into `loads`, or the answer would
            // always be that one exists.
            result.firstLoad =
                !Stmt(db, "SELECT 1 FROM loads WHERE server = ?1 AND market = ?2 AND lang = ?3")
                     .bind(1, server)
                     .bind(2, market)
                     .bind(3, lang)
                     .step();
            // New is judged per server, market and language: a story already seen in one market
            // still counts as new in another.
            Stmt seenBefore(db, "SELECT 1 FROM seen WHERE server = ?1 AND market = ?2 AND "
                                "lang = ?3 AND story_id = ?4");
            // Nothing is written to `seen` until later, so the query cannot notice an id that
            // occurs twice in this feed. With ids 7, 7, 9 and only 9 seen before, newIds is just
            // 7.
            std::unordered_set<std::int64_t> counted;
            for (const Story& s : stories) {
                seenBefore.reset();
                seenBefore.bind(1, server).bind(2, market).bind(3, lang).bind(4, s.ID);
                if (!seenBefore.step() && counted.insert(s.ID).second) {
                    result.newIds.push_back(s.ID);
                }
            }
            // An empty body in the feed does not wipe out a stored one, and seen_at does not go
            // back when an older load is saved late. full_body and kept_at are not in the update
            // list, so a fetched body and a kept mark survive a reload.
            Stmt upsert(db, R"sql(
INSERT INTO stories(server, id, title, label, summary, publisher, when_text, body, seen_at)
VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)
ON CONFLICT(server, id) DO UPDATE SET
  title = excluded.title, label = excluded.label, summary = excluded.summary,
  publisher = excluded.publisher, when_text = excluded.when_text,
  body = CASE WHEN excluded.body <> '' THEN excluded.body ELSE stories.body END,
  seen_at = max(stories.seen_at, excluded.seen_at))sql");
            for (const Story& s : stories) {
                upsert.reset();
                upsert.bind(1, server).bind(2, s.ID).bind(3, s.Title).bind(4, s.Label);
                upsert.bind(5, s.Summary).bind(6, s.Publisher).bind(7, s.When).bind(8, s.Body);
                upsert.bind(9, ms).run();
            }
            // A feed without stories gets a row too, so it counts as the latest load and
            // latestWire() returns it with an empty list.
            Stmt(db, "INSERT INTO loads(server, market, lang, at) VALUES(?1, ?2, ?3, ?4)")
                .bind(1, server)
                .bind(2, market)
                .bind(3, lang)
                .bind(4, ms)
                .run();
            // Taken before the inserts below, which could change the connection's last insert id.
            const std::int64_t loadId = db.lastInsertId();
            Stmt item(db, "INSERT INTO load_items(load_id, pos, server, story_id) "
                          "VALUES(?1, ?2, ?3, ?4)");
            Stmt seen(db, "INSERT INTO seen(server, market, lang, story_id, at) "
                          "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT DO UPDATE SET "
                          "at = max(seen.at, excluded.at)");
            // Records the feed's own order, which latestWire() sorts by; the stories table holds
            // no such order.
            std::int64_t pos = 0;
            for (const Story& s : stories) {
                item.reset();
                item.bind(1, loadId).bind(2, pos++).bind(3, server).bind(4, s.ID).run();
                seen.reset();
                seen.bind(1, server).bind(2, market).bind(3, lang).bind(4, s.ID).bind(5, ms).run();
            }
            t.commit();
        });
        // The body may have filled the result before a later statement failed. Those ids must not
        // be reported as new when nothing was stored.
        if (!saved) result = {};
        if (done) done(std::move(result));
        // Pruning comes after `done`, so the caller's answer does not wait for it, and it is
        // skipped when the load was not saved.
        if (saved) impl->pruneIfDue(false);
    });
}

// Unlike saveFeed(), this puts the story's body into full_body. A new row gets an empty feed body,
// and an existing row keeps the one it has. An empty body here leaves a stored full_body alone,
// while the title and the other texts are overwritten even by empty ones.
void Store::saveStory(std::string server, Story story, TimePoint at) {
    Impl* impl = impl_.get();
    impl->enqueue([impl, server = std::move(server), story = std::move(story), at] {
        impl->write([&](Db& db) {
            Stmt(db, R"sql(
INSERT INTO stories(server, id, title, label, summary, publisher, when_text, body, full_body,
                    seen_at)
VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, '', ?8, ?9)
ON CONFLICT(server, id) DO UPDATE SET
  title = excluded.title, label = excluded.label, summary = excluded.summary,
  publisher = excluded.publisher, when_text = excluded.when_text,
  full_body = CASE WHEN excluded.full_body <> '' THEN excluded.full_body
                   ELSE stories.full_body END,
  seen_at = max(stories.seen_at, excluded.seen_at))sql")
                .bind(1, server)
                .bind(2, story.ID)
                .bind(3, story.Title)
                .bind(4, story.Label)
                .bind(5, story.Summary)
                .bind(6, story.Publisher)
                .bind(7, story.When)
                .bind(8, story.Body)
                .bind(9, toMs(at))
                .run();
        });
    });
}

// Changes only a story that is already stored; for an unknown id no row matches and the body is
// dropped. Unlike saveStory(), an empty body does replace the stored one, after which readers fall
// back to the feed's body.
void Store::setBody(std::string server, std::int64_t id, std::string body) {
    Impl* impl = impl_.get();
    impl->enqueue([impl, server = std::move(server), id, body = std::move(body)] {
        impl->write([&](Db& db) {
            Stmt(db, "UPDATE stories SET full_body = ?3 WHERE server = ?1 AND id = ?2")
                .bind(1, server)
                .bind(2, id)
                .bind(3, body)
                .run();
        });
    });
}

// A story read before keeps the time of its first reading, because the conflict is ignored. One
// transaction covers the whole list, which also spares a separate commit for each id.
void Store::markRead(std::string server, std::vector<std::int64_t> ids, TimePoint at) {
    Impl* impl = impl_.get();
    impl->enqueue([impl, server = std::move(server), ids = std::move(ids), at] {
        impl->write([&](Db& db) {
            Transaction t(db);
            Stmt mark(db, "INSERT INTO reads(server, story_id, at) VALUES(?1, ?2, ?3) "
                          "ON CONFLICT DO NOTHING");
            for (std::int64_t id : ids) {
                mark.reset();
                mark.bind(1, server).bind(2, id).bind(3, toMs(at)).run();
            }
            t.commit();
        });
    });
}

// Picks the load by the same rule as latestWire(), but without reading its stories. The two must
// stay alike if their answers are to agree.
std::optional<TimePoint> Store::latestWireTime(std::string_view server, std::string_view market,
                                               std::string_view lang) const {
    return impl_->read<std::optional<TimePoint>>([&](Db& db) -> std::optional<TimePoint> {
        Stmt stmt(db, "SELECT at FROM loads WHERE server = ?1 AND market = ?2 AND lang = ?3 "
                      "ORDER BY at DESC, id DESC LIMIT 1");
        stmt.bind(1, server).bind(2, market).bind(3, lang);
        if (!stmt.step()) return std::nullopt;
        return fromMs(stmt.integer(0));
    });
}

// Rebuilds the newest load from its items. The texts come from the stories table as it stands now,
// so a later update or a fetched body shows up here. An item whose story row is gone is left out
// by the join.
std::optional<SavedWire> Store::latestWire(std::string_view server, std::string_view market,
                                           std::string_view lang) const {
    return impl_->read<std::optional<SavedWire>>([&](Db& db) -> std::optional<SavedWire> {
        Transaction t(db, Transaction::Read); // one snapshot for both queries
        Stmt load(db, "SELECT id, at FROM loads WHERE server = ?1 AND market = ?2 AND lang = ?3 "
                      "ORDER BY at DESC, id DESC LIMIT 1");
        load.bind(1, server).bind(2, market).bind(3, lang);
        // No load at all gives nullopt, which differs from a saved load without stories: that one
        // returns its time and an empty list.
        if (!load.step()) return std::nullopt;
        SavedWire wire;
        wire.at = fromMs(load.integer(1));
        Stmt items(db, (std::string("SELECT ") + storyColumns +
                        " FROM load_items li JOIN stories s ON s.server = li.server AND "
                        "s.id = li.story_id WHERE li.load_id = ?1 ORDER BY li.pos")
                           .c_str());
        items.bind(1, load.integer(0));
        while (items.step())
            wire.stories.push_back(readStory(items));
        return wire;
    });
}

// Returns the fetched body if there is one, else the feed's. An unknown id and a failed read both
// give nullopt.
std::optional<Story> Store::story(std::string_view server, std::int64_t id) const {
    return impl_->read<std::optional<Story>>([&](Db& db) -> std::optional<Story> {
        Stmt stmt(db, (std::string("SELECT ") + storyColumns +
                       " FROM stories s WHERE s.server = ?1 AND s.id = ?2")
                          .c_str());
        stmt.bind(1, server).bind(2, id);
        if (!stmt.step()) return std::nullopt;
        return readStory(stmt);
    });
}

// Returns those of the given ids that are marked read, in the order given and with repeats kept.
// Both ways below have to keep this, so that the length of the list does not change the form of
// the result.
std::vector<std::int64_t> Store::readIds(std::string_view server,
                                         const std::vector<std::int64_t>& ids) const {
    return impl_->read<std::vector<std::int64_t>>([&](Db& db) {
        std::vector<std::int64_t> read;
        // Up to 64 ids are looked up one at a time. From 65 on, a single query loads all of the
        // server's read marks and the ids are checked in memory, which costs more rows but only
        // one statement run.
        if (ids.size() <= 64) {
            Stmt one(db, "SELECT 1 FROM reads WHERE server = ?1 AND story_id = ?2");
            for (std::int64_t id : ids) {
                one.reset();
                one.bind(1, server).bind(2, id);
                if (one.step()) read.push_back(id);
            }
            return read;
        }
        std::unordered_set<std::int64_t> all;
        Stmt every(db, "SELECT story_id FROM reads WHERE server = ?1");
        every.bind(1, server);
        while (every.step())
            all.insert(every.integer(0));
        // Goes through the caller's list rather than the set, whose order is unspecified.
        for (std::int64_t id : ids) {
            if (all.contains(id)) read.push_back(id);
        }
        return read;
    });
}

} // namespace vellmore::store
