/*
 * Decodes a JSON body in one pass, either into a caller's record laid out by a Schema or into a
 * flat map of texts. The run function joins a Reader, which checks the grammar byte by byte, to a
 * Binder, which receives an event for each key, value and container edge and stores the values. A
 * syntax error or a needed number beyond a double ends the pass; a value of the wrong type is only
 * noted, and decoding goes on. Events must keep document order: a member's key comes before its
 * value, and every start is closed by one end.
 */
#include "client/json_read.h"

#include "client/text.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vellmore::json {
namespace {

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

// Folds A to Z by adding 0x20, so 'T' (0x54) equals 't' (0x74). Bytes of 0x80 and above are
// compared as they are, which is why matchField takes this path only for ASCII keys.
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

// The exact pass covers the whole schema before case is ignored, so an exact spelling wins over an
// earlier field that differs only in case. Without one, the first folded match in schema order is
// taken: "TITLE" finds "Title". Null means the member is unknown, and its value is skipped.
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

// An integer literal (no fraction, no exponent) as a signed 64-bit value; false when beyond.
bool parseInt64(std::string_view lit, std::int64_t& out) {
    const bool negative = !lit.empty() && lit.front() == '-';
    if (negative) lit.remove_prefix(1);
    // The negative range reaches one further than the positive one: 9223372036854775808 is allowed
    // after a minus sign, but only 9223372036854775807 without it.
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    std::uint64_t v = 0;
    for (char c : lit) {
        const unsigned d = static_cast<unsigned>(c - '0');
        // Tests before multiplying, so v never wraps. With v at 922337203685477580 and a positive
        // limit, the digit 7 gives a bound of 922337203685477580 and passes, while 8 gives
        // 922337203685477579 and is refused.
        if (v > (limit - d) / 10) return false;
        v = v * 10 + d;
    }
    // Negating in unsigned arithmetic lets a magnitude of 2^63 become the smallest int64; negating
    // it as a signed value would overflow.
    out = negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
    return true;
}

// Whether a well-formed number literal lies within the range of a double. Values too small
// for one round to zero and count as within.
bool withinDoubleRange(std::string_view lit) {
    // Needs a non-empty literal. The sign has no bearing on the range, and without it the digit
    // scan below starts on a digit.
    if (lit.front() == '-') lit.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(lit.data(), lit.data() + lit.size(), v);
    (void)end;
    if (ec != std::errc::result_out_of_range) return true;
    // Out of range either way: overflow when the leading significant digit stands at or
    // above the units place after the exponent is applied, underflow otherwise.
    long order = 0;
    std::size_t i = 0;
    while (i < lit.size() && lit[i] == '0')
        ++i;
    std::size_t intDigits = 0;
    while (i < lit.size() && lit[i] >= '0' && lit[i] <= '9')
        ++i, ++intDigits;
    if (intDigits > 0) {
        order = static_cast<long>(intDigits) - 1;
    } else if (i < lit.size() && lit[i] == '.') {
        ++i;
        long zeros = 0;
        while (i < lit.size() && lit[i] == '0')
            ++i, ++zeros;
        order = -zeros - 1;
    }
    const std::size_t e = lit.find_first_of("eE");
    if (e != std::string_view::npos) {
        std::string_view exp = lit.substr(e + 1);
        bool negExp = false;
        if (!exp.empty() && (exp.front() == '+' || exp.front() == '-')) {
            negExp = exp.front() == '-';
            exp.remove_prefix(1);
        }
        long ev = 0;
        for (char c : exp) {
            ev = ev * 10 + (c - '0');
            if (ev > 1000000000) break; // beyond any digit count a body can have
        }
        // For 1e400 the order is 0 + 400, an overflow, so the result is false. For 0.001e-400 it
        // is -3 - 400 = -403, an underflow that counts as zero, so the result is true.
        order += negExp ? -ev : ev;
    }
    return order < 0;
}

// Binds the reader's events straight into records (or into a flat text table).
class Binder {
  public:
    // The record is untyped here, so it must be the very type that the schema's member functions
    // cast to. Only pointers are kept; schema and record have to outlive the binder.
    Binder(const Schema* schema, void* record) : rootSchema_(schema), root_(record) {
        stack_.reserve(8);
    }
    // Table mode: a flat object of texts.
    explicit Binder(std::map<std::string, std::string>* table) : table_(table) {
        stack_.reserve(8);
    }

