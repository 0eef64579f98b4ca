// A plain-text label whose text never widens it: lines wrap at word boundaries and, inside a
// word that does not fit the width (an id, a hash, a URL), anywhere. A word longer than a screen
// can show is cut short with "…" on screen (see ShownText), so no text makes laying it out cost
// more than what is shown; text(), the accessible text and copying keep the whole text. Its minimum
// size is a few characters wide and one line high whatever the text; its size hint is at most a
// readable line (readableLineWidth) wide; its height follows its width (heightForWidth).
//
// It is a QLabel: text(), setText(), the accessible text and the text format (always plain)
// are QLabel's. With word wrap turned off it behaves exactly as QLabel. When QLabel's
// interaction flags include Qt::TextSelectableByMouse, the text can be selected with the
// mouse (drag, double-click for a word) and copied with the Copy key or the context menu.
#pragma once

#include "widgets/shown_text.h"

#include <QClipboard>
#include <QLabel>
#include <QString>
#include <QTextLayout>

#include <vector>

namespace vellmore::app {

// About 75 characters of `font`: the longest line that stays comfortable to read.
qreal readableLineWidth(const QFont& font);

class WrapLabel : public QLabel {
    Q_OBJECT

  public:
    explicit WrapLabel(const QString& text = {}, QWidget* parent = nullptr);

    // Lines at most readableLineWidth(font()) long, at the left of the label, which still
    // takes the whole width it is given.
    void setReadableLineLength(bool on);
    bool readableLineLength() const { return readable_; }

    // The selected text, with line breaks as in text(); empty without a selection.
    QString selectedPlainText() const;
    void selectAllText();

    // The text as laid out at the current width (for tests and measurements).
    const QTextLayout& laidOut() const { return shown(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

  private:
    bool wraps() const { return wordWrap(); }
    bool selectable() const;
    QMargins extraMargins() const; // frame, contents margins and margin() around the text
    qreal lineWidthFor(int labelWidth) const;
    // Lays the text out at `lineWidth` into `layout`; returns the height of the lines.
    qreal layOut(QTextLayout& layout, qreal lineWidth) const;
    // The layout for painting and hit tests at the current size, and its top left corner.
    const QTextLayout& shown() const;
    QPointF shownOrigin() const;
    int positionAt(const QPoint& point) const;
    void copySelection(QClipboard::Mode mode) const;
    void syncWithText() const;

    bool readable_ = false;
    int anchor_ = 0; // selection: [min(anchor_, cursor_), max(anchor_, cursor_))
    int cursor_ = 0;
    bool dragging_ = false;

    mutable QString laidText_; // the text the caches below were made for
    mutable ShownText laidShown_;
    mutable QFont laidFont_;
    mutable QMargins laidMargins_;
    mutable QTextLayout shown_;
    mutable qreal shownWidth_ = -1;
    mutable qreal shownHeight_ = 0;
    mutable std::vector<std::pair<int, int>> heights_; // heightForWidth memo: width, height
    mutable QSize hint_;                               // sizeHint memo
};

} // namespace vellmore::app
