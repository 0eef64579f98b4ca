#include "store/schema.h"

#include "store/store.h"

#include <algorithm>
#include <array>
#include <set>
#include <string>

namespace vellmore::store {
namespace {

// Step i brings version i to version i + 1 and sets user_version itself. Steps are never edited
// once released: a change of schema is a new step.
constexpr std::array<const char*, schemaVersion> migrations = {
    // 0 -> 1
    R"sql(
CREATE TABLE stories(
  server TEXT NOT NULL,
  id INTEGER NOT NULL,
  title TEXT NOT NULL,
  label TEXT NOT NULL,
  summary TEXT NOT NULL,
  publisher TEXT NOT NULL,
  when_text TEXT NOT NULL,
  body TEXT NOT NULL,                  -- as the feed gave it
  full_body TEXT NOT NULL DEFAULT '',  -- as fetched on its own
  seen_at INTEGER NOT NULL,            -- ms since the epoch, the newest load or fetch of it
  PRIMARY KEY(server, id)
);
CREATE INDEX stories_seen ON stories(seen_at);

CREATE TABLE loads(
  id INTEGER PRIMARY KEY,
  server TEXT NOT NULL,
  market TEXT NOT NULL,
  lang TEXT NOT NULL,
  at INTEGER NOT NULL
);
CREATE INDEX loads_key ON loads(server, market, lang, at);
CREATE INDEX loads_at ON loads(at);

CREATE TABLE load_items(
  load_id INTEGER NOT NULL REFERENCES loads(id) ON DELETE CASCADE,
  pos INTEGER NOT NULL,
  server TEXT NOT NULL,
  story_id INTEGER NOT NULL,
  PRIMARY KEY(load_id, pos),
  FOREIGN KEY(server, story_id) REFERENCES stories(server, id)
) WITHOUT ROWID;
CREATE INDEX load_items_story ON load_items(server, story_id);

CREATE TABLE reads(
  server TEXT NOT NULL,
  story_id INTEGER NOT NULL,
  at INTEGER NOT NULL,
  PRIMARY KEY(server, story_id)
) WITHOUT ROWID;

CREATE TABLE seen(
  server TEXT NOT NULL,
  market TEXT NOT NULL,
  lang TEXT NOT NULL,
  story_id INTEGER NOT NULL,
  at INTEGER NOT NULL,
  PRIMARY KEY(server, market, lang, story_id)
) WITHOUT ROWID;
CREATE INDEX seen_at ON seen(at);

CREATE TABLE answers(
  id INTEGER PRIMARY KEY,
  server TEXT NOT NULL,
  question TEXT NOT NULL,
  lang TEXT NOT NULL,
  at INTEGER NOT NULL,
  text TEXT NOT NULL,
  outcome INTEGER NOT NULL CHECK(outcome BETWEEN 0 AND 3)
);
CREATE INDEX answers_at ON answers(at);

CREATE TABLE watchlist(
  server TEXT NOT NULL,
  symbol TEXT NOT NULL,
  pos INTEGER NOT NULL,
  name TEXT NOT NULL DEFAULT '',
  price TEXT NOT NULL DEFAULT '',
  currency TEXT NOT NULL DEFAULT '',
  change TEXT NOT NULL DEFAULT '',
  change_pct TEXT NOT NULL DEFAULT '',
  fetched_at INTEGER,
  last_error TEXT NOT NULL DEFAULT '',
  error_at INTEGER,
  PRIMARY KEY(server, symbol)
);

CREATE TABLE prices(
  id INTEGER PRIMARY KEY,
  server TEXT NOT NULL,
  symbol TEXT NOT NULL,
  price TEXT NOT NULL,
  at INTEGER NOT NULL,
  FOREIGN KEY(server, symbol) REFERENCES watchlist(server, symbol) ON DELETE CASCADE
);
CREATE INDEX prices_symbol ON prices(server, symbol, at);

PRAGMA user_version = 1;
)sql",
    // 1 -> 2: price alerts of watched symbols; stories found by title (the answers' citations)
    R"sql(
CREATE TABLE price_alerts(
  server TEXT NOT NULL,
  symbol TEXT NOT NULL,
  kind INTEGER NOT NULL CHECK(kind IN (1, 2)),
  threshold REAL NOT NULL,
  side INTEGER NOT NULL DEFAULT 0 CHECK(side BETWEEN 0 AND 4),
  PRIMARY KEY(server, symbol),
  FOREIGN KEY(server, symbol) REFERENCES watchlist(server, symbol) ON DELETE CASCADE
) WITHOUT ROWID;
CREATE INDEX stories_title ON stories(server, title);

PRAGMA user_version = 2;
)sql",
    // 2 -> 3: when each story was first seen, which stories are kept for good, and a full-text
    // index of the stories kept up to date by triggers. The index holds no copy of the texts
    // (content=''): its rowids are the stories' rowids, and removing a story from it needs the
    // texts it was indexed with, which the delete and update triggers take from OLD.
    R"sql(
ALTER TABLE stories ADD COLUMN first_seen INTEGER NOT NULL DEFAULT 0;  -- ms since the epoch
ALTER TABLE stories ADD COLUMN kept_at INTEGER;                        -- NULL: not kept
UPDATE stories SET first_seen = coalesce(
  (SELECT min(l.at) FROM load_items li JOIN loads l ON l.id = li.load_id
   WHERE li.server = stories.server AND li.story_id = stories.id), seen_at);
-- The search's order and filters without reading the stories' texts.
CREATE INDEX stories_newest ON stories(server, first_seen DESC, id DESC, kept_at);
CREATE INDEX seen_story ON seen(server, story_id);
CREATE TRIGGER stories_first_seen AFTER INSERT ON stories WHEN new.first_seen = 0 BEGIN
  UPDATE stories SET first_seen = new.seen_at WHERE rowid = new.rowid;
END;

CREATE VIRTUAL TABLE story_search USING fts5(
  title, label, summary, text, content = '', tokenize = 'unicode61 remove_diacritics 2');
INSERT INTO story_search(rowid, title, label, summary, text)
  SELECT rowid, title, label, summary, CASE WHEN full_body <> '' THEN full_body ELSE body END
  FROM stories;
CREATE TRIGGER stories_search_insert AFTER INSERT ON stories BEGIN
  INSERT INTO story_search(rowid, title, label, summary, text) VALUES(new.rowid, new.title,
    new.label, new.summary, CASE WHEN new.full_body <> '' THEN new.full_body ELSE new.body END);
END;
CREATE TRIGGER stories_search_delete AFTER DELETE ON stories BEGIN
  INSERT INTO story_search(story_search, rowid, title, label, summary, text) VALUES('delete',
    old.rowid, old.title, old.label, old.summary,
    CASE WHEN old.full_body <> '' THEN old.full_body ELSE old.body END);
END;
CREATE TRIGGER stories_search_update AFTER UPDATE OF title, label, summary, body, full_body
ON stories WHEN old.title IS NOT new.title OR old.label IS NOT new.label
  OR old.summary IS NOT new.summary OR old.body IS NOT new.body
  OR old.full_body IS NOT new.full_body BEGIN
  INSERT INTO story_search(story_search, rowid, title, label, summary, text) VALUES('delete',
    old.rowid, old.title, old.label, old.summary,
    CASE WHEN old.full_body <> '' THEN old.full_body ELSE old.body END);
  INSERT INTO story_search(rowid, title, label, summary, text) VALUES(new.rowid, new.title,
    new.label, new.summary, CASE WHEN new.full_body <> '' THEN new.full_body ELSE new.body END);
END;

PRAGMA user_version = 3;
)sql",
};

