// The application's own preference store: text values by key, kept per application identifier.
#pragma once

#include "base/secret_store.h"

#include <QHash>
#include <QSettings>
#include <QString>

#include <memory>

namespace vellmore::app {

inline const QString baseUrlKey = QStringLiteral("base_url");

// A preferences file larger than this is not one the program wrote: it is moved aside unread.
inline constexpr qint64 preferencesSizeLimit = 1024 * 1024;

class Preferences {
  public:
    // The store of the given application identifier (an INI file in the user's configuration
    // folder, e.g. ~/.config/<identifier>/preferences.ini). A file over preferencesSizeLimit is
    // renamed, unread, to preferences.ini.bad (or .bad.1, .bad.2, … when that name is taken;
    // nothing is ever deleted or replaced) with one line on standard error, and the store
    // starts empty. When it cannot be moved aside it is left alone and this run's writes are
    // kept in memory only.
    //
    // The file and its folder are the user's alone (0600, 0700). The password of a
    // "user:password@" URL stored as base_url is not kept in the file: the file holds the URL
    // without it and `secrets` (by default a secrets.ini beside the file, also 0600) the
    // password; reads give the whole URL back. A password found in the file (as earlier
    // releases wrote it) moves to the secrets on the first read. Where the secrets are kept in
    // a file, one line on standard error says so, once per run.
    explicit Preferences(const QString& identifier, std::unique_ptr<SecretStore> secrets = {});
    ~Preferences();

    // The stored text, or `fallback` when the key was never stored. A stored empty text reads
    // back as empty.
    QString read(const QString& key, const QString& fallback) const;

    // Stores the text. Later reads in this run see it even when it cannot be persisted. The
    // file is left alone when it holds that text already.
    void write(const QString& key, const QString& value);

    // The file the store keeps its values in (empty when it keeps them in memory only).
    QString fileName() const;

  private:
    // Keeps the password of a base_url apart; returns what the file is to hold.
    QString keepPasswordApart(const QString& url);
    void saySecretsAreInAFile() const;

    std::unique_ptr<QSettings> settings_; // null when the file could not be made safe to use
    std::unique_ptr<SecretStore> secrets_;
    QHash<QString, QString> written_;
};

} // namespace vellmore::app
