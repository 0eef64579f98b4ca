// The floor for whole-process start-up: one window with one label that quits after its first
// paint has been flushed, saying when on standard error as vellmore's benchmark switch does.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace {

class QuitAfterPaint final : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, qApp, [] {
                const auto now = std::chrono::system_clock::now().time_since_epoch();
                std::fprintf(
                    stderr, "vellmore: bench: painted at %lld us\n",
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
                QCoreApplication::quit();
            });
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Vellmore"));
    QuitAfterPaint quit;
    label.installEventFilter(&quit);
    label.resize(1100, 740);
    label.show();
    return app.exec();
}
