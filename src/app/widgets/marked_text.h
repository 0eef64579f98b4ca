// Painting for the search: the words of a text that a search matched, marked by painting a
// highlight behind them (never by markup: the text stays plain), and the small ribbon that
// marks a kept story in a list row.
#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTextLayout>

class QPainter;

namespace vellmore::app {

// A search word as the marking reads it: `prefix` when it also marks words it begins.
struct MarkWord {
    QString folded; // case-folded, without diacritics
    bool prefix = false;
};

// Case-folded and without diacritics ("Café" -> "cafe"), as the search compares words.
QString foldForMatch(const QString& text);

// The marking's words for the search words `terms` (as the search's MatchRole lists them: each
// a word, the last one ending in "*" when it is matched as a beginning). Punctuation inside a
// term splits it, as the search's index splits it.
QList<MarkWord> markWords(const QStringList& terms);

// Where in `text` the words that `words` match are: whole words of letters and digits.
QList<QTextLayout::FormatRange> markRanges(const QString& text, const QList<MarkWord>& words,
                                           const QColor& fill, const QColor& ink);

// Paints `text` in `area` wrapped at word boundaries (as QPainter::drawText with
// Qt::TextWordWrap | Qt::AlignLeft does) with the current pen, the `ranges` painted with their
// formats. With `oneLine`, only the first line, elided at the end when it does not fit.
void drawMarkedText(QPainter* painter, const QRect& area, const QFont& font, const QString& text,
                    const QList<QTextLayout::FormatRange>& ranges, bool oneLine = false);

// The ribbon of a kept story, `width` wide, its top at `top`, centred on `centreX`.
void drawKeptRibbon(QPainter* painter, qreal centreX, qreal top, qreal width, const QColor& ink);

} // namespace vellmore::app
