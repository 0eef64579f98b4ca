// The two labels of one text of the wire's state, one label per arrangement.
#pragma once

#include <QString>

#include <array>
#include <functional>

class QLabel;

namespace vellmore::app {

// The two labels, one per arrangement, that show one text of the wire's state: entry 0 is the
// narrow arrangement's, entry 1 the wide one's. Both follow the state; setText writes the text
// to the state, so both show it.
class PairedLabels {
  public:
    PairedLabels() = default;
    PairedLabels(QLabel* narrow, QLabel* wide, std::function<void(const QString&)> write);

    QLabel* operator[](int i) const { return labels_.at(std::size_t(i)); }
    QString text() const;
    void setText(const QString& text) const;

  private:
    std::array<QLabel*, 2> labels_{};
    std::function<void(const QString&)> write_;
};

} // namespace vellmore::app
