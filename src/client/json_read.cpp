#include "json_read.h"

#include "text.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>

namespace vellmore::json {
namespace {

using nlohmann::json;

std::string_view kindName(Kind k) {
    switch (k) {
    case Kind::Text:
        return "text";
    case Kind::Integer:
        return "integer";
    case Kind::Boolean:
        return "boolean";
    case Kind::List:
        return "list";
    }
    return "value";
}

bool asciiEqualFold(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x += 0x20;
        if (y >= 'A' && y <= 'Z') y += 0x20;
        if (x != y) return false;
    }
    return true;
}

bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

const Field* matchField(const Schema& schema, std::string_view key) {
    for (const Field& f : schema.fields)
        if (f.key == key) return &f;
    if (isAscii(key)) {
        for (const Field& f : schema.fields)
            if (asciiEqualFold(f.key, key)) return &f;
        return nullptr;
    }
    // Non-ASCII letters may fold onto ASCII ones (the Kelvin sign onto "k", long s onto "s").
    const std::string folded = text::foldCase(key);
    for (const Field& f : schema.fields)
        if (text::foldCase(f.key) == folded) return &f;
    return nullptr;
}

// SAX consumer that binds values straight into records.
class Binder {
  public:
    Binder(const Schema* schema, void* record) : rootSchema_(schema), root_(record) {}
    // Table mode: a flat object of texts.
    explicit Binder(std::map<std::string, std::string>* table) : table_(table) {}

    Error typeError;
    std::string syntaxError;

