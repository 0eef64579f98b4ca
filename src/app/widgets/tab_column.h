// The column of a side tab (Live TV, Company, Settings): top to bottom with the theme's padding
// between children and three paddings around them.
#pragma once

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace vellmore::app {

// Makes `tab`'s column layout.
QVBoxLayout* tabColumn(QWidget* tab);

// Ends the column: its content keeps its natural height at the top, the rest stays empty.
void finishTabColumn(QVBoxLayout* column);

// `tab` in a vertical scroll view without a frame, on the window's background: a tab taller than
// the window scrolls (the view follows the keyboard focus) instead of making the window taller.
// It looks as before wherever the tab fits.
QScrollArea* scrollingTab(QWidget* tab);

} // namespace vellmore::app
