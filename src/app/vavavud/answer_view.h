// The Vavavud's answer: a read-only plain-text view that grows by appending only what is new.
//
// It wraps at word boundaries and anywhere inside a word that does not fit, so no text widens
// it; its lines stop at about 75 average characters, left-aligned in the pane. Screen readers
// get a text interface and the user can select with mouse or keyboard. Nothing here moves the
// scroll position: an answer growing below the view leaves the view where the user left it.
// UI thread only.
#pragma once

#include <QPlainTextEdit>
#include <QString>

namespace vellmore::app {

class AnswerView final : public QPlainTextEdit {
    Q_OBJECT

  public:
    // The characters of one line at most, measured in the font's average character width.
    static constexpr int readableColumns = 75;

    explicit AnswerView(const QString& text = {}, QWidget* parent = nullptr);

    // The whole text exactly as set and appended (no conversion of special characters).
    QString text() const { return text_; }
    // Replaces the whole text; the scroll position stays where it was, as far as the new text
    // reaches.
    void setText(const QString& text);
    // Adds `piece` at the end: only the new piece is laid out.
    void append(const QString& piece);

    // Which writer filled the view last (opaque; compared only). Replacing the text with
    // setText() forgets the writer unless one is given.
    const void* writer() const { return writer_; }
    void setWriter(const void* writer) { writer_ = writer; }

    // Tells assistive technology once that the answer is complete, failed or cut off: the
    // view's accessible description becomes `what` and a description change is sent, which
    // screen readers speak for the object while it has the focus, and `spoken` (or `what`) is
    // announced, which they speak wherever the focus is.
    void announce(const QString& what, const QString& spoken = {});

  signals:
    void announced(const QString& what);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void fitLineLength();

    QString text_;
    const void* writer_ = nullptr;
};

} // namespace vellmore::app
