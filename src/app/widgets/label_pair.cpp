/*
 * Builds two separate labels with the same text and wrap mode and passes each new text to both, so
 * they stay equal only while changes go through the pair.
 */
#include "widgets/label_pair.h"

#include "widgets/wrap_label.h"

namespace vellmore::app {

QLabel* plainLabel(const QString& text, bool wordWrap) {
    if (wordWrap) return new WrapLabel(text);
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    return label;
}

LabelPair::LabelPair(const QString& text, bool wordWrap) {
    for (auto& label : labels_)
        label = plainLabel(text, wordWrap);
}

void LabelPair::setText(const QString& text) const {
    for (QLabel* label : labels_)
        label->setText(text);
}

} // namespace vellmore::app
