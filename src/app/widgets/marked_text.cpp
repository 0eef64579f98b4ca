/*
 * Finds and paints the words of a text that match a search. markWords folds the search terms once,
 * markRanges folds each word of the text in the same way and compares, and drawMarkedText lays the
 * text out with the resulting ranges as formats. Ranges count positions in the unfolded text, so
 * they must come from the same string that is then drawn.
 */
#include "widgets/marked_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextCharFormat>

namespace vellmore::app {

namespace {

// Combining marks belong to the word, so a decomposed "é" (e plus U+0301) does not split it.
bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c.category() == QChar::Mark_NonSpacing;
}

} // namespace

QString foldForMatch(const QString& text) {
    // Decomposing first separates accents from their letters so that the loop can drop them. The
    // result can differ in length from `text`, so its positions do not map back.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing) out += c;
    return out.toCaseFolded();
}

QList<MarkWord> markWords(const QStringList& terms) {
    QList<MarkWord> words;
    for (int t = 0; t < terms.size(); ++t) {
        QString term = terms[t];
        const bool prefix = t + 1 == terms.size() && term.endsWith(QLatin1Char('*'));
        if (prefix) term.chop(1);
        const QString folded = foldForMatch(term);
        QString word;
        QList<MarkWord> parts;
        // The added blank ends the last word. "wi-fi*" as the last term gives "wi" as a whole word
        // and "fi" as a prefix.
        for (QChar c : folded + QLatin1Char(' ')) {
            if (c.isLetterOrNumber()) {
                word += c;
            } else if (!word.isEmpty()) {
                parts.append({word, false});
                word.clear();
            }
        }
        if (prefix && !parts.isEmpty()) parts.last().prefix = true;
        words += parts;
    }
    return words;
}

QList<QTextLayout::FormatRange> markRanges(const QString& text, const QList<MarkWord>& words,
                                           const QColor& fill, const QColor& ink) {
    QList<QTextLayout::FormatRange> ranges;
    if (words.isEmpty()) return ranges;
    QTextCharFormat format;
    format.setBackground(fill);
    format.setForeground(ink);
    for (int i = 0; i < text.size();) {
        if (!isWordChar(text[i])) {
            ++i;
            continue;
        }
        int end = i;
        while (end < text.size() && isWordChar(text[end]))
            ++end;
        const QString folded = foldForMatch(text.mid(i, end - i));
        for (const MarkWord& w : words) {
            if (folded == w.folded || (w.prefix && folded.startsWith(w.folded))) {
                // Uses the unfolded word's start and length, as folding may have changed the
                // length.
                ranges.append({i, end - i, format});
                break;
            }
        }
        i = end;
    }
    return ranges;
}

void drawMarkedText(QPainter* painter, const QRect& area, const QFont& font, const QString& text,
                    const QList<QTextLayout::FormatRange>& ranges, bool oneLine) {
    QString shown = text;
    if (oneLine) {
        // Blanks replace line breaks one for one, which keeps the ranges' positions valid.
        shown = QFontMetrics(font).elidedText(
            QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')), Qt::ElideRight,
            area.width());
    }
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(oneLine ? QTextOption::NoWrap : QTextOption::WordWrap);
    layout.setTextOption(option);
    // Eliding can shorten the text: a range starting at 8 with length 6 is cut to length 2 when 10
    // code units are shown.
    QList<QTextLayout::FormatRange> kept;
    for (const auto& r : ranges)
        if (r.start < shown.size())
            kept.append({r.start, std::min(r.length, int(shown.size()) - r.start), r.format});
    layout.setFormats(kept);
    const QFontMetrics fm(font);
    layout.beginLayout();
    qreal y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(area.width());
        line.setPosition(QPointF(0, y));
        y += fm.height();
        if (oneLine) break;
    }
    layout.endLayout();
    painter->save();
    // Wrapped text is laid out to its end whatever the height of `area`; the clip hides what falls
    // outside.
    painter->setClipRect(area);
    layout.draw(painter, area.topLeft());
    painter->restore();
}

void drawKeptRibbon(QPainter* painter, qreal centreX, qreal top, qreal width, const QColor& ink) {
    const qreal half = width / 2;
    // At width 8 the ribbon is 12 high, and its notch reaches 4 up from the lower ends.
    const qreal height = width * 1.5;
    QPainterPath ribbon;
    ribbon.moveTo(centreX - half, top);
    ribbon.lineTo(centreX + half, top);
    ribbon.lineTo(centreX + half, top + height);
    ribbon.lineTo(centreX, top + height - half);
    ribbon.lineTo(centreX - half, top + height);
    ribbon.closeSubpath();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ink);
    painter->drawPath(ribbon);
    painter->restore();
}

} // namespace vellmore::app
