// The floor for whole-process start-up: one window with one label that quits after its first
// paint has been flushed, saying when on standard error as vellmore's benchmark switch does.
#include "window/bench_quit.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>

namespace {

class QuitAfterPaint final : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) vellmore::app::quitAfterThisPaint();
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
