// A row of controls that wraps: items are placed left to right at their preferred sizes, and
// an item that does not fit on the line goes to the next one. Its minimum width is that of its
// widest item, so a row of buttons never makes a narrow window wider; its height follows its
// width (heightForWidth). Hidden items take no room.
#pragma once

#include <QLayout>
#include <QList>

namespace vellmore::app {

class FlowRow final : public QLayout {
  public:
    // `spacing` between items on a line and between lines.
    explicit FlowRow(int spacing, QWidget* parent = nullptr);
    ~FlowRow() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

  private:
    // Lays the items out in `rect` (placing them unless measureOnly); returns the height used.
    int arrange(const QRect& rect, bool measureOnly) const;

    QList<QLayoutItem*> items_;
};

} // namespace vellmore::app
