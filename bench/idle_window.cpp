// The floor for idle cost: a window of the program's size whose one label changes every
// 4 seconds, the rhythm of the headline tape.
#include <QApplication>
#include <QLabel>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Headline 0"));
    label.resize(1100, 740);
    label.show();
    int n = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &label,
                     [&] { label.setText(QStringLiteral("Headline %1").arg(++n)); });
    tick.start(4000);
    return app.exec();
}
