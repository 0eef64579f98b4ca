/*
 * Turns the numbered citation lines of an answer into a column of clickable links, one for each
 * line that the store matches to a story. A lookup parses the answer, asks the store for story ids
 * and builds the links when the reply comes; a click then passes the story's id on as storyChosen.
 * A generation counter ties each reply to the lookup that asked for it, so a reply overtaken by a
 * newer lookup or a clear is dropped. The links paint, measure and wrap their own text, and carry
 * their own accessibility interface and arrow-key movement.
 */
#include "vavavud/citation_links.h"

#include "base/app_store.h"
#include "base/client_text.h"
#include "theme/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QVBoxLayout>

namespace vellmore::app {

namespace {

// How many citations are looked up at most; the rest stay plain text.
constexpr std::size_t citationsLookedUp = 64;

// A citation item as screen readers see it: a link named by its text, pressed to open.
class CitationAccessible final : public QAccessibleWidget {
  public:
    explicit CitationAccessible(CitationLink* link) : QAccessibleWidget(link, QAccessible::Link) {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return static_cast<const CitationLink*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
    // The press action is put first, ahead of the widget's own; doAction() answers it with
    // click(), so a screen reader takes the same clicked path as the mouse.
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction())
            static_cast<CitationLink*>(widget())->click();
        else
            QAccessibleWidget::doAction(action);
    }
};

// Returning null for any other object lets Qt go on to its other factories.
QAccessibleInterface* citationInterface(const QString&, QObject* object) {
    if (auto* link = qobject_cast<CitationLink*>(object)) return new CitationAccessible(link);
    return nullptr;
}

// Every link's constructor calls this; the static initialiser makes sure the factory is registered
// only once.
void installCitationInterface() {
    static const bool installed = [] {
        QAccessible::installFactory(citationInterface);
        return true;
    }();
    (void)installed;
}

} // namespace

// Each result holds the whole line for display and, for the lookup, the text after the number. In
// "Yes.\n\n1. A\n2. B" both numbered lines count: the empty line sets `after`, and a match leaves
// it set for the next line. A numbered list in the answer's body passes too if an empty line
// precedes it; it gets a link only if the store finds a story for it.
std::vector<CitationLine> citationLines(const QString& answer) {
    static const QRegularExpression numbered(QStringLiteral("^-?[0-9]+\\. (.*\\S.*)$"));
    std::vector<CitationLine> lines;
    const QStringList all = answer.split(QLatin1Char('\n'));
    // A citation line follows an empty line or another citation line, never the first line.
    bool after = false;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QString& line = all[i];
        const auto m = numbered.match(line);
        if (m.hasMatch() && after) {
            lines.push_back({line, m.captured(1)});
            continue;
        }
        after = line.isEmpty();
    }
    return lines;
}

// The ellipsis takes the place of the last character allowed, so a shortened text is exactly
// citationShownChars long.
QString citationLinkText(const QString& line) {
    if (line.size() <= citationShownChars) return line;
    return line.left(citationShownChars - 1) + QChar(0x2026);
}

