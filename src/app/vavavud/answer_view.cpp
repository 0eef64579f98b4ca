#include "vavavud/answer_view.h"

#include "base/announce.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>

namespace vellmore::app {

AnswerView::AnswerView(const QString& text, QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setTabChangesFocus(true);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Drawn on the panel's own background, like the labels around it.
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    setBackgroundRole(QPalette::Window);
    setAccessibleName(QStringLiteral("Answer"));
    setText(text);
}

void AnswerView::setText(const QString& text) {
    // Only the part that differs is edited: a final step that adds citations to a long answer
    // lays out the new lines, not the whole answer again.
    qsizetype same = 0;
    const qsizetype shorter = std::min(text.size(), text_.size());
    while (same < shorter && text[same] == text_[same])
        ++same;
    qsizetype sameEnd = 0;
    while (sameEnd < shorter - same &&
           text[text.size() - 1 - sameEnd] == text_[text_.size() - 1 - sameEnd])
        ++sameEnd;
    QScrollBar* bar = verticalScrollBar();
    const int at = bar->value();
    QTextCursor edit(document());
    edit.beginEditBlock();
    edit.setPosition(int(same));
    edit.setPosition(int(text_.size() - sameEnd), QTextCursor::KeepAnchor);
    edit.insertText(text.mid(same, text.size() - sameEnd - same));
    text_ = text; // before the edit block ends and tells the view's watchers
    writer_ = nullptr;
    edit.endEditBlock();
    bar->setValue(std::min(at, bar->maximum()));
}

void AnswerView::append(const QString& piece) {
    if (piece.isEmpty()) return;
    text_ += piece;
    // A cursor of our own: the view's cursor and scroll position stay where they are.
    // One edit block: the document lays out the grown paragraph once, when the block ends.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.beginEditBlock();
    end.insertText(piece);
    end.endEditBlock();
}

void AnswerView::announce(const QString& what, const QString& spoken) {
    setAccessibleDescription(what);
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
    vellmore::app::announce(this, spoken.isEmpty() ? what : spoken);
    emit announced(what);
}

void AnswerView::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    fitLineLength();
}

void AnswerView::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) fitLineLength();
}

void AnswerView::fitLineLength() {
    const int cap = QFontMetrics(font()).averageCharWidth() * readableColumns;
    const int bar = verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0;
    const int room = width() - frameWidth() * 2 - bar;
    const int spare = std::max(0, room - cap);
    if (viewportMargins().right() == spare) return;
    setViewportMargins(0, 0, spare, 0);
    // A viewport that is not on screen yet (the overlay being shown) gets its new width without a
    // resize event, so the lines would stay laid out for the old, wider one: lay them out anew.
    if (viewport()->testAttribute(Qt::WA_PendingResizeEvent)) {
        QResizeEvent relayout(viewport()->size(), QSize());
        QPlainTextEdit::resizeEvent(&relayout);
    }
}

} // namespace vellmore::app
