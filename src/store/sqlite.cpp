/*
 * Wraps SQLite connections, prepared statements and transactions in objects that release them when
 * they go out of scope, and turns error codes into SqlError through Db::fail. A statement or
 * transaction keeps a reference to its Db, which must therefore outlive it. A statement is bound,
 * stepped until no row is left, and reset before its next round.
 */
#include "store/sqlite.h"

#include <utility>

namespace vellmore::store::sql {

Db::~Db() {
    close();
}

Db::Db(Db&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Db& Db::operator=(Db&& other) noexcept {
    if (this != &other) {
        close();
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

Db Db::open(const std::string& path) {
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Owned before the result is checked: SQLite can hand back a handle even when opening fails,
    // and this closes it as the exception leaves.
    Db db(raw);
    if (rc != SQLITE_OK) {
        const std::string message = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        throw SqlError(rc, message);
    }
    sqlite3_extended_result_codes(raw, 1);
    return db;
}

void Db::close() {
    if (db_) {
        // The v2 form accepts statements not yet finalized; the connection then goes away with the
        // last of them.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void Db::fail(int code) const {
    throw SqlError(code, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code));
}

void Db::exec(const char* sqlText) {
    const int rc = sqlite3_exec(db_, sqlText, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(rc);
}

std::int64_t Db::queryInt(const char* sqlText) {
    Stmt stmt(*this, sqlText);
    return stmt.step() ? stmt.integer(0) : 0;
}

std::string Db::queryText(const char* sqlText) {
    Stmt stmt(*this, sqlText);
    return stmt.step() ? stmt.text(0) : std::string();
}

std::int64_t Db::changes() const {
    return sqlite3_changes64(db_);
}

std::int64_t Db::lastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}

Stmt::Stmt(Db& db, const char* sqlText) : db_(db) {
    const int rc = sqlite3_prepare_v2(db.handle(), sqlText, -1, &stmt_, nullptr);
    if (rc != SQLITE_OK) db_.fail(rc);
}

Stmt::~Stmt() {
    sqlite3_finalize(stmt_);
}

Stmt& Stmt::bind(int index, std::int64_t value) {
    const int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK) db_.fail(rc);
    return *this;
}

Stmt& Stmt::bindReal(int index, double value) {
    const int rc = sqlite3_bind_double(stmt_, index, value);
    if (rc != SQLITE_OK) db_.fail(rc);
    return *this;
}

Stmt& Stmt::bind(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's view may end before the step.
    const int rc = sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
    if (rc != SQLITE_OK) db_.fail(rc);
    return *this;
}

Stmt& Stmt::bindNull(int index) {
    const int rc = sqlite3_bind_null(stmt_, index);
    if (rc != SQLITE_OK) db_.fail(rc);
    return *this;
}

bool Stmt::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    sqlite3_reset(stmt_);
    db_.fail(rc);
}

void Stmt::run() {
    while (step()) {
    }
}

void Stmt::reset() {
    sqlite3_reset(stmt_);
    // A plain reset keeps the old values; cleared, a parameter not bound again is NULL.
    sqlite3_clear_bindings(stmt_);
}

std::int64_t Stmt::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

double Stmt::real(int column) const {
    return sqlite3_column_double(stmt_, column);
}

std::string Stmt::text(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // Asked after the text, since fetching that may convert the value and change its length in
    // bytes.
    const int size = sqlite3_column_bytes(stmt_, column);
    return data ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

bool Stmt::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Transaction::Transaction(Db& db, Kind kind) : db_(db) {
    // IMMEDIATE takes the write lock at once, so a busy store shows here and not halfway through
    // the changes.
    db_.exec(kind == Write ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
    // Not through exec, whose exception must not leave a destructor. A commit that threw left
    // done_ false and is rolled back here.
    if (!done_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
    db_.exec("COMMIT");
    done_ = true;
}

} // namespace vellmore::store::sql
