#include "client/event_stream.h"

#include "client/json_read.h"

namespace vellmore {
namespace {

struct Citation {
    std::int64_t n = 0;
    std::string label;
    std::string title;
};

struct ChatEvent {
    std::string token;
    std::string answer;
    std::vector<Citation> citations;
};

const json::Schema& citationSchema() {
    static const json::Schema s{{
        {"n", json::Kind::Integer, [](void* r) -> void* { return &static_cast<Citation*>(r)->n; }},
        {"label", json::Kind::Text,
         [](void* r) -> void* { return &static_cast<Citation*>(r)->label; }},
        {"title", json::Kind::Text,
         [](void* r) -> void* { return &static_cast<Citation*>(r)->title; }},
    }};
    return s;
}

const json::Schema& chatEventSchema() {
    static const json::Schema s{{
        {"token", json::Kind::Text,
         [](void* r) -> void* { return &static_cast<ChatEvent*>(r)->token; }},
        {"answer", json::Kind::Text,
         [](void* r) -> void* { return &static_cast<ChatEvent*>(r)->answer; }},
        {"citations", json::Kind::List,
         [](void* r) -> void* { return &static_cast<ChatEvent*>(r)->citations; }, &citationSchema(),
         [](void* l) -> void* { return &static_cast<std::vector<Citation>*>(l)->emplace_back(); },
         [](void* l) { static_cast<std::vector<Citation>*>(l)->clear(); }},
    }};
    return s;
}

} // namespace

bool ChatStreamReader::feed(std::string_view piece) {
    if (error_) return false;
    while (!piece.empty()) {
        const auto nl = piece.find('\n');
        const std::string_view chunk = nl == std::string_view::npos ? piece : piece.substr(0, nl);
        if (line_.size() + chunk.size() > kMaxLine) {
            error_ = Error(ErrorKind::Decode, "chat stream: line longer than 65535 bytes");
            line_.clear();
            return false;
        }
        if (nl == std::string_view::npos) {
            line_.append(chunk);
            break;
        }
        if (line_.empty()) {
            useLine(chunk);
        } else {
            line_.append(chunk);
            useLine(line_);
            line_.clear();
        }
        piece.remove_prefix(nl + 1);
    }
    return true;
}

void ChatStreamReader::finish() {
    if (error_ || line_.empty()) return;
    useLine(line_);
    line_.clear();
}

void ChatStreamReader::useLine(std::string_view l) {
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (l.rfind("data: ", 0) != 0) return;
    ChatEvent ev;
    if (json::decode(l.substr(6), chatEventSchema(), ev)) return;
    if (!ev.token.empty()) {
        answer_ += ev.token;
        if (onToken_) onToken_(ev.token);
    }
    if (!ev.answer.empty()) answer_ = std::move(ev.answer);
    if (!ev.citations.empty()) {
        citations_.clear();
        for (const Citation& c : ev.citations) {
            std::string t = c.label;
            if (!c.label.empty() && !c.title.empty()) t += " \u2014 ";
            t += c.title;
            if (!t.empty()) citations_.push_back(std::to_string(c.n) + ". " + t);
        }
    }
}

} // namespace vellmore
