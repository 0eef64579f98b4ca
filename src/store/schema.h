// The store's tables, how a file is recognised as the store, and the steps that bring a file
// from any earlier version to this one.
#pragma once

#include "store/sqlite.h"

#include <functional>

namespace vellmore::store {

// Decides whether the open file is this program's store and brings it up to schemaVersion.
// A store is a file marked with applicationId, or (as written before files were marked) an
// unmarked file that holds the store's tables; an empty file becomes one. Only such a file is
// ever written, and what is decided is decided and made in one write transaction, so a second
// program starting on the same new file at the same time waits and then finds a store.
// Another program's file, a file of a newer version, and a marked file without the store's
// tables: SqlError(SQLITE_NOTADB), with nothing written, so it is moved aside as it is.
// An up-to-date store takes no write lock. `betweenReads` (may be empty) runs between reading
// the header and the tables. Returns true when it made the store's tables.
bool prepareSchema(sql::Db& db, const std::function<void()>& betweenReads);

} // namespace vellmore::store
