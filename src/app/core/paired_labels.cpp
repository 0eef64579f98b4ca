/*
 * Reads the text from the narrow label but hands writes to a callback, leaving both labels
 * untouched itself.
 */
#include "core/paired_labels.h"

#include <QLabel>

#include <utility>

namespace vellmore::app {

PairedLabels::PairedLabels(QLabel* narrow, QLabel* wide, std::function<void(const QString&)> write)
    : labels_{narrow, wide}, write_(std::move(write)) {}

QString PairedLabels::text() const {
    return labels_[0] != nullptr ? labels_[0]->text() : QString();
}

void PairedLabels::setText(const QString& text) const {
    // A default-built pair has no callback and ignores the write.
    if (write_) write_(text);
}

} // namespace vellmore::app
