// A preference store and a data folder of the benchmark's own, made before the window: a run
// never reads or writes the user's preferences or store, and leaves nothing behind.
#pragma once

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace vellmore::bench {

class ScratchProfile {
  public:
    ScratchProfile() {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config_.path());
        qputenv("XDG_DATA_HOME", QFile::encodeName(data_.path()));
    }
    ScratchProfile(const ScratchProfile&) = delete;
    ScratchProfile& operator=(const ScratchProfile&) = delete;

  private:
    QTemporaryDir config_;
    QTemporaryDir data_;
};

} // namespace vellmore::bench
