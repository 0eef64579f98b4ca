// The search's and the kept stories' part of the store: the full-text query built from what a
// person typed, the search on the reading connection, and keeping stories for good.
#include "store/store.h"

#include "store/sqlite.h"
#include "store/store_impl.h"

namespace vellmore::store {

using sql::Db;
using sql::Stmt;
using sql::Transaction;

namespace {

// Compares with fixed ASCII characters, so the result does not depend on the locale and bytes of a
// UTF-8 sequence are not taken for spaces.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A word can match only if the index's tokenizer finds a token in it: a letter or digit.
bool canMatch(std::string_view word) {
    for (char c : word) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up belong to non-ASCII characters and are accepted without decoding.
        // Setting bit 0x20 folds capitals onto small letters: 'A' (0x41) becomes 'a' (0x61). So
        // "C++" passes for its C, while "--" does not.
        if (u >= 0x80 || (u >= '0' && u <= '9') || ((u | 0x20) >= 'a' && (u | 0x20) <= 'z'))
            return true;
    }
    return false;
}

// A quoted FTS5 string: the words inside are matched as a phrase and never read as syntax.
std::string ftsString(std::string_view word) {
    // A quote inside the word is doubled, which is how FTS5 escapes it: a"b becomes "a""b".
    std::string out = "\"";
    for (char c : word) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// Ends a running statement when `stop` is requested: SQLite calls this every few thousand
// steps of its virtual machine.
int stopRequested(void* stop) {
    // A non-zero result makes SQLite abort the statement with SQLITE_INTERRUPT, which search()
    // catches. The pointer is to search()'s own token, so it is valid only while that call runs.
    return static_cast<const std::stop_token*>(stop)->stop_requested() ? 1 : 0;
}

// A smaller number notices a stop sooner but interrupts the statement more often to ask.
constexpr int progressSteps = 4000;

} // namespace

// Text counts only if searchWords() leaves a word of it, so "--" or blanks alone ask for nothing.
bool asksForAnything(const StorySearch& search) {
    return search.onlyKept || !search.mentions.empty() || !searchWords(search.text).empty();
}

// Splits at white space and drops the pieces the index could not match: "C++ -- rates" gives "C++"
// and "rates". A dropped piece left in would be a phrase without tokens in the expression.
std::vector<std::string> searchWords(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i]))
            ++i;
        std::size_t end = i;
        while (end < text.size() && !isSpace(text[end]))
            ++end;
        if (end > i && canMatch(text.substr(i, end - i)))
            words.emplace_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

// Words side by side must all match; of the mentions one is enough. With words fed and rat,
// prefixLast set and mentions Acme and Bolt, the result is "fed" "rat"* AND ({title label summary}
// : ("Acme" OR "Bolt")). The result is empty when neither list has anything to match, and search()
// depends on that.
std::string matchExpression(const std::vector<std::string>& words, bool prefixLast,
                            const std::vector<std::string>& mentions) {
    std::string expression;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!expression.empty()) expression += ' ';
        expression += ftsString(words[i]);
        // The star stands outside the quotes, where FTS5 reads it as a prefix mark; inside them it
        // would be part of the text.
        if (prefixLast && i + 1 == words.size()) expression += '*';
    }
    std::string names;
    for (const std::string& name : mentions) {
        if (!canMatch(name)) continue;
        if (!names.empty()) names += " OR ";
        names += ftsString(name);
    }
    if (!names.empty()) {
        // The column filter covers the whole bracketed group, so a name found only in a story's
        // body does not count as a mention. The typed words carry no such filter.
        const std::string group = "{title label summary} : (" + names + ")";
        expression = expression.empty() ? group : expression + " AND (" + group + ")";
    }
    return expression;
}