// Tables every version of the store has.
constexpr std::array<const char*, 8> storeTables = {"stories", "loads",   "load_items", "reads",
                                                    "seen",    "answers", "watchlist",  "prices"};

// What the file holds, read in one transaction.
struct Found {
    std::int64_t id = 0;
    std::int64_t version = 0;
    bool noTables = true;
    bool storeTablesPresent = false;
};

Found look(sql::Db& db, const std::function<void()>& betweenReads) {
    Found f;
    // Reads the header: a file that is no database fails here.
    f.id = db.queryInt("PRAGMA application_id");
    f.version = db.queryInt("PRAGMA user_version");
    if (betweenReads) betweenReads();
    std::set<std::string> names;
    sql::Stmt tables(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
    while (tables.step())
        names.insert(tables.text(0));
    f.noTables = names.empty();
    f.storeTablesPresent = std::all_of(storeTables.begin(), storeTables.end(),
                                       [&](const char* t) { return names.count(t) > 0; });
    return f;
}

enum class Verdict { UpToDate, Write };

// Throws for a file that is not the store (or of a newer version).
Verdict judge(const Found& f) {
    const auto notOurs = [](const std::string& why) { throw sql::SqlError(SQLITE_NOTADB, why); };
    if (f.id != 0 && f.id != applicationId) {
        notOurs("belongs to another program (application id " + std::to_string(f.id) + ")");
    }
    const bool marked = f.id == applicationId;
    if (f.noTables) {
        // A new file, or a store emptied of its tables; not another program's empty database.
        if (!marked && f.version != 0) {
            notOurs("holds another program's database (version " + std::to_string(f.version) +
                    ", no tables)");
        }
        return Verdict::Write;
    }
    if (!f.storeTablesPresent || f.version < 1) {
        if (marked) notOurs("its tables are missing");
        notOurs("holds another program's tables");
    }
    if (f.version > schemaVersion) {
        notOurs("has a newer format (version " + std::to_string(f.version) + ")");
    }
    return marked && f.version == schemaVersion ? Verdict::UpToDate : Verdict::Write;
}

} // namespace

bool prepareSchema(sql::Db& db, const std::function<void()>& betweenReads) {
    {
        // Most opens: an up-to-date store, decided from one snapshot without the write lock,
        // so opening never waits for another instance's write.
        sql::Transaction read(db, sql::Transaction::Read);
        if (judge(look(db, betweenReads)) == Verdict::UpToDate) {
            read.commit();
            return false;
        }
    }
    // Decided again under the write lock: another start may have made the store meanwhile.
    sql::Transaction transaction(db);
    const Found f = look(db, betweenReads);
    if (judge(f) == Verdict::UpToDate) {
        transaction.commit();
        return false;
    }
    const std::int64_t from = f.noTables ? 0 : f.version;
    for (auto step = static_cast<std::size_t>(from); step < migrations.size(); ++step) {
        db.exec(migrations[step]);
    }
    if (f.id != applicationId) {
        // A constant of this program, not outside input.
        db.exec(("PRAGMA application_id = " + std::to_string(applicationId)).c_str());
    }
    transaction.commit();
    return f.noTables;
}

} // namespace vellmore::store
