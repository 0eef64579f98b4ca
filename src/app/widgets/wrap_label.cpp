/*
 * Lays out, paints and selects wrapped plain text itself, and hands over to QLabel when wraps() is
 * false. syncWithText drops the cached layout and sizes when the text, font or margins change;
 * shown() also lays out again for a new width. Painting, hit tests and the height at the current
 * width share that one layout. The selection lives in anchor_ and cursor_ as positions in the
 * label's own text, and ShownText maps them to and from the laid-out text.
 */
#include "widgets/wrap_label.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace vellmore::app {

namespace {

constexpr int readableChars = 75;
// The narrowest a wrapping label asks to be, in average characters of its font.
constexpr int minimumChars = 4;

// Rounds up but ignores a tiny floating-point excess: 20.0005 gives 20, 20.01 gives 21.
int ceilToInt(qreal v) {
    return int(std::ceil(v - 0.001));
}

} // namespace

qreal readableLineWidth(const QFont& font) {
    return QFontMetricsF(font).averageCharWidth() * readableChars;
}

WrapLabel::WrapLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    // Set before the text, so that the text is never examined as possible markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(text);
}

void WrapLabel::setReadableLineLength(bool on) {
    if (readable_ == on) return;
    readable_ = on;
    // syncWithText does not compare this flag, so the caches are dropped here. No line width is
    // below 1, so -1 forces a new layout.
    shownWidth_ = -1;
    heights_.clear();
    hint_ = QSize();
    updateGeometry();
    update();
}

bool WrapLabel::selectable() const {
    return (textInteractionFlags() & Qt::TextSelectableByMouse) != 0;
}

// The space between the label's edge and its text on each side: whatever contentsRect() leaves
// out, plus margin().
QMargins WrapLabel::extraMargins() const {
    const QRect outer = rect();
    const QRect inner = contentsRect();
    const int m = margin();
    return {inner.left() - outer.left() + m, inner.top() - outer.top() + m,
            outer.right() - inner.right() + m, outer.bottom() - inner.bottom() + m};
}

qreal WrapLabel::lineWidthFor(int labelWidth) const {
    const QMargins m = extraMargins();
    qreal w = labelWidth - m.left() - m.right();
    if (readable_) w = std::min(w, readableLineWidth(font()));
    // Margins wider than the label would otherwise give a zero or negative line width.
    return std::max<qreal>(w, 1);
}

// Finds changes by comparison when a result is next needed, so code that reads laidShown_ or the
// cached sizes must call this first.
void WrapLabel::syncWithText() const {
    const QMargins margins = extraMargins();
    if (laidText_ == text() && laidFont_ == font() && laidMargins_ == margins) return;
    auto* self = const_cast<WrapLabel*>(this);
    // Has to run before laidText_ is replaced below. A change of font or margins alone keeps the
    // selection, since its positions count characters.
    if (laidText_ != text()) self->anchor_ = self->cursor_ = 0; // a new text drops the selection
    laidText_ = text();
    laidShown_ = ShownText(laidText_);
    laidFont_ = font();
    laidMargins_ = margins;
    shownWidth_ = -1;
    heights_.clear();
    hint_ = QSize();
}

