#include "base/ui_do.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace vellmore::app {

namespace {

// The queued call Qt carries from the task's thread to the UI thread. Qt orders the two sides
// with its event-queue lock and the call object's reference count, both inside QtCore where
// ThreadSanitizer cannot see them; in that build the hand-over is marked explicitly: the task's
// side releases once the call object is complete, and each later use on either thread (the
// call, or the destruction by whichever side lets go last) acquires first.
class Handover {
  public:
    explicit Handover(std::function<void()> f) : f_(std::move(f)) {}
    Handover(Handover&& other) noexcept : f_(std::move(other.f_)) { release(); }
    Handover(const Handover&) = delete;
    Handover& operator=(const Handover&) = delete;
    Handover& operator=(Handover&&) = delete;
    ~Handover() { acquire(); }

    void operator()() {
        acquire();
        f_();
        release();
    }

  private:
    // The mark is the object's own address, known without reading its members.
    void acquire() {
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(this);
#endif
    }
    void release() {
#if defined(__SANITIZE_THREAD__)
        __tsan_release(this);
#endif
    }

    std::function<void()> f_;
};

} // namespace

void uiDo(std::function<void()> f) {
    uiDoFor(QCoreApplication::instance(), std::move(f));
}

void uiDoFor(QObject* context, std::function<void()> f) {
    if (QCoreApplication::instance() == nullptr || context == nullptr) {
        f();
        return;
    }
    QMetaObject::invokeMethod(context, Handover(std::move(f)), Qt::QueuedConnection);
}

void afterTurns(QObject* context, int turns, std::function<void()> f) {
    if (turns <= 0) {
        f();
        return;
    }
    QTimer::singleShot(0, context, [context, turns, f = std::move(f)]() mutable {
        afterTurns(context, turns - 1, std::move(f));
    });
}

} // namespace vellmore::app
