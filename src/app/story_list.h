// The story lists: one model over `rows`, shared by both lists, and a delegate that paints each
// row as the bold label line above the word-wrapped title. No widget is made per story.
#pragma once

#include "client.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <vector>

namespace vellmore::app {

class StoryListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { LabelRole = Qt::UserRole + 1, TitleRole };

    // `rows` is the record's feed; the model reads it on every question.
    explicit StoryListModel(const std::vector<Story>* rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The rows were replaced: the views read the new length and redraw.
    void refresh();

private:
    const std::vector<Story>* rows_;
};

class StoryDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace vellmore::app
