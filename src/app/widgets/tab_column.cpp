#include "widgets/tab_column.h"

#include "theme/theme.h"

#include <QVBoxLayout>

namespace vellmore::app {

QVBoxLayout* tabColumn(QWidget* tab) {
    auto* column = new QVBoxLayout(tab);
    const int pad = themePadding();
    column->setContentsMargins(pad * 3, pad * 3, pad * 3, pad * 3);
    column->setSpacing(pad);
    return column;
}

void finishTabColumn(QVBoxLayout* column) {
    column->addStretch(1);
}

} // namespace vellmore::app
