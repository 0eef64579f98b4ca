// Internal to the theme: the application style that draws with a theme's colours.
#pragma once

#include "theme/theme.h"

#include <QProxyStyle>

namespace vellmore::app {

// Fusion with `theme`'s flat look in `variant`; installTheme makes it the application style.
QProxyStyle* newInkStyle(const Theme& theme, ThemeVariant variant);

} // namespace vellmore::app
