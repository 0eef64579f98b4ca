// The Live TV tab: what the live programme plays now and what comes next, loaded on refresh().
// Both lines are in the Tab order, and a screen reader hears them when the tab opens and when
// an answer arrives while it is open.
#pragma once

#include "core/wire_state.h"

#include <QWidget>

class QLabel;

namespace vellmore::app {

struct vellmoreUI;

class LiveTVTab final : public QWidget {
    Q_OBJECT

  public:
    explicit LiveTVTab(ClientSource client, QWidget* parent = nullptr);

  public slots:
    // Asks the current client for now and next; the labels keep their texts until the answer.
    void refresh();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void announceShown();

    ClientSource client_;
    QLabel* now_ = nullptr;
    QLabel* next_ = nullptr;
    bool answered_ = false; // an answer or an error is on show
};

// Builds the Live TV tab (called by newUI).
LiveTVTab* liveTV(vellmoreUI& ui);

} // namespace vellmore::app
