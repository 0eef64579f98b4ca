// Small RAII types over the SQLite C API, for the store's own use. Failures throw SqlError,
// which never leaves the store: every public entry point catches it and turns it into a value.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vellmore::store::sql {

// An SQLite failure: the primary result code and the library's message.
class SqlError : public std::runtime_error {
  public:
    SqlError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_ & 0xff; }
    int extendedCode() const { return code_; }

  private:
    int code_;
};

// One connection. Not shared between threads without a lock of the owner's.
class Db {
  public:
    Db() = default;
    ~Db();
    Db(Db&& other) noexcept;
    Db& operator=(Db&& other) noexcept;
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Opens (creating if absent) the file read-write. Throws SqlError.
    static Db open(const std::string& path);

    bool isOpen() const { return db_ != nullptr; }
    void close();
    sqlite3* handle() const { return db_; }

    // Runs SQL text written in this library (never outside input); no results.
    void exec(const char* sqlText);
    // Runs a one-value query written in this library and returns its first column as integer.
    std::int64_t queryInt(const char* sqlText);
    std::string queryText(const char* sqlText);
    std::int64_t changes() const;
    std::int64_t lastInsertId() const;

    [[noreturn]] void fail(int code) const;

  private:
    explicit Db(sqlite3* db) : db_(db) {}
    sqlite3* db_ = nullptr;
};

// One prepared statement with bound parameters (1-based, in SQLite's numbering).
class Stmt {
  public:
    Stmt(Db& db, const char* sqlText);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int index, std::int64_t value);
    Stmt& bindReal(int index, double value);
    Stmt& bind(int index, std::string_view value);
    Stmt& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
    Stmt& bindNull(int index);

    // Steps once: true while a row is there.
    bool step();
    // Steps to the end (for statements without rows).
    void run();
    // Ready for another round of binds and steps.
    void reset();

    std::int64_t integer(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    bool isNull(int column) const;

  private:
    Db& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN IMMEDIATE (a write) or BEGIN (a read snapshot) on construction, ROLLBACK on destruction
// unless committed.
class Transaction {
  public:
    enum Kind { Write, Read };
    explicit Transaction(Db& db, Kind kind = Write);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

  private:
    Db& db_;
    bool done_ = false;
};

} // namespace vellmore::store::sql
