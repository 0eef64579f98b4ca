/*
 * Text settings kept in an INI file, with values written in this run also held in memory and
 * looked up there first.
 */
#include "application.h"

namespace vellmore::app {

Preferences::Preferences(const QString& identifier)
    : settings_(QSettings::IniFormat, QSettings::UserScope, identifier,
                QStringLiteral("preferences")) {}

QString Preferences::read(const QString& key, const QString& fallback) const {
    if (auto it = written_.constFind(key); it != written_.constEnd()) return *it;
    const QVariant v = settings_.value(key);
    return v.isValid() ? v.toString() : fallback;
}

void Preferences::write(const QString& key, const QString& value) {
    written_.insert(key, value);
    settings_.setValue(key, value);
    // Saves now instead of waiting for the event loop or the destructor.
    settings_.sync();
}

} // namespace vellmore::app
