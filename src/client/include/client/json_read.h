// Reading JSON answers into records.
//
// A body must hold exactly one JSON value (RFC 8259; white space around it allowed: blank, tab,
// LF, CR; no byte-order mark, comments or trailing commas). Object members match record fields
// by their JSON key, exactly first and then under Unicode simple case folding; unknown members
// are skipped; a later duplicate wins; null leaves a field as it was (and empties a list). A
// value of the wrong type is a type error, but the other members are still stored. Integer
// fields take integer literals within the signed 64-bit range; a fraction or an exponent
// (1.0, 1e2) or a literal beyond the range is a type error. Invalid UTF-8 and unpaired
// surrogate escapes read as U+FFFD. When the body is not well-formed JSON, nothing is stored.
//
// Two limits beyond the grammar make a body count as not well-formed: containers nested more
// than kMaxDepth deep, and a number beyond the range of a double (1e400) where the reader has
// to take its value (a record field, a list element, a table member or the whole body); in a
// skipped member such a number is accepted like any other. Syntax errors name the byte offset
// (from 0) where reading stopped.
#pragma once

#include "client/client.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vellmore::json {

// The deepest nesting of objects and lists that a body may have.
inline constexpr int kMaxDepth = 512;

enum class Kind { Text, Integer, Boolean, List };

struct Schema;

// One record field: its JSON key, its kind and how to reach it in a record.
struct Field {
    std::string_view key;
    Kind kind;
    void* (*member)(void* record);
    // Lists of records only.
    const Schema* element = nullptr;
    void* (*append)(void* list) = nullptr;
    void (*clear)(void* list) = nullptr;
};

struct Schema {
    std::vector<Field> fields;
};

// Decodes into a record of the type that `schema` describes, passed as void*. Returns whether
// the body was well-formed in `wellFormed`; type errors leave it true.
Error decodeRecord(std::string_view body, const Schema& schema, void* record, bool& wellFormed);

template <class T> Error decode(std::string_view body, const Schema& schema, T& target) {
    T fresh{};
    bool wellFormed = false;
    Error err = decodeRecord(body, schema, &fresh, wellFormed);
    if (wellFormed) target = std::move(fresh);
    return err;
}

// Reads a flat object of texts into a table keyed exactly as the members come; null stores an
// empty text; any other value is a type error.
Error decodeTextTable(std::string_view body, std::map<std::string, std::string>& table);

// Schemas of the records the client reads.
const Schema& storySchema();
const Schema& feedSchema(); // {"items": [Story...]} into std::vector<Story>

} // namespace vellmore::json
