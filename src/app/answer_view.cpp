/*
 * Shows an answer as read-only, selectable plain text that can be replaced whole or grown piece by
 * piece. Both paths change text_ and the document together. A resize or a font change recomputes
 * the right margin that caps the line length.
 */
#include "answer_view.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetrics>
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
    QScrollBar* bar = verticalScrollBar();
    const int at = bar->value();
    text_ = text;
    writer_ = nullptr;
    setPlainText(text);
    // setPlainText goes back to the top, so the old position is restored within the new range: 300
    // becomes 120 if the shorter text ends there.
    bar->setValue(std::min(at, bar->maximum()));
}

void AnswerView::append(const QString& piece) {
    if (piece.isEmpty()) return;
    text_ += piece;
    // A cursor of our own: the view's cursor and scroll position stay where they are.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(piece);
}

void AnswerView::announce(const QString& what) {
    setAccessibleDescription(what);
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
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
    // Taken from the whole widget, because the viewport's own width already lacks the margin set
    // below.
    const int room = width() - frameWidth() * 2 - bar;
    // With 900 of room and a cap of 600, 300 goes to the right margin; a view narrower than the
    // cap gets 0.
    const int spare = std::max(0, room - cap);
    setViewportMargins(0, 0, spare, 0);
}

} // namespace vellmore::app
