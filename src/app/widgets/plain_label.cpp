/*
 * Picks the label class by wrap mode; the unwrapped QLabel needs its plain-text format set here.
 */
#include "widgets/plain_label.h"

#include "widgets/wrap_label.h"

namespace vellmore::app {

QLabel* plainLabel(const QString& text, bool wordWrap) {
    if (wordWrap) return new WrapLabel(text);
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    return label;
}

} // namespace vellmore::app
