/*
 * Ends a benchmark run from inside Qt's event delivery: an event filter sees the chosen paint
 * before the watched widget does and calls quitAfterThisPaint, which queues the quit behind that
 * paint. installBenchmarkQuit picks the filter from the mode and makes it a child of the window,
 * which then owns and deletes it. Both filters return false for every event, so painting goes on
 * unchanged.
 */
#include "window/bench_quit.h"

#include "window/startup.h"

#include <QEvent>
#include <QListView>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace vellmore::app {

namespace {

class QuitAtFirstPaint final : public QObject {
  public:
    explicit QuitAtFirstPaint(QWidget* window) : QObject(window) {
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // Unhooked at once, so a second paint before the queued quit cannot queue another.
            watched->removeEventFilter(this);
            quitAfterThisPaint();
        }
        return false;
    }
};

// Watches the viewports of both story lists: the first paint of the list on show, with rows in
// it and laid out, ends the run.
class QuitAtRowsPainted final : public QObject {
  public:
    QuitAtRowsPainted(QObject* parent, std::initializer_list<QListView*> lists) : QObject(parent) {
        for (QListView* list : lists)
            if (list != nullptr) {
                lists_.push_back(list);
                list->viewport()->installEventFilter(this);
            }
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || done_) return false;
        for (QListView* list : lists_) {
            if (list->viewport() != watched || !list->isVisible()) continue;
            QAbstractItemModel* model = list->model();
            const int rows = model != nullptr ? model->rowCount() : 0;
            // An empty model, or a first row without a valid rectangle yet, leaves done_ unset and
            // the run waits for a later paint.
            if (rows == 0 || !list->visualRect(model->index(0, 0)).isValid()) continue;
            done_ = true;
            std::fprintf(stderr, "vellmore: bench: %d rows painted\n", rows);
            quitAfterThisPaint();
        }
        return false;
    }

  private:
    std::vector<QListView*> lists_;
    bool done_ = false;
};

} // namespace

void installBenchmarkQuit(MainWindow& main, const char* mode) {
    if (std::strcmp(mode, "first") == 0)
        new QuitAtFirstPaint(&main.window);
    else if (std::strcmp(mode, "rows") == 0 && main.ui != nullptr)
        new QuitAtRowsPainted(&main.window, {main.ui->narrowList, main.ui->wideList});
}

} // namespace vellmore::app
