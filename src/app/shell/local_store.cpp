/*
 * Opens the store after the watched widget's first paint and holds back work that arrives earlier.
 * The paint event schedules open, which runs the waiting functions in order and then emits opened.
 */
#include "shell/local_store.h"

#include "shell/ui_do.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace vellmore::app {

LocalStore::LocalStore(QWidget* painted) {
    if (painted != nullptr) painted->installEventFilter(this);
}

LocalStore::~LocalStore() {
    store_.reset(); // runs what is queued; results handed to the UI thread are dropped
}

bool LocalStore::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && !opening_) {
        watched->removeEventFilter(this);
        opening_ = true;
        // After the paint has reached the screen.
        QTimer::singleShot(0, this, &LocalStore::open);
    }
    // False lets the paint go on to the widget; the filter only takes note of it.
    return false;
}

void LocalStore::open() {
    if (store_ != nullptr) return;
    opening_ = true;
    store::Options options;
    options.path = store::defaultStorePath();
    store_ = store::Store::open(std::move(options));
    // store_ is set by now, so a waiting function that calls whenOpen runs at once and does not
    // change the list being walked.
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& f : waiting)
        f(*store_);
    emit opened();
}

void LocalStore::whenOpen(std::function<void(store::Store&)> f) {
    if (store_ != nullptr)
        f(*store_);
    else
        waiting_.push_back(std::move(f));
}

void LocalStore::forgetEverything() {
    QPointer<LocalStore> self = this;
    whenOpen([self](store::Store& s) {
        s.forgetEverything([self] {
            uiDo([self] {
                if (self != nullptr) emit self->forgotten();
            });
        });
    });
}

} // namespace vellmore::app
