// Reading a chat answer's server-sent-event stream as its body arrives, in pieces split anywhere.
//
// A line ends at a line feed, with one carriage return before it dropped; a line may hold at most
// kMaxLine bytes. Only lines that begin with "data: " count, and only when the rest decodes as a
// chat event by the JSON reading rules: a non-empty "token" is appended to the answer and handed
// to the token function, a non-empty "answer" replaces the answer, a non-empty "citations"
// replaces the citation lines ("n. label — title"). Memory is bounded by the line limit plus the
// answer and citations themselves. The result does not depend on how the body is split.
#pragma once

#include "client/client.h"

#include <string>
#include <string_view>
#include <vector>

namespace vellmore {

class ChatStreamReader {
  public:
    static constexpr std::size_t kMaxLine = 65535;

    // onToken (may be empty) runs inside feed() and finish(), once per non-empty token.
    explicit ChatStreamReader(const TokenFunc& onToken) : onToken_(onToken) {}

    // The next piece of the body. Returns false, with error() set, once a line is too long;
    // nothing more is read after that.
    bool feed(std::string_view piece);
    // The stream ended normally: a last line without a line feed is used too.
    void finish();

    const std::string& answer() const { return answer_; } // untrimmed
    const std::vector<std::string>& citations() const { return citations_; }
    const Error& error() const { return error_; }

  private:
    void useLine(std::string_view line);

    const TokenFunc& onToken_;
    std::string answer_;
    std::vector<std::string> citations_;
    std::string line_; // the start of a line whose line feed has not come yet
    Error error_;
};

} // namespace vellmore
