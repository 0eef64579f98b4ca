#include "base/app_store.h"

#include "base/tasks.h"
#include "base/ui_do.h"

#include <QEvent>
#include <QWidget>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace vellmore::app {

namespace {

#if defined(__linux__)
// The store's writer thread runs at this nice value (the UI thread keeps 0).
constexpr int writerNice = 5;
#endif

} // namespace

AppStore::AppStore(QObject* parent) : QObject(parent) {}

AppStore::~AppStore() {
    // The writer thread ends here, while this object still exists for its last callbacks.
    store_.reset();
}

void AppStore::openAfterFirstPaint(QWidget* window) {
    if (window != nullptr) window->installEventFilter(this);
}

bool AppStore::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        watched->removeEventFilter(this);
        afterTurns(this, openTurnsAfterPaint, [this] { open(); });
    }
    return false;
}

void AppStore::open(store::Options options) {
    if (opening_ || store_ != nullptr) return;
    opening_ = true;
    auto self = std::make_shared<const QPointer<AppStore>>(this);
    startTask([self, options = std::move(options)](std::stop_token) mutable {
        if (options.path.empty()) options.path = store::defaultStorePath();
        auto opened =
            std::make_shared<std::unique_ptr<store::Store>>(store::Store::open(std::move(options)));
        uiDo([self, opened] {
            if (AppStore* appStore = self->data()) appStore->adopt(std::move(*opened));
        });
    });
}

void AppStore::adopt(std::unique_ptr<store::Store> store) {
    store_ = std::move(store);
#if defined(__linux__)
    // The writer yields the processor to the UI thread when both want it: a big feed's save
    // then never takes the UI thread's turn on a busy machine.
    store_->readAsync(
        [](const store::Store&) { setpriority(PRIO_PROCESS, pid_t(gettid()), writerNice); });
#endif
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& f : pending)
        f(*store_);
    emit opened();
}

void AppStore::write(std::function<void(store::Store&)> f) {
    if (store_ != nullptr) {
        f(*store_);
        return;
    }
    if (pending_.size() >= pendingLimit) pending_.pop_front();
    pending_.push_back(std::move(f));
}

void AppStore::deliver(Guard guard, std::function<void()> f) {
    uiDoFor(this, [guard = std::move(guard), f = std::move(f)] {
        if (!guard->isNull()) f();
    });
}

void AppStore::forgetEverything(store::ForgetKeeps keeps) {
    auto done = onUiThread<>(this, std::function<void()>([this] { emit forgotten(); }));
    write([done, keeps](store::Store& s) { s.forgetEverything(keeps, done); });
}

} // namespace vellmore::app