    bool null() {
        if (skipping()) return true;
        if (Frame* f = top(); f && f->type == Frame::ListOf) {
            appendElement(*f); // a null element is a zero record
        } else if (f && f->type == Frame::Table) {
            (*table_)[pendingKey_].clear();
        } else if (f && pending_ && pending_->kind == Kind::List) {
            pending_->clear(pending_->member(f->record));
        }
        return true;
    }
    bool boolean(bool v) {
        if (Field* fd = scalarTarget("boolean", Kind::Boolean))
            *static_cast<bool*>(fd->member(top()->record)) = v;
        return true;
    }
    bool number_integer(json::number_integer_t v) {
        if (Field* fd = scalarTarget("number", Kind::Integer))
            *static_cast<std::int64_t*>(fd->member(top()->record)) = v;
        return true;
    }
    bool number_unsigned(json::number_unsigned_t v) {
        if (Field* fd = scalarTarget("number", Kind::Integer)) {
            if (v > static_cast<json::number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
                setTypeError("json: number " + std::to_string(v) +
                             " is out of range for integer field \"" + std::string(fd->key) + "\"");
            else
                *static_cast<std::int64_t*>(fd->member(top()->record)) =
                    static_cast<std::int64_t>(v);
        }
        return true;
    }
    bool number_float(json::number_float_t, const std::string&) {
        scalarTarget("number", Kind::Boolean, /*neverFits=*/true);
        return true;
    }
    bool string(std::string& v) {
        if (skipping()) return true;
        Frame* f = top();
        if (f && f->type == Frame::Table) {
            (*table_)[pendingKey_] = std::move(v);
            return true;
        }
        if (Field* fd = scalarTarget("string", Kind::Text))
            *static_cast<std::string*>(fd->member(f->record)) = std::move(v);
        return true;
    }
    bool binary(json::binary_t&) { return true; }

    bool start_object(std::size_t) {
        if (skipping()) return enterSkip();
        Frame* f = top();
        if (!f) {
            if (table_)
                stack_.push_back({Frame::Table, nullptr, nullptr, nullptr});
            else
                stack_.push_back({Frame::Object, rootSchema_, root_, nullptr});
            return true;
        }
        if (f->type == Frame::ListOf) {
            void* element = appendElement(*f);
            stack_.push_back({Frame::Object, f->field->element, element, nullptr});
            return true;
        }
        if (f->type == Frame::Table) {
            setTypeError("json: cannot decode object into text member \"" + pendingKey_ + "\"");
            return enterSkip();
        }
        if (pending_) setTypeError(mismatch("object", *pending_));
        return enterSkip();
    }
    bool key(std::string& k) {
        Frame* f = top();
        if (skipping() || !f) return true;
        if (f->type == Frame::Table)
            pendingKey_ = std::move(k);
        else
            pending_ = const_cast<Field*>(matchField(*f->schema, k));
        return true;
    }
    bool end_object() { return leave(); }
    bool start_array(std::size_t) {
        if (skipping()) return enterSkip();
        Frame* f = top();
        if (!f) {
            setTypeError("json: cannot decode array into object");
            return enterSkip();
        }
        if (f->type == Frame::Object && pending_ && pending_->kind == Kind::List) {
            void* list = pending_->member(f->record);
            pending_->clear(list);
            stack_.push_back({Frame::ListOf, pending_->element, list, pending_});
            return true;
        }
        if (f->type == Frame::Table)
            setTypeError("json: cannot decode array into text member \"" + pendingKey_ + "\"");
        else if (f->type == Frame::ListOf) {
            appendElement(*f);
            setTypeError("json: cannot decode array into an element of list \"" +
                         std::string(f->field->key) + "\"");
        } else if (pending_)
            setTypeError(mismatch("array", *pending_));
        return enterSkip();
    }
    bool end_array() { return leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        std::string what = ex.what();
        if (const auto close = what.find("] ");
            what.rfind("[json.exception.", 0) == 0 && close != std::string::npos)
            what.erase(0, close + 2);
        syntaxError = "json: " + what;
        return false;
    }

  private:
    struct Frame {
        enum Type { Object, ListOf, Table, Skip } type;
        const Schema* schema;
        void* record;
        Field* field;  // ListOf: the list field
        int depth = 0; // Skip: open containers
    };

    Frame* top() { return stack_.empty() ? nullptr : &stack_.back(); }
    bool skipping() const { return !stack_.empty() && stack_.back().type == Frame::Skip; }

    bool enterSkip() {
        if (skipping())
            ++stack_.back().depth;
        else
            stack_.push_back({Frame::Skip, nullptr, nullptr, nullptr, 1});
        return true;
    }
    bool leave() {
        if (skipping()) {
            if (--stack_.back().depth > 0) return true;
        }
        stack_.pop_back();
        pending_ = nullptr;
        return true;
    }

    void* appendElement(Frame& list) { return list.field->append(list.record); }

    static std::string mismatch(std::string_view got, const Field& f) {
        return "json: cannot decode " + std::string(got) + " into " +
               std::string(kindName(f.kind)) + " field \"" + std::string(f.key) + "\"";
    }
    void setTypeError(std::string msg) {
        if (!typeError) typeError = std::move(msg);
    }

    // The field that a scalar of JSON type `got` goes into, or null when it is skipped or of
    // the wrong type (then a type error is noted).
    Field* scalarTarget(std::string_view got, Kind kind, bool neverFits = false) {
        if (skipping()) return nullptr;
        Frame* f = top();
        if (!f) {
            setTypeError("json: cannot decode " + std::string(got) + " into object");
            return nullptr;
        }
        if (f->type == Frame::Table) {
            setTypeError("json: cannot decode " + std::string(got) + " into text member \"" +
                         pendingKey_ + "\"");
            return nullptr;
        }
        if (f->type == Frame::ListOf) {
            appendElement(*f);
            setTypeError("json: cannot decode " + std::string(got) + " into an element of list \"" +
                         std::string(f->field->key) + "\"");
            return nullptr;
        }
        if (!pending_) return nullptr;
        if (neverFits || pending_->kind != kind) {
            setTypeError(mismatch(got, *pending_));
            return nullptr;
        }
        return pending_;
    }

    const Schema* rootSchema_ = nullptr;
    void* root_ = nullptr;
    std::map<std::string, std::string>* table_ = nullptr;
    std::vector<Frame> stack_;
    Field* pending_ = nullptr;
    std::string pendingKey_;
};

Error run(std::string_view body, Binder& binder, bool& wellFormed) {
    std::string repaired;
    if (!text::repairJsonText(body, repaired)) body = repaired;
    wellFormed = false;
    try {
        json::sax_parse(body.begin(), body.end(), &binder, json::input_format_t::json, true);
    } catch (const std::exception& ex) {
        return std::string("json: ") + ex.what();
    }
    if (!binder.syntaxError.empty()) return binder.syntaxError;
    wellFormed = true;
    return binder.typeError;
}

} // namespace

Error decodeRecord(std::string_view body, const Schema& schema, void* record, bool& wellFormed) {
    Binder binder(&schema, record);
    return run(body, binder, wellFormed);
}

Error decodeTextTable(std::string_view body, std::map<std::string, std::string>& table) {
    std::map<std::string, std::string> fresh;
    Binder binder(&fresh);
    bool wellFormed = false;
    Error err = run(body, binder, wellFormed);
    if (wellFormed) table = std::move(fresh);
    return err;
}

const Schema& storySchema() {
    static const Schema s{{
        {"id", Kind::Integer, [](void* r) -> void* { return &static_cast<Story*>(r)->ID; }},
        {"Title", Kind::Text, [](void* r) -> void* { return &static_cast<Story*>(r)->Title; }},
        {"Label", Kind::Text, [](void* r) -> void* { return &static_cast<Story*>(r)->Label; }},
        {"Summary", Kind::Text, [](void* r) -> void* { return &static_cast<Story*>(r)->Summary; }},
        {"Publisher", Kind::Text,
         [](void* r) -> void* { return &static_cast<Story*>(r)->Publisher; }},
        {"when", Kind::Text, [](void* r) -> void* { return &static_cast<Story*>(r)->When; }},
        {"Body", Kind::Text, [](void* r) -> void* { return &static_cast<Story*>(r)->Body; }},
    }};
    return s;
}

const Schema& feedSchema() {
    static const Schema s{{
        {"items", Kind::List, [](void* r) -> void* { return r; }, &storySchema(),
         [](void* l) -> void* { return &static_cast<std::vector<Story>*>(l)->emplace_back(); },
         [](void* l) { static_cast<std::vector<Story>*>(l)->clear(); }},
    }};
    return s;
}

} // namespace vellmore::json
