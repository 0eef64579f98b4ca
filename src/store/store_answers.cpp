// Vavavud's answers in the store: saved as they ended, searched, deleted.
#include "store/store.h"

#include "store/sqlite.h"
#include "store/store_impl.h"

#include <algorithm>

namespace vellmore::store {

using sql::Db;
using sql::Stmt;

namespace {

// Escapes LIKE's wildcards and the escape character itself, for "ESCAPE '\'".
std::string likeContaining(std::string_view text) {
    // Typed wildcards become plain characters: "50%_a" gives "%50\%\_a%", which looks for that
    // exact run anywhere in the column. Empty text gives "%%"; answers() tests for empty text
    // separately, so it does not rely on that pattern.
    std::string pattern = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') pattern += '\\';
        pattern += c;
    }
    pattern += '%';
    return pattern;
}

// The order here is a contract with readAnswer(), which reads the columns by position, 0 to 6. A
// column added or moved here has to be matched there.
constexpr const char* answerColumns = "id, server, question, lang, at, text, outcome";

Answer readAnswer(const Stmt& stmt) {
    Answer a;
    a.id = stmt.integer(0);
    a.server = stmt.text(1);
    a.question = stmt.text(2);
    a.lang = stmt.text(3);
    a.at = fromMs(stmt.integer(4));
    a.text = stmt.text(5);
    // The stored number is forced into 0 to 3 before the cast, so a row holding 7 reads as 3 and
    // one holding -1 as 0.
    a.outcome = static_cast<AnswerOutcome>(std::clamp<std::int64_t>(stmt.integer(6), 0, 3));
    return a;
}

} // namespace

// The job owns its copy of the answer, because it runs later on the writer thread. `done` is
// called from that job too, with the new row's id, or with 0 if the insert failed before an id was
// set.
void Store::saveAnswer(Answer answer, std::function<void(std::int64_t)> done) {
    Impl* impl = impl_.get();
    impl->enqueue([impl, answer = std::move(answer), done = std::move(done)] {
        std::int64_t id = 0;
        impl->write([&](Db& db) {
            Stmt(db, "INSERT INTO answers(server, question, lang, at, text, outcome) "
                     "VALUES(?1, ?2, ?3, ?4, ?5, ?6)")
                .bind(1, answer.server)
                .bind(2, answer.question)
                .bind(3, answer.lang)
                .bind(4, toMs(answer.at))
                .bind(5, answer.text)
                .bind(6, static_cast<std::int64_t>(answer.outcome))
                .run();
            // Read inside the same write, straight after the insert, since the next insert on this
            // connection would replace it.
            id = db.lastInsertId();
        });
        if (done) done(id);
    });
}

void Store::deleteAnswer(std::int64_t id) {
    Impl* impl = impl_.get();
    impl->enqueue([impl, id] {
        impl->write(
            [&](Db& db) { Stmt(db, "DELETE FROM answers WHERE id = ?1").bind(1, id).run(); });
    });
}

void Store::deleteAllAnswers() {
    Impl* impl = impl_.get();
    impl->enqueue([impl] { impl->write([](Db& db) { db.exec("DELETE FROM answers"); }); });
}

// An empty server or search text switches its condition off, so a query with both empty lists
// everything up to the limit. Answers with the same time are ordered by id, newest first, which
// keeps the order stable between calls.
std::vector<Answer> Store::answers(const AnswerQuery& query) const {
    return impl_->read<std::vector<Answer>>([&](Db& db) {
        Stmt stmt(db, (std::string("SELECT ") + answerColumns +
                       " FROM answers WHERE (?1 = '' OR server = ?1) AND (?2 = '' OR "
                       "question LIKE ?3 ESCAPE '\\' OR text LIKE ?3 ESCAPE '\\') "
                       "ORDER BY at DESC, id DESC LIMIT ?4")
                          .c_str());
        // SQLite takes a negative LIMIT as no limit, so a limit of 0 or less returns all matching
        // answers.
        stmt.bind(1, query.server)
            .bind(2, query.contains)
            .bind(3, likeContaining(query.contains))
            .bind(4, query.limit > 0 ? query.limit : std::int64_t{-1});
        std::vector<Answer> list;
        while (stmt.step())
            list.push_back(readAnswer(stmt));
        return list;
    });
}

// Gives nullopt for an unknown id, and also when the read fails or the store has no open reader,
// because read() then returns an empty optional. A caller cannot tell these cases apart.
std::optional<Answer> Store::answer(std::int64_t id) const {
    return impl_->read<std::optional<Answer>>([&](Db& db) -> std::optional<Answer> {
        Stmt stmt(db,
                  (std::string("SELECT ") + answerColumns + " FROM answers WHERE id = ?1").c_str());
        stmt.bind(1, id);
        if (!stmt.step()) return std::nullopt;
        return readAnswer(stmt);
    });
}

} // namespace vellmore::store
