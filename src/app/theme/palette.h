// Internal to the theme: a theme's colours as the application palette.
#pragma once

#include "theme/theme.h"

#include <QColor>
#include <QPalette>

namespace vellmore::app {

// An opaque colour: `overlay` drawn over `base`.
QColor blend(const QColor& base, const QColor& overlay);

// The application palette for `t` in variant `v`.
QPalette paletteFor(const Theme& t, ThemeVariant v);

} // namespace vellmore::app
