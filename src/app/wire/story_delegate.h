// Paints a story row as the bold label line above the word-wrapped title. A row opened before
// (StoryListModel::ReadRole) is painted in the muted read ink unless it is selected; a new
// release (NewRole) has a dot in the margin before its label. Its height is the same either way.
//
// Row heights are measured with the width the rows are painted with, once per row and width:
// the delegate keeps the single-line widths of a row's texts and its height at the last width,
// so a resize re-measures only rows whose texts wrap.
#pragma once

#include <QColor>
#include <QStyledItemDelegate>

#include <cstdint>
#include <memory>
#include <vector>

namespace vellmore::app {

// The ink of read rows: the palette's text ink moved towards the list background (Base) as
// far as a contrast ratio of readContrast allows, or the text ink itself when it reads at less.
inline constexpr double readContrast = 5.0;
QColor readInk(const QPalette& palette);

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
