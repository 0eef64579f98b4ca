// The strip holds its label at the label's own size. A new text makes a label ask its parent
// for a new layout, and every layout pass above climbs on to the tab widget, which repaints
// everything it holds; the strip has no layout, so the request stops here.
#include "widgets/tape_strip.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace vellmore::app {

namespace {

// Paints a label's text on one line, elided at the end to the label's width.
class ElideOneLine final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        auto* label = static_cast<QLabel*>(watched);
        QPainter painter(label);
        const QRect area = label->contentsRect();
        const QString shown =
            label->fontMetrics().elidedText(label->text(), Qt::ElideRight, area.width());
        label->style()->drawItemText(
            &painter, area,
            int(QStyle::visualAlignment(label->layoutDirection(), label->alignment())),
            label->palette(), label->isEnabled(), shown, label->foregroundRole());
        return true;
    }
};

// The tooltip of a plain text: as it is when Qt would show it as plain text, otherwise escaped
// inside a rich-text wrapper so that it reads exactly as written.
QString plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

} // namespace

TapeStrip::TapeStrip(const QString& headline, QWidget* parent)
    : QWidget(parent), label_(new QLabel) {
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(false);
    // Opaque, so that a new headline repaints the label alone, not the header beneath it.
    label_->setAutoFillBackground(true);
    label_->installEventFilter(new ElideOneLine(label_));
    setHeadline(headline);
    label_->setParent(this);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFocusProxy(label_);
}

void TapeStrip::setHeadline(const QString& headline) {
    QString line = headline;
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    label_->setText(line);
    label_->setToolTip(plainToolTip(headline));
    label_->setAccessibleDescription(headline);
}

QSize TapeStrip::sizeHint() const {
    const QMargins m = label_->contentsMargins();
    return {0, label_->fontMetrics().height() + m.top() + m.bottom() + 2 * label_->margin()};
}

QSize TapeStrip::minimumSizeHint() const {
    return sizeHint();
}

void TapeStrip::resizeEvent(QResizeEvent*) {
    label_->setGeometry(rect());
}

void TapeStrip::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace vellmore::app
