/*
 * Supplies, measures and paints the story lists. The lists share one model that reads the record's
 * `rows` in place, while each list has its own delegate and its own current row. The delegate's
 * sizeHint and paint work from the same fonts and padding, so a row's height fits what is drawn in
 * it. When the current row changes, by mouse or keyboard, its story goes to open. After `rows` is
 * replaced, refresh must run so that the views ask again.
 */
#include "story_list.h"

#include "theme.h"
#include "vellmore_ui.h"

#include <QApplication>
#include <QListView>
#include <QPainter>
#include <QTextLayout>

namespace vellmore::app {

StoryListModel::StoryListModel(const std::vector<Story>* rows, QObject* parent)
    : QAbstractListModel(parent), rows_(rows) {}

int StoryListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is itself a story, and stories have no children.
    return parent.isValid() ? 0 : int(rows_->size());
}

QVariant StoryListModel::data(const QModelIndex& index, int role) const {
    // Rows are read live, so an index taken before the feed shrank can point past the end; row 5
    // of a feed now 3 long yields an empty value.
    if (!index.isValid() || index.row() < 0 || std::size_t(index.row()) >= rows_->size())
        return {};
    const Story& s = (*rows_)[std::size_t(index.row())];
    switch (role) {
    case LabelRole:
        return qs(s.Label);
    case TitleRole:
        return qs(s.Title);
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        return qs(s.Label) + QStringLiteral("\n") + qs(s.Title);
    default:
        return {};
    }
}

void StoryListModel::refresh() {
    // Nothing happens between the two calls because the data lives outside the model. The reset
    // makes each view drop its old indexes and ask for the row count again.
    beginResetModel();
    endResetModel();
}

namespace {

struct RowLayout {
    QFont labelFont;
    QFont titleFont;
    int padding;
};

RowLayout rowLayout(const QStyleOptionViewItem& option) {
    RowLayout l{option.font, option.font, themePadding()};
    l.labelFont.setBold(true);
    return l;
}

// Height of `text` wrapped at `width` in `font`.
int wrappedHeight(const QString& text, const QFont& font, int width) {
    const QFontMetrics fm(font);
    // The rectangle is tall enough that only the width limits the wrapping. Empty text is measured
    // as one space, so a story without a label still keeps a line's height.
    const QRect r = fm.boundingRect(QRect(0, 0, std::max(width, 1), 100000),
                                    Qt::TextWordWrap | Qt::AlignLeft, text.isEmpty() ? QStringLiteral(" ") : text);
    return r.height();
}

} // namespace

void StoryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    const RowLayout l = rowLayout(option);
    const bool selected = option.state & QStyle::State_Selected;
    const QColor ink = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    // With a padding of 6 the text is inset 12 pixels at each side and 6 at top and bottom;
    // sizeHint has to allow for the same amounts.
    const QRect area = option.rect.adjusted(l.padding * 2, l.padding, -l.padding * 2, -l.padding);
    const QString label = index.data(StoryListModel::LabelRole).toString();
    const QString title = index.data(StoryListModel::TitleRole).toString();

    painter->save();
    painter->setPen(ink);
    painter->setFont(l.labelFont);
    const int labelHeight = wrappedHeight(label, l.labelFont, area.width());
    painter->drawText(QRect(area.left(), area.top(), area.width(), labelHeight),
                      Qt::TextWordWrap | Qt::AlignLeft, label);
    painter->setFont(l.titleFont);
    const int top = area.top() + labelHeight + l.padding / 2;
    // QRect::bottom() is top + height - 1, hence the + 1 to reach the last pixel row.
    painter->drawText(QRect(area.left(), top, area.width(), area.bottom() - top + 1),
                      Qt::TextWordWrap | Qt::AlignLeft, title);
    // A hairline between rows.
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
}

QSize StoryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const RowLayout l = rowLayout(option);
    const int viewWidth = option.widget ? option.widget->width() : 400;
    // Takes off the side insets of paint and 20 pixels more, so text is measured a little narrower
    // than it is drawn: a 400 pixel view with padding 6 measures at 356. The floor of 80 keeps a
    // tiny view from asking for enormous rows.
    const int width = std::max(viewWidth - l.padding * 4 - 20, 80);
    // Beyond the two texts, padding 6 adds 12 for top and bottom, 3 for the gap under the label
    // and 1 for the hairline.
    const int h = wrappedHeight(index.data(StoryListModel::LabelRole).toString(), l.labelFont, width) +
                  wrappedHeight(index.data(StoryListModel::TitleRole).toString(), l.titleFont, width) +
                  l.padding * 2 + l.padding / 2 + 1;
    return {width, h};
}

QListView* newStoryList(vellmoreUI& ui, bool narrow) {
    auto* list = new QListView;
    // The first call creates the model and makes its list the owner; later calls reuse it, so that
    // first list must live as long as any other that shows the model.
    if (ui.rowsModel == nullptr) ui.rowsModel = new StoryListModel(&ui.rows, list);
    list->setModel(ui.rowsModel);
    list->setItemDelegate(new StoryDelegate(list));
    list->setUniformItemSizes(false);
    list->setResizeMode(QListView::Adjust);
    list->setWordWrap(true);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setAccessibleName(narrow ? QStringLiteral("Releases") : QStringLiteral("Releases (wide)"));
    vellmoreUI* state = &ui;
    // Connected after setModel, which gives the view a new selection model; an earlier connection
    // would listen to the old one. The handler keeps a pointer to the record, so the record must
    // outlive the list.
    QObject::connect(list->selectionModel(), &QItemSelectionModel::currentChanged, list,
                     [state, narrow](const QModelIndex& current) {
                         const int i = current.row();
                         if (!current.isValid() || i < 0 || std::size_t(i) >= state->rows.size())
                             return;
                         open(*state, narrow, state->rows[std::size_t(i)]);
                     });
    return list;
}

} // namespace vellmore::app
