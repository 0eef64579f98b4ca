#include "base/preferences.h"

#include "store/store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>

namespace vellmore::app {

namespace {

const QString storeName = QStringLiteral("preferences");

// Where the store of `identifier` keeps its file. A store of the identifier without an
// application name reads only the identifier's organisation-wide file, which the store itself
// reads too; its file name gives the folder.
QString preferencesFile(const QString& identifier) {
    const QSettings probe(QSettings::IniFormat, QSettings::UserScope, identifier);
    const QFileInfo organisationFile(probe.fileName());
    return organisationFile.dir().filePath(identifier + QLatin1Char('/') + storeName +
                                           QStringLiteral(".ini"));
}

void warn(const QString& line) {
    store::printLine(line.toLocal8Bit().toStdString());
}

// Moves an oversized preferences file out of the way without reading it. False when the file
// is oversized and is still in place.
bool setAsideIfOversized(const QString& path) {
    const QFileInfo file(path);
    if (!file.exists() || file.size() <= preferencesSizeLimit) return true;
    const QString size = QStringLiteral("%1 bytes").arg(file.size());
#ifdef Q_OS_WIN
    // Paths are UTF-16 there.
    const std::filesystem::path moved = store::moveAside(path.toStdWString());
    if (!moved.empty()) {
        const QString bad = QString::fromStdWString(moved.native());
#else
    const std::filesystem::path moved = store::moveAside(QFile::encodeName(path).toStdString());
    if (!moved.empty()) {
        const QString bad = QFile::decodeName(moved.c_str());
#endif
        keepFilePrivate(bad);
        warn(QStringLiteral("preferences file %1 is too large (%2); moved it to %3 and started "
                            "with the defaults")
                 .arg(path, size, bad));
        return true;
    }
    warn(QStringLiteral("preferences file %1 is too large (%2) and could not be moved aside; "
                        "started with the defaults, and preferences are not saved this run")
             .arg(path, size));
    return false;
}

} // namespace

Preferences::Preferences(const QString& identifier, std::unique_ptr<SecretStore> secrets)
    : secrets_(std::move(secrets)) {
    const QString path = preferencesFile(identifier);
    if (setAsideIfOversized(path))
        settings_ = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                identifier, storeName);
    if (!secrets_)
        secrets_ = fileSecretStore(QFileInfo(path).dir().filePath(QStringLiteral("secrets.ini")));
    // Files of earlier releases were readable by everyone.
    if (QFileInfo::exists(path)) {
        keepFolderPrivate(QFileInfo(path).path());
        keepFilePrivate(path);
    }
}

Preferences::~Preferences() = default;

QString Preferences::fileName() const {
    return settings_ ? settings_->fileName() : QString();
}

void Preferences::saySecretsAreInAFile() const {
    static bool said = false;
    if (said) return;
    said = true;
    warn(QStringLiteral("no secret service on this desktop: the server password is kept in %1, "
                        "readable by you alone")
             .arg(secrets_->where()));
}

QString Preferences::keepPasswordApart(const QString& url) {
    const SplitURL split = splitPassword(url);
    if (!split.password) return url;
    if (!secrets_->write(split.withoutPassword, *split.password)) {
        warn(QStringLiteral("the server password could not be kept apart from the preferences; "
                            "it is used this run only"));
    } else {
        saySecretsAreInAFile();
    }
    return split.withoutPassword;
}

QString Preferences::read(const QString& key, const QString& fallback) const {
    if (auto it = written_.constFind(key); it != written_.constEnd()) return *it;
    if (!settings_) return fallback;
    const QVariant v = settings_->value(key);
    if (!v.isValid()) return fallback;
    const QString stored = v.toString();
    // Only a URL with a user name can have a password kept apart.
    if (key != baseUrlKey || !stored.contains(QLatin1Char('@'))) return stored;
    if (splitPassword(stored).password) {
        // Written in the clear by an earlier release: the password moves out of the file now.
        auto* self = const_cast<Preferences*>(this);
        self->written_.insert(key, stored);
        const QString kept = self->keepPasswordApart(stored);
        if (kept != stored) {
            settings_->setValue(key, kept);
            settings_->sync();
            keepFilePrivate(settings_->fileName());
        }
        return stored;
    }
    if (const std::optional<QString> password = secrets_->read(stored)) {
        return withPassword(stored, *password);
    }
    return stored;
}

void Preferences::write(const QString& key, const QString& value) {
    written_.insert(key, value);
    if (!settings_) return;
    // A value the file holds already is not written again: every start with -base would
    // otherwise rewrite and flush the file, lock file and all. The first sync takes in what
    // another instance may have written since this store read the file.
    settings_->sync();
    const QVariant stored = settings_->value(key);
    if (key == baseUrlKey) {
        const SplitURL split = splitPassword(value);
        if (stored.isValid() && stored.toString() == split.withoutPassword &&
            secrets_->read(split.withoutPassword) == split.password)
            return;
        if (!split.password && value.contains(QLatin1Char('@'))) secrets_->remove(value);
        const QString kept = keepPasswordApart(value);
        settings_->setValue(key, kept);
    } else {
        if (stored.isValid() && stored.toString() == value) return;
        settings_->setValue(key, value);
    }
    settings_->sync();
    keepFolderPrivate(QFileInfo(settings_->fileName()).path());
    keepFilePrivate(settings_->fileName());
}

} // namespace vellmore::app
