// "Night theme" in Settings → Reading: off, follow the system, or on; stored at once through the
// reading options, which the window follows live. The arrow keys move through the three.
#pragma once

#include <QWidget>

#include <array>

class QRadioButton;

namespace vellmore::app {

class ReadingOptions;

class NightThemeChoice final : public QWidget {
    Q_OBJECT

  public:
    explicit NightThemeChoice(ReadingOptions& options, QWidget* parent = nullptr);

    // Off, Follow the system, On: in the order of NightTheme.
    const std::array<QRadioButton*, 3>& choices() const { return choices_; }

  private:
    ReadingOptions& options_;
    std::array<QRadioButton*, 3> choices_{};
};

} // namespace vellmore::app
