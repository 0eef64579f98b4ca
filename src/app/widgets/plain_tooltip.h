// Tooltips that show server text exactly as written.
#pragma once

#include <QString>

namespace vellmore::app {

// The tooltip text that shows `text` as plain text: unchanged when Qt would not take it for
// markup, otherwise escaped inside a bare rich-text wrapper, line breaks kept. Meant for
// QWidget::setToolTip and QToolTip::showText only: an item model's tooltip role would hand the
// escaped copy to every reader of the role.
QString plainToolTip(const QString& text);

} // namespace vellmore::app