    // Holds the first mismatch only. Later ones are dropped, and fields that do fit are still
    // filled.
    Error typeError;
    // Set when a number that has to be read lies beyond a double; the reader then fails.
    std::string rangeError;

    // Null empties a list field and stores an empty text in the table, but leaves text, integer
    // and boolean fields as they were. At the root it changes nothing and raises no error.
    void null() {
        if (skipping()) return;
        if (Frame* f = top(); f && f->type == Frame::ListOf) {
            appendElement(*f); // a null element is a zero record
        } else if (f && f->type == Frame::Table) {
            (*table_)[pendingKey_].clear();
        } else if (f && pending_ && pending_->kind == Kind::List) {
            pending_->clear(pending_->member(f->record));
        }
    }
    void boolean(bool v) {
        if (const Field* fd = scalarTarget("boolean", Kind::Boolean))
            *static_cast<bool*>(fd->member(top()->record)) = v;
    }
    // A number literal as it stands in the body; `integral`: no fraction and no exponent.
    // Returns false when the number is beyond a double where its value is needed.
    bool number(std::string_view lit, bool integral) {
        if (skipping()) return true;
        Frame* f = top();
        // Leaves before the range check, so 1e999 under an unknown name does not fail the body.
        if (f && f->type == Frame::Object && !pending_) return true; // unknown member
        std::int64_t v = 0;
        const bool fitsInt = integral && parseInt64(lit, v);
        // An integer too big for 64 bits may still be within a double. 9223372036854775808 gets
        // past this test and becomes a type error in an integer field, while 1e400 ends the whole
        // pass.
        if (!fitsInt && !withinDoubleRange(lit)) {
            rangeError = "number " + std::string(lit) + " is out of range";
            return false;
        }
        if (f && f->type == Frame::Object && pending_->kind == Kind::Integer) {
            if (fitsInt)
                *static_cast<std::int64_t*>(pending_->member(f->record)) = v;
            else if (integral)
                setTypeError("json: number " + std::string(lit) +
                             " is out of range for integer field \"" + std::string(pending_->key) +
                             "\"");
            else
                setTypeError(mismatch("number", *pending_));
            return true;
        }
        // Integer fields are done with by now, so a number fits none of the remaining targets.
        // neverFits makes scalarTarget report the mismatch whatever the field's kind.
        scalarTarget("number", Kind::Integer, /*neverFits=*/true);
        return true;
    }
    void string(std::string_view v) {
        if (skipping()) return;
        Frame* f = top();
        if (f && f->type == Frame::Table) {
            (*table_)[pendingKey_].assign(v);
            return;
        }
        // A non-null result means that an Object frame is on top, so f can be used without a check
        // of its own.
        if (const Field* fd = scalarTarget("string", Kind::Text))
            static_cast<std::string*>(fd->member(f->record))->assign(v);
    }

    void startObject() {
        if (skipping()) return enterSkip();
        Frame* f = top();
        if (!f) {
            if (table_)
                stack_.push_back({Frame::Table, nullptr, nullptr, nullptr});
            else
                stack_.push_back({Frame::Object, rootSchema_, root_, nullptr});
            return;
        }
        if (f->type == Frame::ListOf) {
            // The element's address holds until the list grows again. That cannot happen while its
            // frame is open, since the next append needs the list frame back on top.
            void* element = appendElement(*f);
            stack_.push_back({Frame::Object, f->field->element, element, nullptr});
            return;
        }
        if (f->type == Frame::Table) {
            setTypeError("json: cannot decode object into text member \"" + pendingKey_ + "\"");
            return enterSkip();
        }
        // No Kind stands for a nested object, so a known field always mismatches here. An unknown
        // member is skipped without an error.
        if (pending_) setTypeError(mismatch("object", *pending_));
        enterSkip();
    }
    // The view may point into the reader's scratch buffer, which the next string overwrites, so
    // the name is copied or matched at once and not kept.
    void key(std::string_view k) {
        Frame* f = top();
        if (skipping() || !f) return;
        if (f->type == Frame::Table)
            pendingKey_.assign(k);
        else
            pending_ = matchField(*f->schema, k);
    }
    void startArray() {
        if (skipping()) return enterSkip();
        Frame* f = top();
        if (!f) {
            setTypeError("json: cannot decode array into object");
            return enterSkip();
        }
        if (f->type == Frame::Object && pending_ && pending_->kind == Kind::List) {
            void* list = pending_->member(f->record);
            // Clearing first makes a repeated member replace the earlier list instead of adding to
            // it, and makes an empty array leave an empty list.
            pending_->clear(list);
            stack_.push_back({Frame::ListOf, pending_->element, list, pending_});
            return;
        }
        if (f->type == Frame::Table)
            setTypeError("json: cannot decode array into text member \"" + pendingKey_ + "\"");
        else if (f->type == Frame::ListOf) {
            // A value of the wrong type still takes up a place in the list, so later elements keep
            // their positions.
            appendElement(*f);
            setTypeError("json: cannot decode array into an element of list \"" +
                         std::string(f->field->key) + "\"");
        } else if (pending_)
            setTypeError(mismatch("array", *pending_));
        enterSkip();
    }
    // The end of an object or a list.
    void end() {
        // For a skipped [[1]] the depth goes 1, 2, then back to 1 at the inner bracket, which
        // returns here. At the outer bracket it reaches 0 and the single Skip frame is popped.
        if (skipping() && --stack_.back().depth > 0) return;
        stack_.pop_back();
        pending_ = nullptr;
    }

