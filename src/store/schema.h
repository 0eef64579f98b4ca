// The store's tables and the steps that bring a file from any earlier version to this one.
#pragma once

#include "store/sqlite.h"

namespace vellmore::store {

// Brings the schema of an open connection up to schemaVersion in one write transaction.
// A file of version 0 that already holds tables is someone else's: SqlError(SQLITE_NOTADB).
// A file of a newer version: SqlError(SQLITE_NOTADB) too, so it is moved aside as well.
void migrate(sql::Db& db);

} // namespace vellmore::store
