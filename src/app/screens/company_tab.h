// The Company tab: a quote for the ticker symbol typed, loaded on "Load".
#pragma once

#include "shell/wire_state.h"

#include <QWidget>

class QLabel;
class QLineEdit;

namespace vellmore::app {

class CompanyTab final : public QWidget {
    Q_OBJECT

  public:
    explicit CompanyTab(ClientSource client, QWidget* parent = nullptr);

  public slots:
    // Asks for the quote of the symbol typed (trimmed, in the case typed; empty is sent too).
    void load();

  private:
    ClientSource client_;
    QLineEdit* symbol_ = nullptr;
    QLabel* quote_ = nullptr;
};

} // namespace vellmore::app
