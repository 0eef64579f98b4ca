// The desktop's preferred look, from the freedesktop portal's settings
// (org.freedesktop.portal.Settings, namespace org.freedesktop.appearance, key color-scheme:
// 1 prefers dark, 2 prefers light, 0 says nothing). The session bus is reached on a background
// task, so the UI thread never waits for it; every call is asynchronous. Without a bus or a
// portal nothing is ever announced. UI thread only.
#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QDBusVariant;

namespace vellmore::app {

class DesktopColorScheme final : public QObject {
    Q_OBJECT

  public:
    explicit DesktopColorScheme(QObject* parent = nullptr);

    // Asks once and listens for changes from then on.
    void start();

    // The preference a color-scheme value states (nothing for "no preference" or a value this
    // program does not know).
    static std::optional<bool> darkFromValue(const QVariant& value);

  signals:
    // The desktop's preference, as first read and on every change.
    void changed(std::optional<bool> dark);

  private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

  private:
    void connected(bool ok);
    bool started_ = false;
};

} // namespace vellmore::app
