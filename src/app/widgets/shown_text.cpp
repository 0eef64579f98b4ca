/*
 * Turns a label's text into the text to lay out and keeps a list of copied pieces that ties the
 * two together. The constructor walks from one line-break opportunity to the next and treats only
 * long words specially; the rest is copied in stretches as large as possible. Inserted characters
 * belong to no piece. Both lookups are binary searches, which work because append adds pieces in
 * ascending order of both texts.
 */
#include "widgets/shown_text.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace vellmore::app {

namespace {

constexpr QChar breakOpportunity(0x200B); // zero-width space
constexpr QChar ellipsis(0x2026);
// Code units counted as one grapheme at most: a cluster of thousands of combining marks is cut
// like a long word.
constexpr int longestGrapheme = 16;

} // namespace

ShownText::ShownText(const QString& text) : originalLength_(int(text.size())) {
    const int n = int(text.size());
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    int copied = 0; // text before this is in shown_ or cut off
    int start = 0;
    while (start < n) {
        const qsizetype boundary = lines.toNextBoundary();
        const int end = boundary < 0 ? n : int(boundary);
        // The word without the blanks and the line break that may follow it.
        int wordEnd = end;
        while (wordEnd > start && text.at(wordEnd - 1).isSpace())
            --wordEnd;
        if (wordEnd - start > breakableWord) {
            // Copies what came before the long word first, so that the pieces stay in order.
            append(text, copied, start);
            QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text.constData() + start,
                                          wordEnd - start);
            int pieceStart = start;
            int at = start;
            int count = 0;
            while (at < wordEnd) {
                const qsizetype b = graphemes.toNextBoundary();
                int next = b < 0 ? wordEnd : start + int(b);
                if (next - at > longestGrapheme) {
                    // Jump into the cluster; the finder follows from there.
                    next = at + longestGrapheme;
                    // Steps back by one rather than split a surrogate pair.
                    if (text.at(next - 1).isHighSurrogate()) --next;
                    graphemes.setPosition(next - start);
                }
                at = next;
                ++count;
                // Whichever limit is reached first cuts the word, but one that ends exactly there
                // is shown whole.
                if ((count == longestShownWord || at - start >= 2 * longestShownWord) &&
                    at < wordEnd) {
                    append(text, pieceStart, at);
                    shown_ += ellipsis;
                    // Skips the rest of the word; copying resumes with the blank after it.
                    pieceStart = wordEnd;
                    break;
                }
                // A word of 70 letters gets 17 breaks, after letters 4, 8 and so on up to 68.
                if (count % graphemesPerBreak == 0 && at < wordEnd) {
                    append(text, pieceStart, at);
                    shown_ += breakOpportunity;
                    pieceStart = at;
                }
            }
            copied = pieceStart;
        }
        start = end;
    }
    append(text, copied, n);
    // QTextLayout breaks lines only at line separators; the positions stay the same.
    shown_.replace(QLatin1Char('\n'), QChar::LineSeparator);
}

void ShownText::append(const QString& text, int from, int to) {
    if (to <= from) return;
    const int here = int(shown_.size());
    // The last piece grows only if the new stretch follows it directly in both texts; an inserted
    // character in between starts a new piece.
    if (!pieces_.empty() && pieces_.back().original + pieces_.back().length == from &&
        pieces_.back().shown + pieces_.back().length == here)
        pieces_.back().length += to - from;
    else
        pieces_.push_back({from, here, to - from});
    shown_.append(QStringView(text).mid(from, to - from));
}

int ShownText::toShown(int position) const {
    if (position >= originalLength_) return int(shown_.size());
    if (position <= 0 || pieces_.empty()) return std::max(position, 0);
    auto after = std::upper_bound(pieces_.begin(), pieces_.end(), position,
                                  [](int p, const Piece& piece) { return p < piece.original; });
    // The piece before `after` holds the position or ends before it; the min then stops at that
    // piece's end, where the "…" stands.
    if (after == pieces_.begin()) return 0;
    const Piece& piece = *(after - 1);
    return piece.shown + std::min(position - piece.original, piece.length);
}

int ShownText::toOriginal(int position) const {
    // End maps to end, so selecting everything includes a cut-off tail.
    if (position >= int(shown_.size())) return originalLength_;
    if (position <= 0 || pieces_.empty()) return std::max(position, 0);
    auto after = std::upper_bound(pieces_.begin(), pieces_.end(), position,
                                  [](int p, const Piece& piece) { return p < piece.shown; });
    if (after == pieces_.begin()) return 0;
    const Piece& piece = *(after - 1);
    // With pieces of 4 characters at 0 and 4, shown at 0 and 5, the shown positions 4 and 5 both
    // map to 4.
    return piece.original + std::min(position - piece.shown, piece.length);
}

} // namespace vellmore::app
