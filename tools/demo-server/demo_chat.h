// Canned answers of the demo research assistant: the answer to a question is picked by keywords,
// quotes the question and is cut into tokens of a few words for streaming.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellmore::demo {

struct ChatCitation {
    std::int64_t n = 0;
    std::string label;
    std::string title;
};

struct ChatAnswer {
    std::vector<std::string> tokens; // joined in order they give the whole answer text
    std::vector<ChatCitation> citations;
};

// Longest question accepted, in bytes.
inline constexpr std::size_t kMaxQuestionBytes = 2000;

// The answer to a trimmed, non-empty question (valid UTF-8). `lang` is a known language code; it
// selects the opening sentence.
ChatAnswer answerQuestion(std::string_view question, std::string_view lang);

// Trims ASCII and Unicode blanks commonly typed around a question.
std::string trimQuestion(std::string_view text);

} // namespace vellmore::demo
