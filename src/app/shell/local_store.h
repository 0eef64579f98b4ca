// The window's local store (store/store.h) on the Qt side. It opens once the widget it watches
// (the window's content) has been painted for the first time, never before, so start-up does
// not wait for it; until then, and for good when the store is unavailable, the window works
// without it. Writes queue on the store's own writer thread; results come back to the UI thread
// through uiDo. UI thread only.
#pragma once

#include "store/store.h"

#include <QObject>

#include <functional>
#include <memory>

class QWidget;

namespace vellmore::app {

class LocalStore final : public QObject {
    Q_OBJECT

  public:
    // Opens the store at store::defaultStorePath() after the first paint of `painted`.
    explicit LocalStore(QWidget* painted);
    // Runs every write still queued, then closes the store.
    ~LocalStore() override;

    // The open store, or null before it is open.
    store::Store* store() const { return store_.get(); }
    // Opens the store now, unless it is open already.
    void open();
    // Runs f with the store once it is open: at once when it is.
    void whenOpen(std::function<void(store::Store&)> f);

    // Empties the store (every saved story, mark, answer and quote); `forgotten` follows.
    void forgetEverything();

  signals:
    void opened();
    void forgotten();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::unique_ptr<store::Store> store_;
    std::vector<std::function<void(store::Store&)>> waiting_;
    bool opening_ = false;
};

} // namespace vellmore::app
