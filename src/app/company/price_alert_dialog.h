// "Price alert" for one watched symbol: no alert, "When the change passes ± N %" or "When the
// price crosses X", with the number typed beside its choice. OK keeps the choice unless the
// number does not read (the dialog then says so and stays); Cancel or Escape keeps what was.
// Window-modal over the window that opens it. UI thread only.
#pragma once

#include "company/price_alert.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QRadioButton;

namespace vellmore::app {

class PriceAlertDialog final : public QDialog {
    Q_OBJECT

  public:
    // `current` is the symbol's alert now, if it has one; `price` its last price as written.
    PriceAlertDialog(const QString& symbol, const std::optional<PriceAlert>& current,
                     const QString& price, QWidget* parent = nullptr);

    // The alert chosen (empty for none); meaningful once the dialog was accepted.
    std::optional<PriceAlert> chosen() const { return chosen_; }

    QRadioButton* noneChoice() const { return none_; }
    QRadioButton* changeChoice() const { return change_; }
    QRadioButton* priceChoice() const { return price_; }
    QLineEdit* changeEntry() const { return changeEntry_; }
    QLineEdit* priceEntry() const { return priceEntry_; }
    QLabel* problem() const { return problem_; }

  public slots:
    void accept() override;

  private:
    void followChoice();

    QRadioButton* none_ = nullptr;
    QRadioButton* change_ = nullptr;
    QRadioButton* price_ = nullptr;
    QLineEdit* changeEntry_ = nullptr;
    QLineEdit* priceEntry_ = nullptr;
    QLabel* problem_ = nullptr;
    std::optional<PriceAlert> chosen_;
};

} // namespace vellmore::app
