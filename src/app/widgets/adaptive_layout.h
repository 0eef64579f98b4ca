// The Wire tab's adaptive container: at 720 units of width or more the first child is shown
// (the wide arrangement) and the others are hidden; below 720 the first is hidden and the
// others are shown. A shown child fills the whole area from (0, 0); a hidden child is resized
// to 0 × 0 and keeps its state. The container asks for at least 320 × 480.
#pragma once

#include <QLayout>
#include <QList>

namespace vellmore::app {

inline constexpr int wideThreshold = 720;

class AdaptiveLayout final : public QLayout {
  public:
    explicit AdaptiveLayout(QWidget* parent = nullptr);
    ~AdaptiveLayout() override;

    static bool isWide(int width) { return width >= wideThreshold; }

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override;

  private:
    QList<QLayoutItem*> items_;
};

} // namespace vellmore::app
