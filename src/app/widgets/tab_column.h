// The column of a side tab (Live TV, Company, Settings): top to bottom with the theme's padding
// between children and three paddings around them.
#pragma once

class QVBoxLayout;
class QWidget;

namespace vellmore::app {

// Makes `tab`'s column layout.
QVBoxLayout* tabColumn(QWidget* tab);

// Ends the column: its content keeps its natural height at the top, the rest stays empty.
void finishTabColumn(QVBoxLayout* column);

} // namespace vellmore::app
