#include "base/announce.h"

#include <QAccessible>
#include <QWidget>

namespace vellmore::app {

namespace {
std::function<void(QWidget*)>& observer() {
    static std::function<void(QWidget*)> f;
    return f;
}
} // namespace

void observeAnnouncements(std::function<void(QWidget*)> f) {
    observer() = std::move(f);
}

void announce(QWidget* source) {
    if (source == nullptr) return;
    if (observer()) observer()(source);
    QAccessibleEvent event(source, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

} // namespace vellmore::app