// Fills `layout` with lines of `lineWidth` and returns their total height. It reads laidShown_, so
// syncWithText must have run. It serves both the painted layout and temporary ones for other
// widths.
qreal WrapLabel::layOut(QTextLayout& layout, qreal lineWidth) const {
    QTextOption option(QFlag(int(alignment() & Qt::AlignHorizontal_Mask)));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(layoutDirection());
    layout.setText(laidShown_.text());
    layout.setFont(font());
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    // An empty text gets no lines and no height, a case positionAt checks for.
    if (text().isEmpty()) {
        layout.clearLayout();
        return 0;
    }
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

// The layout for the label's present width, made again only when something it depends on was found
// changed. shownHeight_ is current only after this call.
const QTextLayout& WrapLabel::shown() const {
    syncWithText();
    const qreal w = lineWidthFor(width());
    if (w != shownWidth_) {
        shownHeight_ = layOut(shown_, w);
        shownWidth_ = w;
    }
    return shown_;
}

// Where the text's top left corner goes. With 100 pixels of room and a text 40 high, bottom
// alignment adds 60 and centring 30. A text taller than the room starts at the top margin, so its
// beginning stays visible.
QPointF WrapLabel::shownOrigin() const {
    shown();
    const QMargins m = extraMargins();
    const qreal room = height() - m.top() - m.bottom();
    qreal top = m.top();
    if (alignment() & Qt::AlignBottom)
        top += std::max<qreal>(0, room - shownHeight_);
    else if (alignment() & Qt::AlignVCenter)
        top += std::max<qreal>(0, (room - shownHeight_) / 2);
    return {qreal(m.left()), top};
}

bool WrapLabel::hasHeightForWidth() const {
    return wraps() || QLabel::hasHeightForWidth();
}

int WrapLabel::heightForWidth(int width) const {
    if (!wraps()) return QLabel::heightForWidth(width);
    syncWithText();
    const QMargins m = extraMargins();
    // The width the label has now: the layout made for painting serves both.
    if (width == this->width()) {
        shown();
        return ceilToInt(shownHeight_) + m.top() + m.bottom();
    }
    for (const auto& [w, h] : heights_)
        if (w == width) return h;
    // A temporary layout leaves the painted one alone. Up to four results are kept, and the oldest
    // goes first.
    QTextLayout layout;
    const int h = ceilToInt(layOut(layout, lineWidthFor(width))) + m.top() + m.bottom();
    if (heights_.size() >= 4) heights_.erase(heights_.begin());
    heights_.emplace_back(width, h);
    return h;
}

// Depends on the font and margins but not on the text, so a long word cannot force the label wide.
QSize WrapLabel::minimumSizeHint() const {
    if (!wraps()) return QLabel::minimumSizeHint();
    const QMargins m = extraMargins();
    const QFontMetricsF fm(font());
    return {ceilToInt(fm.averageCharWidth() * minimumChars) + m.left() + m.right(),
            ceilToInt(fm.height()) + m.top() + m.bottom()};
}

QSize WrapLabel::sizeHint() const {
    if (!wraps()) return QLabel::sizeHint();
    syncWithText();
    // syncWithText and setReadableLineLength reset the hint to a default QSize, which is invalid
    // and so means "not computed".
    if (hint_.isValid()) return hint_;
    // As wide as the text on one line, but never wider than a readable line.
    QTextLayout natural;
    natural.setText(laidShown_.text());
    natural.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    natural.setTextOption(option);
    qreal longest = 0;
    natural.beginLayout();
    for (QTextLine line = natural.createLine(); line.isValid(); line = natural.createLine()) {
        line.setLineWidth(readableLineWidth(font()));
        // The widest line counts: a short text gives its own width, a long paragraph close to a
        // readable line.
        longest = std::max(longest, line.naturalTextWidth());
    }
    natural.endLayout();
    const QMargins m = extraMargins();
    const int w = std::max(ceilToInt(longest) + m.left() + m.right(), minimumSizeHint().width());
    hint_ = QSize(w, heightForWidth(w));
    return hint_;
}

void WrapLabel::paintEvent(QPaintEvent* event) {
    if (!wraps()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    // Comes before the selection is read, because it may find a new text and reset anchor_ and
    // cursor_.
    const QTextLayout& layout = shown();
    const QPalette pal = palette();
    painter.setPen(pal.color(foregroundRole()));

    QList<QTextLayout::FormatRange> selections;
    const int start = std::min(anchor_, cursor_);
    const int end = std::min<int>(std::max(anchor_, cursor_), int(text().size()));
    if (end > start) {
        QTextLayout::FormatRange range;
        range.start = laidShown_.toShown(start);
        // Maps both ends instead of reusing the length, as inserted breaks lengthen the stretch:
        // in a long word starting the text, 0 to 6 becomes 0 to 7.
        range.length = laidShown_.toShown(end) - range.start;
        range.format.setBackground(pal.brush(QPalette::Highlight));
        range.format.setForeground(pal.brush(QPalette::HighlightedText));
        selections.append(range);
    }
    layout.draw(&painter, shownOrigin(), selections, QRectF(event->rect()));
}

// Takes the first line whose bottom is below the point, so a point above the text falls on the
// first line and one beneath it on the last.
int WrapLabel::positionAt(const QPoint& point) const {
    const QTextLayout& layout = shown();
    if (layout.lineCount() == 0) return 0;
    const QPointF p = QPointF(point) - shownOrigin();
    QTextLine line = layout.lineAt(0);
    for (int i = 0; i < layout.lineCount(); ++i) {
        line = layout.lineAt(i);
        if (p.y() < line.rect().bottom()) break;
    }
    return laidShown_.toOriginal(line.xToCursor(p.x()));
}

// Reads the label's own text, so a copy holds neither inserted breaks nor the added "…", and
// includes a cut-off part that the selection spans.
QString WrapLabel::selectedPlainText() const {
    const int start = std::min(anchor_, cursor_);
    const int end = std::min<int>(std::max(anchor_, cursor_), int(text().size()));
    return end > start ? text().mid(start, end - start) : QString();
}

void WrapLabel::selectAllText() {
    anchor_ = 0;
    cursor_ = int(text().size());
    copySelection(QClipboard::Selection);
    update();
}

// Leaves the clipboard untouched when nothing is selected, and does nothing in Selection mode on
// platforms without a separate mouse selection.
void WrapLabel::copySelection(QClipboard::Mode mode) const {
    const QString selected = selectedPlainText();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (selected.isEmpty() || clipboard == nullptr) return;
    if (mode == QClipboard::Selection && !clipboard->supportsSelection()) return;
    clipboard->setText(selected, mode);
}

void WrapLabel::mousePressEvent(QMouseEvent* event) {
    if (!wraps()) return QLabel::mousePressEvent(event);
    if (!selectable() || event->button() != Qt::LeftButton) return event->ignore();
    syncWithText();
    // Both ends start at the same place, an empty selection. Dragging moves only cursor_, and may
    // go backwards because readers order the two.
    anchor_ = cursor_ = positionAt(event->position().toPoint());
    dragging_ = true;
    update();
}

void WrapLabel::mouseMoveEvent(QMouseEvent* event) {
    if (!wraps()) return QLabel::mouseMoveEvent(event);
    if (!dragging_) return event->ignore();
    cursor_ = positionAt(event->position().toPoint());
    update();
}

void WrapLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (!wraps()) return QLabel::mouseReleaseEvent(event);
    if (!dragging_ || event->button() != Qt::LeftButton) return event->ignore();
    dragging_ = false;
    cursor_ = positionAt(event->position().toPoint());
    copySelection(QClipboard::Selection);
    update();
}

void WrapLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!wraps()) return QLabel::mouseDoubleClickEvent(event);
    if (!selectable() || event->button() != Qt::LeftButton) return event->ignore();
    syncWithText();
    const int at = positionAt(event->position().toPoint());
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text());
    words.setPosition(at);
    // In "two words" a double click at position 4 or 5 selects 4 to 9: 4 already starts a word,
    // while 5 goes back to the boundary before it.
    int start = words.isAtBoundary() && (words.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
                    ? at
                    : int(words.toPreviousBoundary());
    // toPreviousBoundary may have moved the finder, so the search for the end starts again from
    // the click.
    words.setPosition(at);
    int end = int(words.toNextBoundary());
    if (start < 0) start = 0;
    if (end < 0) end = int(text().size());
    anchor_ = start;
    cursor_ = end;
    // Keeps the release that follows from moving cursor_ and losing the selected word.
    dragging_ = false;
    copySelection(QClipboard::Selection);
    update();
}

