#include "store/schema.h"

#include "store/store.h"

#include <array>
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
};

} // namespace

void migrate(sql::Db& db) {
    // Up to date: no write lock taken, so opening never waits for another instance's write.
    if (db.queryInt("PRAGMA user_version") == schemaVersion) return;
    sql::Transaction transaction(db);
    // Read again under the write lock: another connection may have migrated meanwhile.
    const std::int64_t version = db.queryInt("PRAGMA user_version");
    if (version > schemaVersion) {
        throw sql::SqlError(SQLITE_NOTADB,
                            "has a newer format (version " + std::to_string(version) + ")");
    }
    if (version < 0) throw sql::SqlError(SQLITE_NOTADB, "has an unknown format");
    if (version == 0 && db.queryInt("SELECT count(*) FROM sqlite_master") > 0) {
        throw sql::SqlError(SQLITE_NOTADB, "holds another program's tables");
    }
    for (auto step = static_cast<std::size_t>(version); step < migrations.size(); ++step) {
        db.exec(migrations[step]);
    }
    transaction.commit();
}

} // namespace vellmore::store
