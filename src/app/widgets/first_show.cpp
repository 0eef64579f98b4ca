/*
 * Delays a callback until a widget's first show event, through a one-shot event filter that is a
 * child of the widget and so dies with it.
 */
#include "widgets/first_show.h"

#include <QEvent>
#include <QWidget>

namespace vellmore::app {

namespace {

class FirstShow final : public QObject {
  public:
    FirstShow(QWidget* widget, std::function<void()> run) : QObject(widget), run_(std::move(run)) {
        widget->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == parent()) {
            // Removing the filter first keeps a show inside run from starting it again.
            watched->removeEventFilter(this);
            const std::function<void()> run = std::move(run_);
            deleteLater();
            run();
        }
        return false;
    }

  private:
    std::function<void()> run_;
};

} // namespace

void onFirstShow(QWidget* widget, std::function<void()> run) {
    if (widget->isVisible()) {
        run();
        return;
    }
    new FirstShow(widget, std::move(run));
}

} // namespace vellmore::app