void WrapLabel::keyPressEvent(QKeyEvent* event) {
    if (!wraps()) return QLabel::keyPressEvent(event);
    if (selectable() && event->matches(QKeySequence::Copy)) {
        copySelection(QClipboard::Clipboard);
        return;
    }
    if (selectable() && event->matches(QKeySequence::SelectAll)) {
        selectAllText();
        return;
    }
    // Ignored keys go on to the parent widget.
    event->ignore();
}

void WrapLabel::contextMenuEvent(QContextMenuEvent* event) {
    if (!wraps()) return QLabel::contextMenuEvent(event);
    if (!selectable()) return event->ignore();
    QMenu menu(this);
    QAction* copy =
        menu.addAction(tr("&Copy"), this, [this] { copySelection(QClipboard::Clipboard); });
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(!selectedPlainText().isEmpty());
    QAction* all = menu.addAction(tr("Select All"), this, [this] { selectAllText(); });
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(!text().isEmpty());
    // Blocks until the menu closes, so the menu can live on the stack.
    menu.exec(event->globalPos());
}

void WrapLabel::focusOutEvent(QFocusEvent* event) {
    QLabel::focusOutEvent(event);
    if (!wraps()) return;
    // Opening a menu or switching windows also takes the focus; the selection has to outlast both,
    // or the menu's Copy would find nothing.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason) {
        anchor_ = cursor_ = 0;
        update();
    }
}

void WrapLabel::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    // Decided at each entry, so a change of the interaction flags shows the next time the mouse
    // comes in.
    if (wraps() && selectable())
        setCursor(Qt::IBeamCursor);
    else if (wraps())
        unsetCursor();
}

} // namespace vellmore::app
