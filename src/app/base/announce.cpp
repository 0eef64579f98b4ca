#include "base/announce.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTimer>
#include <QVariant>
#include <QWidget>

namespace vellmore::app {

namespace {

std::function<void(QWidget*)>& observer() {
    static std::function<void(QWidget*)> f;
    return f;
}

const char* const announcerName = "vellmoreAnnouncer";
const char* const lastAnnouncementProperty = "vellmoreLastAnnouncement";

// A window's announcer: never painted and never in the focus chain; a reader learns of it only
// from the events sent when it "shows".
class Announcer final : public QWidget {
  public:
    explicit Announcer(QWidget* window) : QWidget(window) {
        setObjectName(QString::fromLatin1(announcerName));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(0, 0);
        hide();
    }
    QString text;
};

class AnnouncerAccessible final : public QAccessibleWidget {
  public:
    explicit AnnouncerAccessible(Announcer* w) : QAccessibleWidget(w, QAccessible::Notification) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return static_cast<Announcer*>(widget())->text;
        return {};
    }
};

QAccessibleInterface* announcerFactory(const QString&, QObject* object) {
    if (!object->isWidgetType()) return nullptr;
    auto* announcer = dynamic_cast<Announcer*>(static_cast<QWidget*>(object));
    return announcer != nullptr ? new AnnouncerAccessible(announcer) : nullptr;
}

// Each announcement has an announcer of its own: a reader reads the name when it comes to the
// event, by which time a second announcement made at once would have replaced the first's.
// Announcers go a while after their announcement.
constexpr int announcerLifeMs = 10000;

Announcer* newAnnouncer(QWidget* widget, const QString& text) {
    static const bool installed = [] {
        QAccessible::installFactory(announcerFactory);
        return true;
    }();
    (void)installed;
    QWidget* window = widget->window();
    auto* announcer = new Announcer(window);
    announcer->text = text;
    QTimer::singleShot(announcerLifeMs, announcer, &QObject::deleteLater);
    return announcer;
}

} // namespace

void observeAnnouncements(std::function<void(QWidget*)> f) {
    observer() = std::move(f);
}

void announce(QWidget* source) {
    if (source == nullptr) return;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(source);
    announce(source, face != nullptr ? face->text(QAccessible::Name) : QString());
}

void announce(QWidget* source, const QString& text) {
    if (source == nullptr) return;
    if (!text.isEmpty()) source->window()->setProperty(lastAnnouncementProperty, text);
    if (observer()) observer()(source);
    QAccessibleEvent alert(source, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    if (text.isEmpty() || !QAccessible::isActive()) return; // nothing to say, or no reader
    Announcer* announcer = newAnnouncer(source, text);
    QAccessibleEvent shown(announcer, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

QString lastAnnouncement(const QWidget* widget) {
    if (widget == nullptr) return {};
    return widget->window()->property(lastAnnouncementProperty).toString();
}

} // namespace vellmore::app
