// A headline tape: one line of plain text, elided at the end to its width, with the whole
// headline as its tooltip (read as written) and accessible description. Its height is one line
// of the label's font whatever the headline, and its width never pushes the layout, so a new
// headline repaints the tape's label and nothing else.
#pragma once

#include <QLabel>
#include <QWidget>

namespace vellmore::app {

class TapeStrip final : public QWidget {
    Q_OBJECT

  public:
    explicit TapeStrip(const QString& headline = {}, QWidget* parent = nullptr);

    // The label that shows the headline (the strip passes the focus on to it).
    QLabel* label() const { return label_; }

    // Shows `headline` on one line (line breaks shown as blanks).
    void setHeadline(const QString& headline);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QLabel* label_;
};

} // namespace vellmore::app
