// The JSON reader on any bytes, for every kind of record field (text, integer, boolean, list of
// records) and for text tables. Where nlohmann/json also takes the body, both must agree on its
// well-formedness and on every value bound.
#include "client/json_read.h"
#include "client/text.h"
#include "json_reference.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace vellmore;
using test::Ordered;

struct Entry {
    std::int64_t n = 0;
    std::string s;
    bool operator==(const Entry&) const = default;
};

struct Record {
    std::string text;
    std::int64_t number = 0;
    bool flag = false;
    std::vector<Entry> list;
    bool operator==(const Record&) const = default;
};

const json::Schema& entrySchema() {
    static const json::Schema s{{
        {"n", json::Kind::Integer, [](void* r) -> void* { return &static_cast<Entry*>(r)->n; }},
        {"s", json::Kind::Text, [](void* r) -> void* { return &static_cast<Entry*>(r)->s; }},
    }};
    return s;
}

const json::Schema& recordSchema() {
    static const json::Schema s{{
        {"text", json::Kind::Text, [](void* r) -> void* { return &static_cast<Record*>(r)->text; }},
        {"Number", json::Kind::Integer,
         [](void* r) -> void* { return &static_cast<Record*>(r)->number; }},
        {"flag", json::Kind::Boolean,
         [](void* r) -> void* { return &static_cast<Record*>(r)->flag; }},
        {"list", json::Kind::List, [](void* r) -> void* { return &static_cast<Record*>(r)->list; },
         &entrySchema(),
         [](void* l) -> void* { return &static_cast<std::vector<Entry>*>(l)->emplace_back(); },
         [](void* l) { static_cast<std::vector<Entry>*>(l)->clear(); }},
    }};
    return s;
}

// The binding rules applied to nlohmann's document through the same schema. False when an
// object holds keys that fold together (nlohmann keeps only one of them).
bool referenceBind(const Ordered& obj, const json::Schema& schema, void* record, bool& typeError) {
    std::vector<std::string> seen;
    for (const auto& [key, value] : obj.items()) {
        const std::string folded = text::foldCase(key);
        for (const auto& s : seen)
            if (s == folded) return false;
        seen.push_back(folded);
    }
    for (const auto& [key, value] : obj.items()) {
        const json::Field* field = nullptr;
        for (const auto& f : schema.fields)
            if (key == f.key) field = &f;
        for (const auto& f : schema.fields)
            if (!field && text::foldCase(key) == text::foldCase(f.key)) field = &f;
        if (!field) continue;
        void* target = field->member(record);
        if (value.is_null()) {
            if (field->kind == json::Kind::List) field->clear(target);
            continue;
        }
        switch (field->kind) {
        case json::Kind::Text:
            if (value.is_string())
                *static_cast<std::string*>(target) = value.get<std::string>();
            else
                typeError = true;
            break;
        case json::Kind::Integer:
            if (value.is_number_integer() &&
                (!value.is_number_unsigned() || value.get<std::uint64_t>() <= INT64_MAX))
                *static_cast<std::int64_t*>(target) = value.get<std::int64_t>();
            else
                typeError = true;
            break;
        case json::Kind::Boolean:
            if (value.is_boolean())
                *static_cast<bool*>(target) = value.get<bool>();
            else
                typeError = true;
            break;
        case json::Kind::List:
            if (!value.is_array()) {
                typeError = true;
                break;
            }
            field->clear(target);
            for (const auto& element : value) {
                void* item = field->append(target);
                if (element.is_null()) continue;
                if (!element.is_object()) {
                    typeError = true;
                    continue;
                }
                if (!referenceBind(element, *field->element, item, typeError)) return false;
            }
            break;
        }
    }
    return true;
}

// True when some object of the document names the same key twice. nlohmann keeps only the last
// of them, so a type error in an earlier one (which the reader reports) never reaches the
// reference: such bodies are checked for well-formedness only.
bool hasRepeatedKey(const std::string& input) {
    std::vector<std::vector<std::string>> open;
    bool repeated = false;
    Ordered::parser_callback_t watch = [&](int, Ordered::parse_event_t event, Ordered& parsed) {
        switch (event) {
        case Ordered::parse_event_t::object_start:
            open.emplace_back();
            break;
        case Ordered::parse_event_t::object_end:
            if (!open.empty()) open.pop_back();
            break;
        case Ordered::parse_event_t::key:
            if (!open.empty()) {
                const std::string key = parsed.get<std::string>();
                for (const auto& k : open.back())
                    if (k == key) repeated = true;
                open.back().push_back(key);
            }
            break;
        default:
            break;
        }
        return true;
    };
    (void)Ordered::parse(input, watch);
    return repeated;
}

// Bodies nlohmann may take but that are not JSON or beyond the reader's own limits: a byte-order
// mark, a NUL byte (nlohmann stops reading there) and nesting deeper than kMaxDepth.
bool mustRefuse(std::string_view body) {
    if (body.rfind("\xEF\xBB\xBF", 0) == 0) return true;
    if (body.find('\0') != std::string_view::npos) return true;
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > json::kMaxDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

template <class T>
void checkRecord(std::string_view body, const json::Schema& schema, int verdict,
                 const std::string& input) {
    T got{};
    bool wellFormed = false;
    const Error err = json::decodeRecord(body, schema, &got, wellFormed);
    if (!wellFormed && !err) std::abort(); // a body refused without saying why
    if (verdict < 0) return;               // a number beyond a double: ours decides by position
    if (wellFormed != (verdict == 1)) std::abort();
    if (!wellFormed) return;
    if (hasRepeatedKey(input)) return;
    const Ordered doc = Ordered::parse(input);
    T want{};
    bool typeError = false;
    if (doc.is_null()) {
    } else if (!doc.is_object()) {
        typeError = true;
    } else if (!referenceBind(doc, schema, &want, typeError)) {
        return;
    }
    if (!(got == want) || err.has_value() != typeError) std::abort();
}

void checkTable(std::string_view body, int verdict, const std::string& input) {
    std::map<std::string, std::string> got;
    const Error err = json::decodeTextTable(body, got);
    if (verdict != 1 || err) return;
    const Ordered doc = Ordered::parse(input);
    if (!doc.is_object()) return;
    std::map<std::string, std::string> want;
    for (const auto& [key, value] : doc.items())
        want[key] = value.is_null() ? std::string() : value.get<std::string>();
    if (got != want) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const std::string body_(body);
    if (mustRefuse(body)) {
        Story story;
        bool wellFormed = true;
        json::decodeRecord(body, json::storySchema(), &story, wellFormed);
        if (wellFormed) std::abort();
        return 0;
    }
    const int verdict = test::referenceVerdict(body_);
    const std::string input = verdict == 1 ? test::repaired(body) : std::string();
    checkRecord<Record>(body, recordSchema(), verdict, input);
    checkRecord<std::vector<Story>>(body, json::feedSchema(), verdict, input);
    checkRecord<Story>(body, json::storySchema(), verdict, input);
    checkTable(body, verdict, input);
    return 0;
}
