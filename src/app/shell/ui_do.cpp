/*
 * Queues a callable on the event loop of the context's thread, or runs it before returning when
 * there is no application or context.
 */
#include "ui_do.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace vellmore::app {

void uiDo(std::function<void()> f) { uiDoFor(QCoreApplication::instance(), std::move(f)); }

void uiDoFor(QObject* context, std::function<void()> f) {
    if (QCoreApplication::instance() == nullptr || context == nullptr) {
        f();
        return;
    }
    QMetaObject::invokeMethod(context, std::move(f), Qt::QueuedConnection);
}

} // namespace vellmore::app
