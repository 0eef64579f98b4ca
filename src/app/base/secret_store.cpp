/*
 * Keeps URL passwords in an INI file of their own and cuts and rejoins the URLs this needs.
 * splitPassword takes a URL apart, and withPassword puts the password back; both locate the user
 * name through userInfo, so they agree on where it ends. The store holds only its path and opens
 * the file afresh on each call, tightening the permissions of an existing file as it goes.
 */
#include "base/secret_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace vellmore::app {

namespace {

constexpr QFileDevice::Permissions privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

class FileSecretStore final : public SecretStore {
  public:
    explicit FileSecretStore(const QString& path) : path_(path) {}

    std::optional<QString> read(const QString& key) const override {
        if (!QFileInfo::exists(path_)) return std::nullopt;
        keepFilePrivate(path_);
        const QSettings file(path_, QSettings::IniFormat);
        const QVariant value = file.value(key);
        if (!value.isValid()) return std::nullopt;
        return value.toString();
    }

    bool write(const QString& key, const QString& secret) override {
        const QString folder = QFileInfo(path_).path();
        if (!QDir().mkpath(folder)) return false;
        keepFolderPrivate(folder);
        // Made empty and private before the secret goes in.
        if (!QFileInfo::exists(path_)) {
            QFile made(path_);
            // NewOnly makes the open fail if the file has appeared since the check above; nothing
            // is stored then.
            if (!made.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
            made.setPermissions(privateFile);
        }
        if (!keepFilePrivate(path_)) return false;
        QSettings file(path_, QSettings::IniFormat);
        file.setValue(key, secret);
        file.sync();
        // sync brings out errors that setValue does not report. QSettings may replace the file
        // when it saves, so the permissions are checked again.
        return file.status() == QSettings::NoError && keepFilePrivate(path_);
    }

    void remove(const QString& key) override {
        // Without this check, removing a key could leave work to do on a file that was never made.
        if (!QFileInfo::exists(path_)) return;
        QSettings file(path_, QSettings::IniFormat);
        file.remove(key);
        file.sync();
        keepFilePrivate(path_);
    }

    QString where() const override { return path_; }

  private:
    QString path_;
};

// Where the user name and password of `url` are: [start, at) before the host's "@", or nothing.
std::optional<std::pair<qsizetype, qsizetype>> userInfo(const QString& url) {
    const qsizetype scheme = url.indexOf(QStringLiteral("://"));
    const qsizetype start = scheme < 0 ? 0 : scheme + 3;
    qsizetype end = url.size();
    for (QChar c : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype i = url.indexOf(c, start);
        if (i >= 0) end = std::min(end, i);
    }
    // The credentials end at the last "@" of the authority (a password may hold "@").
    const qsizetype at = url.lastIndexOf(QLatin1Char('@'), end - 1);
    if (at < start) return std::nullopt;
    return std::make_pair(start, at);
}

} // namespace

std::unique_ptr<SecretStore> fileSecretStore(const QString& path) {
    return std::make_unique<FileSecretStore>(path);
}

SplitURL splitPassword(const QString& url) {
    const auto info = userInfo(url);
    if (!info) return {url, std::nullopt};
    const auto [start, at] = *info;
    const qsizetype colon = url.indexOf(QLatin1Char(':'), start);
    // A colon after the "@" belongs to the host part, and one right before it means an empty
    // password. The first colon counts, so a password may hold further ones.
    if (colon < 0 || colon >= at || colon + 1 == at) return {url, std::nullopt};
    return {url.left(colon) + url.mid(at), url.mid(colon + 1, at - colon - 1)};
}

QString withPassword(const QString& withoutPassword, const QString& password) {
    const auto info = userInfo(withoutPassword);
    if (!info) return withoutPassword;
    const qsizetype at = info->second;
    return withoutPassword.left(at) + QLatin1Char(':') + password + withoutPassword.mid(at);
}

bool keepFilePrivate(const QString& path) {
    QFile file(path);
    return file.permissions() == privateFile || file.setPermissions(privateFile);
}

bool keepFolderPrivate(const QString& path) {
    constexpr QFileDevice::Permissions privateFolder =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    QFile folder(path);
    // Qt also reports the current user's own rights in the User flags; they are masked out so that
    // a 0700 folder compares equal.
    return (folder.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser |
                                     QFileDevice::ExeUser)) == privateFolder ||
           folder.setPermissions(privateFolder);
}

} // namespace vellmore::app