  private:
    // One open container that is being bound. For an Object, record is the struct being filled;
    // for a ListOf it is the list itself, which append and clear work on.
    struct Frame {
        enum Type { Object, ListOf, Table, Skip } type;
        const Schema* schema;
        void* record;
        const Field* field; // ListOf: the list field
        int depth = 0;      // Skip: open containers
    };

    // The pointer goes stale once stack_ grows, so callers must not use it after a push_back.
    Frame* top() { return stack_.empty() ? nullptr : &stack_.back(); }
    bool skipping() const { return !stack_.empty() && stack_.back().type == Frame::Skip; }

    // A skipped subtree takes one frame however deep it goes; inner containers only raise the
    // counter.
    void enterSkip() {
        if (skipping())
            ++stack_.back().depth;
        else
            stack_.push_back({Frame::Skip, nullptr, nullptr, nullptr, 1});
    }

    // A List field must supply append, clear and element, since all three are used without a null
    // check.
    static void* appendElement(Frame& list) { return list.field->append(list.record); }

    static std::string mismatch(std::string_view got, const Field& f) {
        return "json: cannot decode " + std::string(got) + " into " +
               std::string(kindName(f.kind)) + " field \"" + std::string(f.key) + "\"";
    }
    void setTypeError(std::string msg) {
        if (!typeError) typeError = Error(ErrorKind::Decode, std::move(msg));
    }

    // The field that a scalar of JSON type `got` goes into, or null when it is skipped or of
    // the wrong type (then a type error is noted).
    const Field* scalarTarget(std::string_view got, Kind kind, bool neverFits = false) {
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
            // Lists hold records only, so a scalar such as the 5 in [5] adds a default element and
            // notes an error.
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

    // Either rootSchema_ and root_ are set, or table_ is; startObject picks the kind of the root
    // frame by testing table_.
    const Schema* rootSchema_ = nullptr;
    void* root_ = nullptr;
    std::map<std::string, std::string>* table_ = nullptr;
    std::vector<Frame> stack_;
    // The field named by the latest key of an Object frame, or null when the schema has no such
    // name. Inside a Table frame pendingKey_ takes its place.
    const Field* pending_ = nullptr;
    std::string pendingKey_;
};

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// The bytes of `w` that end a plain run in a string: '"', '\\', control bytes and bytes of
// 0x80 and above. The lowest set bit marks the first such byte exactly (borrows only spill
// upwards from a true match).
inline std::uint64_t stopBytes(std::uint64_t w) {
    const std::uint64_t quote = w ^ (kOnes * '"');
    const std::uint64_t backslash = w ^ (kOnes * '\\');
    const std::uint64_t control = (w - kOnes * 0x20) & ~w;
    const std::uint64_t q = (quote - kOnes) & ~quote;
    const std::uint64_t b = (backslash - kOnes) & ~backslash;
    return (control | q | b | w) & kHighs;
}

inline bool isStopByte(unsigned char c) {
    return c == '"' || c == '\\' || c < 0x20 || c >= 0x80;
}

int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Picks the length by range and puts six bits in each trailing byte: 0x20AC becomes E2 82 AC. The
// value isn't checked, so callers must keep surrogates out.
void appendUtf8(std::string& out, char32_t r) {
    char buf[4];
    std::size_t n;
    if (r < 0x80) {
        buf[0] = static_cast<char>(r);
        n = 1;
    } else if (r < 0x800) {
        buf[0] = static_cast<char>(0xC0 | (r >> 6));
        buf[1] = static_cast<char>(0x80 | (r & 0x3F));
        n = 2;
    } else if (r < 0x10000) {
        buf[0] = static_cast<char>(0xE0 | (r >> 12));
        buf[1] = static_cast<char>(0x80 | ((r >> 6) & 0x3F));
        buf[2] = static_cast<char>(0x80 | (r & 0x3F));
        n = 3;
    } else {
        buf[0] = static_cast<char>(0xF0 | (r >> 18));
        buf[1] = static_cast<char>(0x80 | ((r >> 12) & 0x3F));
        buf[2] = static_cast<char>(0x80 | ((r >> 6) & 0x3F));
        buf[3] = static_cast<char>(0x80 | (r & 0x3F));
        n = 4;
    }
    out.append(buf, n);
}

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// One pass over the body: checks the grammar and hands every value to the binder. Nesting is
// kept in a bounded array, never on the call stack.
class Reader {
  public:
    Reader(std::string_view body, Binder& binder)
        : begin_(body.data()), p_(body.data()), end_(body.data() + body.size()), binder_(binder) {}