CitationLink::CitationLink(const QString& text, std::int64_t storyId, QWidget* parent)
    : QAbstractButton(parent), storyId_(storyId) {
    installCitationInterface();
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleDescription(QStringLiteral("Opens the story in the wire"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Measuring and painting both use this rectangle, so the text wraps the same way in each. Its
// height is practically unlimited, which leaves the width alone to decide the wrapping.
QRect CitationLink::textRect(int width) const {
    const int pad = 2;
    return QRect(pad, pad, std::max(1, width - 2 * pad), QWIDGETSIZE_MAX / 2);
}

int CitationLink::heightForWidth(int width) const {
    const QRect room = textRect(width);
    const QRect used = fontMetrics().boundingRect(
        room, Qt::AlignLeft | Qt::TextWordWrap | Qt::TextWrapAnywhere, text());
    // The 4 is the padding of 2 above and below the text.
    return used.height() + 4;
}

QSize CitationLink::sizeHint() const {
    // The 6 covers the side padding of 4 and 2 to spare: text 100 wide asks for 106 and gets 102
    // to draw in, so it stays on one line.
    const int width = std::min(fontMetrics().horizontalAdvance(text()) + 6,
                               fontMetrics().averageCharWidth() * 75);
    return {width, heightForWidth(width)};
}

QSize CitationLink::minimumSizeHint() const {
    const int width = fontMetrics().averageCharWidth() * 8;
    return {width, fontMetrics().height() + 4};
}

void CitationLink::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QFont font = this->font();
    font.setUnderline(true);
    painter.setFont(font);
    // The active colour group is used even when the window is inactive, so only disabling a link
    // changes its colour.
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Link));
    // Plain text, drawn: nothing in it is read as markup.
    painter.drawText(textRect(width()), Qt::AlignLeft | Qt::TextWordWrap | Qt::TextWrapAnywhere,
                     text());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.backgroundColor = palette().color(QPalette::Window);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

void CitationLink::keyPressEvent(QKeyEvent* event) {
    // Keys on the numeric pad carry this modifier; without masking it, the pad's Enter would not
    // open the link.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            click();
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (auto* links = qobject_cast<CitationLinks*>(parentWidget())) {
                const auto& all = links->links();
                const auto at = std::find(all.begin(), all.end(), this);
                if (at != all.end()) {
                    if (event->key() == Qt::Key_Down && at + 1 != all.end())
                        (*(at + 1))->setFocus(Qt::TabFocusReason);
                    else if (event->key() == Qt::Key_Up && at != all.begin())
                        (*(at - 1))->setFocus(Qt::BacktabFocusReason);
                }
            }
            // Up on the first link and Down on the last are swallowed too, so the base class never
            // moves the focus out of the list by arrow key.
            return;
        default:
            break;
        }
    }
    QAbstractButton::keyPressEvent(event);
}

CitationLinks::CitationLinks(QWidget* parent) : QWidget(parent) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(themePadding() / 2);
    caption_ = new QLabel(QStringLiteral("Open a cited story"));
    caption_->setTextFormat(Qt::PlainText);
    QFont bold = caption_->font();
    bold.setBold(true);
    caption_->setFont(bold);
    column_->addWidget(caption_);
    setAccessibleName(QStringLiteral("Cited stories"));
    hide();
}

// The texts go to the store in the order of `lines`, and showFound() pairs ids with lines by
// position, so both lists must keep the same order and length.
void CitationLinks::lookUp(const QString& answer, const std::string& serverKey, AppStore* store) {
    const std::uint64_t generation = ++generation_;
    answer_ = answer;
    removeLinks();
    std::vector<CitationLine> lines = citationLines(answer);
    if (lines.size() > citationsLookedUp) lines.resize(citationsLookedUp);
    if (lines.empty() || store == nullptr) {
        emit linksChanged();
        return;
    }
    std::vector<std::string> texts;
    for (const CitationLine& l : lines)
        texts.push_back(ss(l.text));
    store->read(
        this,
        [serverKey, texts = std::move(texts)](const store::Store& s) {
            return s.citedStories(serverKey, texts);
        },
        [this, generation, lines = std::move(lines)](std::vector<std::int64_t> ids) {
            // If lookup 1 is still waiting when clear() raises the counter to 2, its reply stops
            // here and cannot bring old links back.
            if (generation != generation_) return;
            showFound(lines, ids);
        });
}

void CitationLinks::clear() {
    // Raised before the early return, because a lookup may be pending while no link is shown yet.
    ++generation_;
    answer_.clear();
    if (links_.empty() && isHidden()) return;
    removeLinks();
    emit linksChanged();
}

void CitationLinks::showFound(const std::vector<CitationLine>& lines,
                              const std::vector<std::int64_t>& ids) {
    removeLinks();
    for (std::size_t i = 0; i < lines.size() && i < ids.size(); ++i) {
        // An id of 0 means no story was found for that line, so it gets no link.
        if (ids[i] == 0) continue;
        auto* link = new CitationLink(citationLinkText(lines[i].line), ids[i], this);
        connect(link, &QAbstractButton::clicked, this,
                [this, id = ids[i]] { emit storyChosen(id); });
        column_->addWidget(link);
        links_.push_back(link);
    }
    setVisible(!links_.empty());
    emit linksChanged();
}

// Deletion is deferred because a link may be removed while its own clicked signal is still being
// delivered; hiding it takes it off the screen until then.
void CitationLinks::removeLinks() {
    for (CitationLink* link : links_) {
        // The focus goes back to the answer's panel, not to nowhere.
        if (link->hasFocus()) link->clearFocus();
        link->hide();
        link->deleteLater();
    }
    links_.clear();
    hide();
}

} // namespace vellmore::app
