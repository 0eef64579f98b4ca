// The Live TV tab: what the live programme plays now and what comes next, loaded on refresh().
#pragma once

#include "core/wire_state.h"

#include <QWidget>

class QLabel;

namespace vellmore::app {

class LiveTVTab final : public QWidget {
    Q_OBJECT

  public:
    explicit LiveTVTab(ClientSource client, QWidget* parent = nullptr);

  public slots:
    // Asks the current client for now and next; the labels keep their texts until the answer.
    void refresh();

  private:
    ClientSource client_;
    QLabel* now_ = nullptr;
    QLabel* next_ = nullptr;
};

} // namespace vellmore::app
