// Where the password of a "user:password@" server URL is kept, so that the preferences file
// holds the URL without it.
//
// SecretStore is the small interface; fileSecretStore keeps secrets in a file of their own that
// only the user can read and write (0600, in a 0700 folder), for desktops without a secret
// service. UI thread only.
#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace vellmore::app {

class SecretStore {
  public:
    virtual ~SecretStore() = default;
    virtual std::optional<QString> read(const QString& key) const = 0;
    // False when it could not be kept.
    virtual bool write(const QString& key, const QString& secret) = 0;
    virtual void remove(const QString& key) = 0;
    // Where the secrets are, in words for a line on standard error.
    virtual QString where() const = 0;
};

// Secrets in `path` (an INI file), made and kept readable by the user alone.
std::unique_ptr<SecretStore> fileSecretStore(const QString& path);

// A URL split at its password: the URL without ":password" (the user name stays), and the
// password as written, percent escapes and all. No password (none, or an empty one): the URL
// unchanged and nothing.
struct SplitURL {
    QString withoutPassword;
    std::optional<QString> password;
};
SplitURL splitPassword(const QString& url);
// The inverse: `password` put back after the user name of `withoutPassword`.
QString withPassword(const QString& withoutPassword, const QString& password);

// Makes the file readable and writable by the user alone (0600); false when it cannot.
bool keepFilePrivate(const QString& path);
// Makes the folder open to the user alone (0700); false when it cannot.
bool keepFolderPrivate(const QString& path);

} // namespace vellmore::app