// Works in two passes: first the rowids of all candidates, newest first, then the texts of those
// needed. While the text does not end in a space, its last usable word is taken as unfinished, so
// "rat" also finds "rates", but "rat " does not ask for a prefix.
SearchResults Store::search(const StorySearch& query, std::stop_token stop) const {
    SearchResults results;
    const std::vector<std::string> words = searchWords(query.text);
    const bool typing = !query.text.empty() && !isSpace(query.text.back());
    const std::string match = matchExpression(words, typing, query.mentions);
    // Without this return, a query with nothing to match would run with no MATCH clause and list
    // the server's stories as if they had been found.
    if (match.empty() && !query.onlyKept) return results;

    return impl_->read<SearchResults>([&](Db& db) {
        SearchResults found;
        sqlite3_progress_handler(db.handle(), progressSteps, stopRequested, &stop);
        // The reader connection is shared by later reads, and the handler holds a pointer to this
        // call's `stop`. The destructor takes the handler off on each way out, a rethrown error
        // included, before read() releases its lock.
        struct ClearHandler {
            Db& db;
            ~ClearHandler() { sqlite3_progress_handler(db.handle(), 0, nullptr, nullptr); }
        } clear{db};
        try {
            Transaction snapshot(db, Transaction::Read); // the candidates and their texts agree
            // The candidates in order from the covering index alone (the stories' texts are not
            // read), the full-text match as a set of rowids.
            std::string sqlText = "SELECT s.rowid FROM stories s INDEXED BY stories_newest "
                                  "WHERE s.server = ?1";
            // Left out when only kept stories are asked for. The parameters are numbered
            // explicitly, so ?3 to ?6 keep their places without ?2.
            if (!match.empty())
                sqlText += " AND s.rowid IN (SELECT rowid FROM story_search WHERE "
                           "story_search MATCH ?2)";
            // An empty market or language, or a zero ?6, switches that filter off. Market and
            // language are looked up separately, so different rows of `seen` may satisfy them.
            sqlText += " AND (?3 = '' OR EXISTS (SELECT 1 FROM seen WHERE seen.server = s.server "
                       "AND seen.story_id = s.id AND seen.market = ?3))"
                       " AND (?4 = '' OR EXISTS (SELECT 1 FROM seen WHERE seen.server = s.server "
                       "AND seen.story_id = s.id AND seen.lang = ?4))"
                       " AND s.first_seen >= ?5 AND (?6 = 0 OR s.kept_at IS NOT NULL)"
                       " ORDER BY s.first_seen DESC, s.id DESC";
            Stmt candidates(db, sqlText.c_str());
            candidates.bind(1, query.server);
            if (!match.empty()) candidates.bind(2, match);
            candidates.bind(3, query.market).bind(4, query.lang);
            candidates.bind(5, query.since ? toMs(*query.since) : std::int64_t{0});
            candidates.bind(6, std::int64_t{query.onlyKept ? 1 : 0});
            std::vector<std::int64_t> rowids;
            while (candidates.step() && !stop.stop_requested())
                rowids.push_back(candidates.integer(0));

            Stmt read(db, "SELECT id, title, label, summary, publisher, when_text, first_seen, "
                          "kept_at IS NOT NULL, CASE WHEN full_body <> '' THEN full_body ELSE "
                          "body END FROM stories WHERE rowid = ?1");
            // A negative limit becomes 0 here; cast directly to an unsigned type it would turn
            // into a huge one.
            const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(query.limit, 0));
            // `accept` is consulted only when the query has mentions. The number of candidates is
            // then no longer the total, since each must be read and judged first.
            const bool judged = query.accept && !query.mentions.empty();
            for (std::int64_t rowid : rowids) {
                if (stop.stop_requested()) break;
                // With 300 candidates, a limit of 50 and no judging, the loop stops after 50
                // stories and takes 300 as the total without reading the other 250. When judging,
                // it goes through all 300.
                if (!judged && found.stories.size() >= limit) {
                    found.total = static_cast<std::int64_t>(rowids.size());
                    break;
                }
                read.reset();
                read.bind(1, rowid);
                if (!read.step()) continue;
                FoundStory f;
                f.story.ID = read.integer(0);
                f.story.Title = read.text(1);
                f.story.Label = read.text(2);
                f.story.Summary = read.text(3);
                // At this point only ID, Title, Label and Summary are filled in, so `accept` must
                // not depend on the other fields.
                if (judged && !query.accept(f.story)) continue;
                // Counted before the limit is checked, so accepted stories beyond the limit still
                // add to the total.
                ++found.total;
                if (found.stories.size() >= limit) continue;
                f.story.Publisher = read.text(4);
                f.story.When = read.text(5);
                f.firstSeen = fromMs(read.integer(6));
                f.kept = read.integer(7) != 0;
                f.story.Body = read.text(8);
                found.stories.push_back(std::move(f));
            }
        } catch (const sql::SqlError& e) {
            // An interrupt is the expected end of a stopped search: what was found so far is
            // returned, and the total may be partial. Other errors go on to read(), which turns
            // them into empty results.
            if (e.code() != SQLITE_INTERRUPT) throw;
        }
        found.cancelled = stop.stop_requested();
        return found;
    });
}

// The most recently kept story comes first, whatever the age of the story itself.
std::vector<std::int64_t> Store::keptIds(std::string_view server) const {
    return impl_->read<std::vector<std::int64_t>>([&](Db& db) {
        Stmt stmt(db, "SELECT id FROM stories WHERE server = ?1 AND kept_at IS NOT NULL "
                      "ORDER BY kept_at DESC, id DESC");
        stmt.bind(1, server);
        std::vector<std::int64_t> ids;
        while (stmt.step())
            ids.push_back(stmt.integer(0));
        return ids;
    });
}

// Makes sure there is a row to mark, then sets or clears the mark, both in one transaction.
void Store::setKept(std::string server, Story story, bool kept, TimePoint at,
                    std::function<void(bool)> done) {
    Impl* impl = impl_.get();
    impl->enqueue([impl, server = std::move(server), story = std::move(story), kept, at,
                   done = std::move(done)] {
        const bool saved = impl->write([&](Db& db) {
            Transaction t(db);
            // A story already stored keeps its texts, as the insert does nothing on a conflict.
            // Without a title nothing is inserted, and the update below can only mark a row that
            // exists.
            if (kept && !story.Title.empty()) {
                Stmt(db, "INSERT INTO stories(server, id, title, label, summary, publisher, "
                         "when_text, body, seen_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) "
                         "ON CONFLICT(server, id) DO NOTHING")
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
            }
            // Keeping a story again leaves the first kept_at in place, so it does not move up in
            // keptIds(). The CASE has no ELSE, so it gives NULL when `kept` is false, which clears
            // the mark.
            Stmt(db, "UPDATE stories SET kept_at = CASE WHEN ?3 THEN coalesce(kept_at, ?4) END "
                     "WHERE server = ?1 AND id = ?2")
                .bind(1, server)
                .bind(2, story.ID)
                .bind(3, std::int64_t{kept ? 1 : 0})
                .bind(4, toMs(at))
                .run();
            t.commit();
        });
        // `saved` says that the write went through, not that a row was changed: marking an unknown
        // story without a title also reports true.
        if (done) done(saved);
    });
}

} // namespace vellmore::store
