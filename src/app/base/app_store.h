// The window's local store (store/store.h) on the Qt side: one per window, kept for the
// window's life. It opens on a background task once the window has been painted for the first
// time, never before, so start-up does not wait for it; `opened` tells the screens. A store
// that is damaged or out of reach says so once on stderr (the store library does) and the
// window works on without it: its writes are dropped and its reads answer nothing.
//
// Screens hand work to the store through write() and read(); both wait here until the store is
// open. Results of reads and callbacks of writes come back on the UI thread, and only while the
// object they are meant for (`context`) still exists, so a late result never reaches a widget
// that is gone. UI thread only, except the functions that onUiThread makes.
#pragma once

#include "client/client.h"
#include "store/store.h"

#include <QObject>
#include <QPointer>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

class QWidget;

namespace vellmore::app {

class AppStore final : public QObject {
    Q_OBJECT

  public:
    // Writes and reads that may wait for the store to open; beyond this the oldest go (only a
    // window that is never painted gets there).
    static constexpr std::size_t pendingLimit = 256;

    explicit AppStore(QObject* parent = nullptr);
    // Runs every write still queued, then closes the store; results on their way to the UI
    // thread are dropped.
    ~AppStore() override;
    AppStore(const AppStore&) = delete;
    AppStore& operator=(const AppStore&) = delete;

    // How many turns of the event loop after the window's first paint the store starts to open:
    // the next turn begins once the paint under way has been flushed, the one after that once
    // what the paint queued has run.
    static constexpr int openTurnsAfterPaint = 2;

    // Opens the store at store::defaultStorePath() openTurnsAfterPaint turns of the event loop
    // after `window`'s first paint (once that paint has reached the screen).
    void openAfterFirstPaint(QWidget* window);
    // Starts opening now, on a background task, with `options` (defaultStorePath() when its
    // path is empty). Nothing when opening has begun already.
    void open(store::Options options = {});

    // True once open has finished (the store may still be unavailable).
    bool isOpen() const { return store_ != nullptr; }
    // The open store, or null before it is open.
    store::Store* store() const { return store_.get(); }
    // True while an open store keeps what it is given.
    bool available() const { return store_ != nullptr && store_->available(); }

    // Runs `f` with the store: at once when it is open, else as soon as it opens. `f` runs on
    // the UI thread; the store's own write methods return at once.
    void write(std::function<void(store::Store&)> f);

    // Runs `job` on the store's writer thread, after every write handed over before it, and
    // hands its result to `done` on the UI thread unless `context` is gone by then.
    template <class Job, class Done> void read(QObject* context, Job job, Done done);

    // A function that may be called on any thread while this object exists (in practice: a
    // write's callback or a read job on the store's writer thread). Each call hands `f` and the
    // arguments to the UI thread, where `f` runs unless `context` is gone by then.
    template <class... Args>
    std::function<void(Args...)> onUiThread(QObject* context, std::function<void(Args...)> f);

    // Empties the store (every saved wire, story, read mark, answer and the watchlist; the kept
    // stories stay only with ForgetKeeps::KeptStories); `forgotten` follows once it is done.
    void forgetEverything(store::ForgetKeeps keeps = store::ForgetKeeps::Nothing);

  signals:
    // The store is open (available or not); store() is set from now on.
    void opened();
    // forgetEverything has emptied the store.
    void forgotten();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    using Guard = std::shared_ptr<const QPointer<QObject>>;
    // Any thread while this object exists: runs `f` on the UI thread unless `guard` is cleared.
    void deliver(Guard guard, std::function<void()> f);
    void adopt(std::unique_ptr<store::Store> store);

    std::unique_ptr<store::Store> store_;
    std::deque<std::function<void(store::Store&)>> pending_;
    bool opening_ = false;
};

template <class... Args>
std::function<void(Args...)> AppStore::onUiThread(QObject* context,
                                                  std::function<void(Args...)> f) {
    auto guard = std::make_shared<const QPointer<QObject>>(context);
    auto shared = std::make_shared<const std::function<void(Args...)>>(std::move(f));
    return [this, guard, shared](Args... args) {
        deliver(guard,
                [shared, ... args = std::move(args)]() mutable { (*shared)(std::move(args)...); });
    };
}

template <class Job, class Done> void AppStore::read(QObject* context, Job job, Done done) {
    using Result = std::invoke_result_t<Job&, const store::Store&>;
    auto back = onUiThread<Result>(context, std::function<void(Result)>(std::move(done)));
    write([job = std::move(job), back = std::move(back)](store::Store& s) {
        s.readAsync([job, back](const store::Store& open) { back(job(open)); });
    });
}

} // namespace vellmore::app
