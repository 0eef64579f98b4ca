// The application's own preference store: text values by key, kept per application identifier.
#pragma once

#include <QHash>
#include <QSettings>
#include <QString>

namespace vellmore::app {

inline const QString baseUrlKey = QStringLiteral("base_url");

class Preferences {
public:
    // The store of the given application identifier (an INI file in the user's configuration
    // folder, e.g. ~/.config/<identifier>/preferences.ini).
    explicit Preferences(const QString& identifier);

    // The stored text, or `fallback` when the key was never stored. A stored empty text reads
    // back as empty.
    QString read(const QString& key, const QString& fallback) const;

    // Stores the text. Later reads in this run see it even when it cannot be persisted.
    void write(const QString& key, const QString& value);

private:
    QSettings settings_;
    QHash<QString, QString> written_;
};

} // namespace vellmore::app
