// Plain-text labels: server text is never read as markup.
#pragma once

#include <QLabel>
#include <QString>

namespace vellmore::app {

// A plain-text label. With word wrap it is a WrapLabel: lines break at word boundaries and
// inside words too long for the width, so no text widens it; without, a one-line QLabel.
QLabel* plainLabel(const QString& text, bool wordWrap = true);

} // namespace vellmore::app
