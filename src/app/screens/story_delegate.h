// Paints a story row as the bold label line above the word-wrapped title, with a dot in the
// margin before the label when the release is new.
//
// Row heights are measured with the width the rows are painted with, once per row and width:
// the delegate keeps the single-line widths of a row's texts and its height at the last width,
// so a resize re-measures only rows whose texts wrap.
#pragma once

#include <QStyledItemDelegate>

#include <cstdint>
#include <memory>
#include <vector>

namespace vellmore::app {

class StoryDelegate final : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit StoryDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Forgets every measurement (the rows or the font changed).
    void clearCache();

  private:
    struct Measure {
        std::int32_t labelWidth = -1; // single-line widths; -1 until measured
        std::int32_t titleWidth = -1;
        std::int32_t width = -1; // text width `height` was measured at
        std::int32_t height = 0;
    };
    // Made in chunks as rows are first measured, so a huge feed costs no big allocation at once.
    static constexpr std::size_t chunkRows = 4096;
    Measure& measureOf(std::size_t row) const;
    mutable std::vector<std::unique_ptr<Measure[]>> cache_;
    mutable QFont cacheFont_; // the font the cache was measured in
};

} // namespace vellmore::app
