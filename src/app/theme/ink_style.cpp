#include "theme/ink_style.h"

#include "theme/palette.h"

#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>

#include <map>
#include <utility>

namespace vellmore::app {

namespace {

// Fusion with the theme's flat look: push buttons filled exactly with the button colour
// (Fusion's own bevel is a gradient), selectors filled with the input background while neither
// focused nor under the pointer, and the selected tab's caption and marker in the primary
// colour. Entries already take their focus outline from the palette's highlight.
class InkStyle final : public QProxyStyle {
  public:
    InkStyle(const Theme& theme, ThemeVariant variant)
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))),
          buttonFill_(theme.Color(role::button, variant)),
          // Captions sit on the dark button fill, so they take the background colour.
          buttonCaption_(theme.Color(role::background, variant)),
          disabledFill_(theme.Color(role::disabled, variant)),
          hover_(theme.Color(role::hover, variant)), pressed_(theme.Color(role::pressed, variant)),
          radius_(theme.Size(size::inputRadius)) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        // Fusion draws other controls (selectors among them) through the same primitive.
        if (element == PE_PanelButtonCommand && qobject_cast<const QPushButton*>(widget)) {
            QColor fill = buttonFill_;
            if (!(option->state & State_Enabled))
                fill = disabledFill_;
            else if (option->state & (State_Sunken | State_On))
                fill = blend(fill, pressed_);
            else if (option->state & State_MouseOver)
                fill = fill.lighter(135);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), radius_,
                                     radius_);
            if (option->state & State_HasFocus) {
                painter->setPen(QPen(buttonCaption_, 1));
                painter->setBrush(Qt::NoBrush);
                painter->drawRoundedRect(QRectF(option->rect).adjusted(2.5, 2.5, -2.5, -2.5),
                                         radius_ - 2, radius_ - 2);
            }
            painter->restore();
            return;
        }
        // Fusion outlines check boxes, radio buttons, entries and groups in the window colour
        // made darker, which vanishes on a dark window: there the outline is made from the
        // placeholder grey (Fusion's outline is the window colour made 140 % darker).
        if ((element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton ||
             element == PE_PanelLineEdit || element == PE_FrameGroupBox) &&
            option->palette.color(QPalette::Window).lightness() < 128) {
            const QColor window = option->palette.color(QPalette::PlaceholderText).lighter(140);
            auto draw = [&](auto copy) {
                copy.palette.setColor(QPalette::Window, window);
                QProxyStyle::drawPrimitive(element, &copy, painter, widget);
            };
            if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option))
                draw(*button);
            else if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option))
                draw(*frame);
            else
                draw(*option);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    // Flat buttons get room around their captions, which Fusion's bevel otherwise provides.
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_PushButton) result += QSize(16, 4);
        return result;
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        if (control == CC_ComboBox) {
            if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
                QStyleOptionComboBox copy = *combo;
                copy.palette = comboPalette(combo->palette,
                                            bool(copy.state & (State_MouseOver | State_HasFocus)));
                QProxyStyle::drawComplexControl(control, &copy, painter, widget);
                return;
            }
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_PushButtonLabel) {
            if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
                QStyleOptionButton copy = *button;
                copy.palette.setColor(QPalette::ButtonText, buttonCaption_);
                QProxyStyle::drawControl(element, &copy, painter, widget);
                return;
            }
        }
        if (element == CE_TabBarTabShape) {
            if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option)) {
                drawFlatTab(*tab, painter);
                return;
            }
        }
        if (element == CE_TabBarTabLabel && (option->state & State_Selected)) {
            if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option)) {
                QStyleOptionTab copy = *tab;
                copy.palette.setColor(QPalette::WindowText,
                                      copy.palette.color(QPalette::Highlight));
                QProxyStyle::drawControl(element, &copy, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

  private:
    // The selector's palette with its fill in the Button role. Fusion keys its cached selector
    // pixmaps by the palette's cache key, and every changed copy of a palette gets a new key:
    // a palette made afresh on each paint would add new pixmaps to the cache with every paint.
    // So each derived palette is made once and reused.
    const QPalette& comboPalette(const QPalette& source, bool active) const {
        const auto key = std::pair(source.cacheKey(), active);
        auto it = comboPalettes_.find(key);
        if (it == comboPalettes_.end()) {
            if (comboPalettes_.size() >= 64) comboPalettes_.clear(); // palettes seldom change
            QPalette derived = source;
            QColor fill = source.color(QPalette::Base);
            if (active) fill = blend(fill, hover_);
            derived.setColor(QPalette::Button, fill);
            it = comboPalettes_.emplace(key, derived).first;
        }
        return it->second;
    }

    // A flat tab on the window background; the selected one carries a marker in the primary
    // colour on the edge that faces the content.
    void drawFlatTab(const QStyleOptionTab& tab, QPainter* painter) const {
        const QColor background = tab.palette.color(QPalette::Window);
        painter->fillRect(tab.rect, (tab.state & State_MouseOver) && !(tab.state & State_Selected)
                                        ? blend(background, hover_)
                                        : background);
        if (!(tab.state & State_Selected)) return;
        QRect marker = tab.rect;
        if (tab.shape == QTabBar::RoundedSouth || tab.shape == QTabBar::TriangularSouth)
            marker.setHeight(2);
        else
            marker.setTop(marker.bottom() - 1);
        painter->fillRect(marker, tab.palette.color(QPalette::Highlight));
    }

    QColor buttonFill_;
    QColor buttonCaption_;
    QColor disabledFill_;
    QColor hover_;
    QColor pressed_;
    double radius_;
    mutable std::map<std::pair<qint64, bool>, QPalette> comboPalettes_;
};

} // namespace

QProxyStyle* newInkStyle(const Theme& theme, ThemeVariant variant) {
    return new InkStyle(theme, variant);
}

} // namespace vellmore::app
