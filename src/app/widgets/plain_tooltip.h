// Tooltips that show server text exactly as written.
#pragma once

#include <QString>

namespace vellmore::app {

// The tooltip text that shows `text` as plain text: unchanged when Qt would not take it for
// markup, otherwise escaped inside a rich-text wrapper that keeps its line breaks.
QString plainToolTip(const QString& text);

} // namespace vellmore::app