    // Returns the syntax error, or an empty text when the body is well-formed.
    std::string read() {
        // The prefix makes every failure text non-empty, which is how run tells failure from
        // success.
        if (!readDocument()) return "json: " + error_;
        return {};
    }

  private:
    // Returns false so that callers can return its result directly. The offset is counted from
    // zero at p_, so p_ must be on the offending byte before the call.
    bool fail(std::string what) {
        error_ = "syntax error at byte " + std::to_string(p_ - begin_) + ": " + std::move(what);
        return false;
    }
    bool unexpected(std::string_view context = {}) {
        if (p_ == end_) return fail("unexpected end of input");
        const unsigned char c = static_cast<unsigned char>(*p_);
        std::string what = "unexpected ";
        if (c >= 0x20 && c < 0x7F) {
            what += '\'';
            what += static_cast<char>(c);
            what += '\'';
        } else {
            static constexpr char hex[] = "0123456789abcdef";
            what += "byte 0x";
            what += hex[c >> 4];
            what += hex[c & 15];
        }
        what += context;
        return fail(std::move(what));
    }

    void skipSpace() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }

    // Alternates between two states: the outer loop reads one value, the inner loop handles what
    // follows it. A non-empty container goes straight back to the outer loop for its first value;
    // a scalar or an empty container falls through to the inner one.
    bool readDocument() {
        char open[kMaxDepth]; // '{' or '[' for each open container
        int depth = 0;
        for (;;) {
            // A value is due.
            skipSpace();
            if (p_ == end_) return unexpected();
            switch (*p_) {
            case '{':
                // Must come before the write to open, which has room for exactly kMaxDepth
                // entries.
                if (depth == kMaxDepth) return fail("nesting deeper than 512 levels");
                open[depth++] = '{';
                binder_.startObject();
                ++p_;
                skipSpace();
                if (p_ != end_ && *p_ == '}') {
                    ++p_;
                    --depth;
                    binder_.end();
                    break;
                }
                if (!readKey()) return false;
                continue;
            case '[':
                if (depth == kMaxDepth) return fail("nesting deeper than 512 levels");
                open[depth++] = '[';
                binder_.startArray();
                ++p_;
                skipSpace();
                if (p_ != end_ && *p_ == ']') {
                    ++p_;
                    --depth;
                    binder_.end();
                    break;
                }
                // A comma or other stray byte after the bracket is caught in the next round, where
                // readNumber rejects it.
                continue;
            case '"': {
                ++p_;
                std::string_view s;
                if (!readString(s)) return false;
                binder_.string(s);
                break;
            }
            case 't':
                if (!literal("true")) return false;
                binder_.boolean(true);
                break;
            case 'f':
                if (!literal("false")) return false;
                binder_.boolean(false);
                break;
            case 'n':
                if (!literal("null")) return false;
                binder_.null();
                break;
            default:
                // Any byte that starts no other value lands here, and readNumber reports it as
                // unexpected.
                if (!readNumber()) return false;
                break;
            }
            // A value is complete: close containers until the next value is due.
            for (;;) {
                skipSpace();
                if (depth == 0) {
                    if (p_ != end_) return unexpected(" after the value");
                    return true;
                }
                if (p_ == end_) return unexpected();
                const char c = *p_;
                if (c == ',') {
                    ++p_;
                    // After a comma an object needs a key and an array a value, so a trailing
                    // comma fails in both: {"a":1,} in readKey and [1,] in readNumber.
                    if (open[depth - 1] == '{') {
                        skipSpace();
                        if (!readKey()) return false;
                    }
                    break;
                }
                if (c != (open[depth - 1] == '{' ? '}' : ']')) return unexpected();
                ++p_;
                --depth;
                binder_.end();
            }
        }
    }

