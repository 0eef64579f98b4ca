// The text a wrapping label lays out, made from the label's own text so that no text can make
// laying it out cost more than what a view can show.
//
// QTextLayout looks for the end of a word before it breaks inside it, once per line: a word of
// n characters costs about n² / (characters per line) to lay out (a megabyte: minutes). So:
// - line breaks ('\n') become line separators, which QTextLayout breaks at;
// - a word longer than breakableWord gets a break opportunity (a zero-width space) every few
//   characters, so each line looks no further than a few characters past its end;
// - a word longer than longestShownWord, more than a whole screen of text, is cut there and
//   ends in "…"; the blank after it (and a line break) stays.
// Positions map both ways, so selections and hit tests keep working in the label's own text.
#pragma once

#include <QString>

#include <vector>

namespace vellmore::app {

// Words up to this many characters are laid out as they are.
inline constexpr int breakableWord = 64;
// Graphemes between the break opportunities put into a longer word.
inline constexpr int graphemesPerBreak = 4;
// Graphemes of one word shown at most (and twice as many UTF-16 code units); a longer word
// ends in "…".
inline constexpr int longestShownWord = 10000;

class ShownText {
  public:
    ShownText() = default;
    explicit ShownText(const QString& text);

    // What is laid out.
    const QString& text() const { return shown_; }

    // A position in the label's text -> the position in text(). A position inside a cut-off
    // part of a word maps to the "…".
    int toShown(int position) const;
    // A position in text() -> the position in the label's text. A break opportunity maps to the
    // position before it; the "…" to where the cut-off part starts, and just after it to where
    // that part ends.
    int toOriginal(int position) const;

  private:
    // A stretch copied from the label's text: where it starts there and here, and how long.
    struct Piece {
        int original;
        int shown;
        int length;
    };
    void append(const QString& text, int from, int to);

    QString shown_;
    int originalLength_ = 0;
    std::vector<Piece> pieces_;
};

} // namespace vellmore::app
