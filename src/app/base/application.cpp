#include "base/application.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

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

// The first of path.bad, path.bad.1, path.bad.2, … that does not exist; empty if all are taken.
QString freeBadName(const QString& path) {
    const QString first = path + QStringLiteral(".bad");
    if (!QFileInfo::exists(first)) return first;
    for (int i = 1; i < 1000; ++i) {
        const QString name = first + QLatin1Char('.') + QString::number(i);
        if (!QFileInfo::exists(name)) return name;
    }
    return {};
}

void warn(const QString& line) {
    std::fprintf(stderr, "vellmore: %s\n", qPrintable(line));
    std::fflush(stderr);
}

// Moves an oversized preferences file out of the way without reading it. False when the file
// is oversized and is still in place.
bool setAsideIfOversized(const QString& path) {
    const QFileInfo file(path);
    if (!file.exists() || file.size() <= preferencesSizeLimit) return true;
    const QString size = QStringLiteral("%1 bytes").arg(file.size());
    const QString bad = freeBadName(path);
    if (!bad.isEmpty() && QFile::rename(path, bad)) {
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

Preferences::Preferences(const QString& identifier) {
    if (setAsideIfOversized(preferencesFile(identifier)))
        settings_ = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                identifier, storeName);
}

Preferences::~Preferences() = default;

QString Preferences::fileName() const {
    return settings_ ? settings_->fileName() : QString();
}

QString Preferences::read(const QString& key, const QString& fallback) const {
    if (auto it = written_.constFind(key); it != written_.constEnd()) return *it;
    if (!settings_) return fallback;
    const QVariant v = settings_->value(key);
    return v.isValid() ? v.toString() : fallback;
}

void Preferences::write(const QString& key, const QString& value) {
    written_.insert(key, value);
    if (!settings_) return;
    // A value the file holds already is not written again: every start with -base would
    // otherwise rewrite and flush the file, lock file and all. The first sync takes in what
    // another instance may have written since this store read the file.
    settings_->sync();
    if (const QVariant stored = settings_->value(key);
        stored.isValid() && stored.toString() == value)
        return;
    settings_->setValue(key, value);
    settings_->sync();
}

} // namespace vellmore::app