    // A member's key and its colon; p_ at the opening quote.
    bool readKey() {
        if (p_ == end_ || *p_ != '"') return unexpected(", expected a member name");
        ++p_;
        std::string_view key;
        if (!readString(key)) return false;
        skipSpace();
        if (p_ == end_ || *p_ != ':') return unexpected(", expected ':'");
        ++p_;
        // The key is handed on only once the colon is seen, and before the value is read, because
        // a string value may reuse scratch_.
        binder_.key(key);
        return true;
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() ||
            std::memcmp(p_, word.data(), word.size()) != 0) {
            // Point at the first byte that differs.
            std::size_t i = 0;
            // For "trux" this stops at offset 3 and names the 'x'; for a body ending in "tru" it
            // reaches the end and reports that instead.
            while (p_ + i != end_ && i < word.size() && p_[i] == word[i])
                ++i;
            p_ += i;
            return unexpected();
        }
        p_ += word.size();
        return true;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    bool readNumber() {
        const char* start = p_;
        if (*p_ == '-') ++p_;
        if (p_ == end_) return unexpected();
        // A leading zero stands alone. In 01 the number ends after the 0, and readDocument then
        // rejects the 1.
        if (*p_ == '0') {
            ++p_;
        } else if (*p_ >= '1' && *p_ <= '9') {
            while (p_ != end_ && isDigit(*p_))
                ++p_;
        } else {
            return unexpected();
        }
        bool integral = true;
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            if (p_ == end_ || !isDigit(*p_)) return unexpected(", expected a digit");
            while (p_ != end_ && isDigit(*p_))
                ++p_;
            integral = false;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || !isDigit(*p_)) return unexpected(", expected a digit");
            while (p_ != end_ && isDigit(*p_))
                ++p_;
            integral = false;
        }
        if (!binder_.number(std::string_view(start, static_cast<std::size_t>(p_ - start)),
                            integral)) {
            // Goes back to the first byte of the number so that the error gives its start, not its
            // end.
            p_ = start;
            return fail(binder_.rangeError);
        }
        return true;
    }

    // Moves p_ over plain bytes (printable ASCII but '"' and '\\').
    void skipPlain() {
        // The word test relies on the first byte in memory being the lowest in w, which holds only
        // on little-endian machines. Others, and the last bytes of a body, use the loop below.
        if constexpr (std::endian::native == std::endian::little) {
            while (end_ - p_ >= 8) {
                std::uint64_t w;
                std::memcpy(&w, p_, 8);
                if (const std::uint64_t stop = stopBytes(w)) {
                    // Each mark is the top bit of its byte, so the bit index divided by 8 is the
                    // byte's offset: bit 23 gives 2.
                    p_ += std::countr_zero(stop) / 8;
                    return;
                }
                p_ += 8;
            }
        }
        while (p_ != end_ && !isStopByte(static_cast<unsigned char>(*p_)))
            ++p_;
    }

    // The length of the valid UTF-8 sequence at p_ (a byte of 0x80 or above), or 0.
    std::size_t utf8Length() const {
        std::size_t len = 0;
        const std::string_view rest(p_, static_cast<std::size_t>(end_ - p_));
        return text::decodeRune(rest, 0, len) == text::kInvalidRune ? 0 : len;
    }

    // The text of a string whose opening quote is behind p_; leaves p_ after the closing
    // quote. The text is a piece of the body when it holds no escapes and only valid UTF-8,
    // otherwise it is built in scratch_ (valid until the next string).
    bool readString(std::string_view& out) {
        const char* start = p_;
        for (;;) {
            skipPlain();
            if (p_ == end_) return fail("unterminated string");
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                out = std::string_view(start, static_cast<std::size_t>(p_ - start));
                ++p_;
                return true;
            }
            if (c < 0x80) break; // an escape or a control byte
            const std::size_t len = utf8Length();
            // Leaves p_ on the byte that needs work. The second loop looks at it again, and that
            // is also where a control byte is reported.
            if (len == 0) break;
            p_ += len;
        }
        scratch_.assign(start, p_);
        for (;;) {
            const char* run = p_;
            skipPlain();
            scratch_.append(run, p_);
            if (p_ == end_) return fail("unterminated string");
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                out = scratch_;
                return true;
            }
            if (c == '\\') {
                if (!readEscape()) return false;
            } else if (c < 0x20) {
                return fail("control character in string");
            } else if (const std::size_t len = utf8Length()) {
                scratch_.append(p_, len);
                p_ += len;
            } else {
                // Each invalid byte is replaced on its own: E2 82 cut off by the closing quote
                // gives two replacement characters.
                scratch_ += kReplacement;
                ++p_;
            }
        }
    }

    // The four hex digits at p_, or -1.
    long hex4(const char* at) const {
        if (end_ - at < 4) return -1;
        long v = 0;
        for (int k = 0; k < 4; ++k) {
            const int h = hexValue(static_cast<unsigned char>(at[k]));
            // Four digits give 0 to 0xFFFF, so -1 can't be mistaken for a value.
            if (h < 0) return -1;
            v = v * 16 + h;
        }
        return v;
    }

    // An escape at p_ (the backslash) into scratch_.
    bool readEscape() {
        ++p_;
        if (p_ == end_) return fail("unterminated string");
        char simple = 0;
        switch (*p_) {
        case '"':
            simple = '"';
            break;
        case '\\':
            simple = '\\';
            break;
        case '/':
            simple = '/';
            break;
        case 'b':
            simple = '\b';
            break;
        case 'f':
            simple = '\f';
            break;
        case 'n':
            simple = '\n';
            break;
        case 'r':
            simple = '\r';
            break;
        case 't':
            simple = '\t';
            break;
        case 'u':
            break;
        default:
            // Steps back so that the error points at the backslash.
            --p_;
            return fail("invalid escape in string");
        }
        if (simple) {
            scratch_ += simple;
            ++p_;
            return true;
        }
        const long unit = hex4(p_ + 1);
        if (unit < 0) {
            --p_;
            return fail("invalid \\u escape in string");
        }
        p_ += 5;
        if (unit >= 0xD800 && unit <= 0xDBFF && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
            const long low = hex4(p_ + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                p_ += 6;
                appendUtf8(scratch_, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                         (static_cast<char32_t>(low) - 0xDC00));
                return true;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF)
            scratch_ += kReplacement; // unpaired surrogate
        else
            appendUtf8(scratch_, static_cast<char32_t>(unit));
        return true;
    }

    const char* const begin_;
    const char* p_;
    const char* const end_;
    Binder& binder_;
    std::string scratch_;
    std::string error_;
};

