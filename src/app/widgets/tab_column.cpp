/*
 * Builds a side tab's column and the scroll view around a tab. tabColumn comes first, then the
 * caller adds the children, and finishTabColumn comes last, because its stretch takes the spare
 * height below whatever was added before it.
 */
#include "widgets/tab_column.h"

#include "theme/theme.h"

#include <QScrollArea>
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

QScrollArea* scrollingTab(QWidget* tab) {
    auto* view = new QScrollArea;
    view->setFrameShape(QFrame::NoFrame);
    // Without this the tab would keep its own size instead of filling the view.
    view->setWidgetResizable(true);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves through the tab's own controls; the view still scrolls each one into sight.
    view->setFocusPolicy(Qt::NoFocus);
    view->setBackgroundRole(QPalette::Window);
    view->viewport()->setBackgroundRole(QPalette::Window);
    view->setWidget(tab);
    return view;
}

} // namespace vellmore::app