// A syntax error hides any type error noted before it. When wellFormed is true, a returned error
// means only that some value did not fit.
Error run(std::string_view body, Binder& binder, bool& wellFormed) {
    wellFormed = false;
    Reader reader(body, binder);
    if (std::string syntax = reader.read(); !syntax.empty())
        return Error(ErrorKind::Decode, std::move(syntax));
    wellFormed = true;
    return binder.typeError;
}

} // namespace

// Writes straight into the record, so values read before a syntax error stay there.
Error decodeRecord(std::string_view body, const Schema& schema, void* record, bool& wellFormed) {
    Binder binder(&schema, record);
    return run(body, binder, wellFormed);
}

Error decodeTextTable(std::string_view body, std::map<std::string, std::string>& table) {
    // Decoding goes into a separate map, so a malformed body leaves the caller's table untouched.
    // A well-formed one replaces it in full, even when a type error is returned.
    std::map<std::string, std::string> fresh;
    Binder binder(&fresh);
    bool wellFormed = false;
    Error err = run(body, binder, wellFormed);
    if (wellFormed) table = std::move(fresh);
    return err;
}

// The kind decides which type Binder casts the member's address to: std::string for Text,
// std::int64_t for Integer. The compiler can't check this through void*, so kind and member must
// be changed together.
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

// The record for this schema is the std::vector<Story> itself, so member returns its argument
// unchanged. A null in "items" adds a default Story.
const Schema& feedSchema() {
    static const Schema s{{
        {"items", Kind::List, [](void* r) -> void* { return r; }, &storySchema(),
         [](void* l) -> void* { return &static_cast<std::vector<Story>*>(l)->emplace_back(); },
         [](void* l) { static_cast<std::vector<Story>*>(l)->clear(); }},
    }};
    return s;
}

} // namespace vellmore::json
