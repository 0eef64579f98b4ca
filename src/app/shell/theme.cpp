/*
 * Supplies the program's themes and applies one to the whole application. A theme answers by name
 * for colours, fonts, icons and sizes; the ink theme overrides five colours and asks its fallback
 * for the rest. installTheme picks the light or dark variant, remembers theme and variant in one
 * shared record, and turns them into a Fusion-based style and a palette. The style paints what a
 * palette cannot express, such as flat buttons and tab markers, while currentTheme and
 * themePadding read the shared record.
 */
#include "shell/theme.h"

#include "widgets/heading.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>

#include <map>
#include <utility>

namespace vellmore::app {

namespace {

struct ColorPair {
    QColor light;
    QColor dark;
};

class DefaultTheme final : public Theme {
  public:
    QColor Color(const QString& name, ThemeVariant variant) const override {
        // Built on the first call and shared from then on. Names must match exactly, including
        // letter case.
        static const QHash<QString, ColorPair> colors = {
            {role::background, {QColor(0xFA, 0xFA, 0xFA), QColor(0x17, 0x17, 0x18)}},
            {role::button, {QColor(0xF5, 0xF5, 0xF5), QColor(0x28, 0x28, 0x2C)}},
            {role::primary, {QColor(0x29, 0x62, 0xFF), QColor(0x5C, 0x8A, 0xFF)}},
            {role::foreground, {QColor(0x21, 0x21, 0x21), QColor(0xF3, 0xF3, 0xF3)}},
            {role::inputBackground, {QColor(0xFF, 0xFF, 0xFF), QColor(0x20, 0x20, 0x23)}},
            {role::inputBorder, {QColor(0xD4, 0xCF, 0xC4), QColor(0x48, 0x48, 0x4C)}},
            {role::placeholder, {QColor(0x6B, 0x6B, 0x6B), QColor(0xB2, 0xB2, 0xB2)}},
            {role::disabled, {QColor(0xBD, 0xBD, 0xBD), QColor(0x5A, 0x5A, 0x5A)}},
            {role::hover, {QColor(0, 0, 0, 0x14), QColor(0xFF, 0xFF, 0xFF, 0x18)}},
            {role::pressed, {QColor(0, 0, 0, 0x30), QColor(0xFF, 0xFF, 0xFF, 0x30)}},
            {role::selection, {QColor(0x29, 0x62, 0xFF, 0x40), QColor(0x5C, 0x8A, 0xFF, 0x50)}},
            {role::separator, {QColor(0xE3, 0xE3, 0xE3), QColor(0x00, 0x00, 0x00)}},
            {role::shadow, {QColor(0, 0, 0, 0x33), QColor(0, 0, 0, 0x66)}},
            {role::error, {QColor(0xE5, 0x39, 0x35), QColor(0xF4, 0x43, 0x36)}},
        };
        const auto it = colors.constFind(name);
        // An unknown name gives a fully transparent colour, not an error; blended over another
        // colour it changes nothing.
        if (it == colors.constEnd()) return QColor(0, 0, 0, 0);
        return variant == ThemeVariant::Dark ? it->dark : it->light;
    }

    // Only family kind, weight and slant are chosen here; the size stays that of the system font.
    QFont Font(TextStyle style) const override {
        QFont font = style.monospace ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                     : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setBold(style.bold);
        font.setItalic(style.italic);
        return font;
    }

    QIcon Icon(const QString& name) const override { return QIcon::fromTheme(name); }

    double Size(const QString& name) const override {
        static const QHash<QString, double> sizes = {
            {size::padding, 6},
            {size::text, 14},
            {size::inputRadius, 5},
        };
        // An unknown name gives 0, so a misspelt size shows up as missing space or square corners.
        return sizes.value(name, 0.0);
    }
};

class InkTheme final : public Theme {
  public:
    // The fallback is used without a check, so it must not be null; inkTheme replaces a null one
    // by the default theme.
    explicit InkTheme(std::shared_ptr<const Theme> fallback) : fallback_(std::move(fallback)) {}

    QColor Color(const QString& name, ThemeVariant /*variant*/) const override {
        // Exact, case-sensitive match; the variant does not matter.
        if (name == role::background) return QColor(0xF6, 0xF1, 0xE7);
        if (name == role::button) return QColor(0x1E, 0x3A, 0x2F);
        if (name == role::primary) return QColor(0x1E, 0x3A, 0x2F);
        if (name == role::foreground) return QColor(0x1C, 0x19, 0x14);
        if (name == role::inputBackground) return QColor(0xFF, 0xFA, 0xF2);
        // The five colours above are light ones in both variants, so every other colour must
        // suit them: a dark variant's placeholder or separator would vanish on the light fills.
        return fallback_->Color(name, ThemeVariant::Light);
    }
    QFont Font(TextStyle style) const override { return fallback_->Font(style); }
    QIcon Icon(const QString& name) const override { return fallback_->Icon(name); }
    double Size(const QString& name) const override { return fallback_->Size(name); }

  private:
    std::shared_ptr<const Theme> fallback_;
};

// The initial values make currentTheme and currentVariant usable before installTheme has run.
struct Installed {
    std::shared_ptr<const Theme> theme = defaultTheme();
    ThemeVariant variant = ThemeVariant::Light;
};

Installed& installed() {
    // A local static is built on first use, so it does not depend on the order in which other
    // files' globals are set up.
    static Installed state;
    return state;
}

// An opaque colour: `overlay` drawn over `base`.
QColor blend(const QColor& base, const QColor& overlay) {
    // Each channel is mixed by the overlay's alpha. The light hover colour is black with alpha
    // 0x14, about 0.08, so a red of 246 becomes about 227. The base's own alpha is ignored.
    const double a = overlay.alphaF();
    return QColor::fromRgbF(float(base.redF() * (1 - a) + overlay.redF() * a),
                            float(base.greenF() * (1 - a) + overlay.greenF() * a),
                            float(base.blueF() * (1 - a) + overlay.blueF() * a));
}

QPalette paletteFor(const Theme& t, ThemeVariant v) {
    const QColor background = t.Color(role::background, v);
    const QColor foreground = t.Color(role::foreground, v);
    const QColor input = t.Color(role::inputBackground, v);
    const QColor primary = t.Color(role::primary, v);
    const QColor disabled = t.Color(role::disabled, v);

    QPalette p;
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, foreground);
    p.setColor(QPalette::Base, input);
    // Every second row gets the input fill with the hover tint laid over it; the tint is
    // translucent and must be blended to give a solid fill.
    p.setColor(QPalette::AlternateBase, blend(input, t.Color(role::hover, v)));
    p.setColor(QPalette::Text, foreground);
    // Fusion also fills scroll bars, tabs and headers with the Button role; those stay light.
    // Push buttons take the theme's button colour from the style (InkStyle).
    p.setColor(QPalette::Button, blend(background, t.Color(role::hover, v)));
    p.setColor(QPalette::ButtonText, foreground);
    p.setColor(QPalette::BrightText, t.Color(role::error, v));
    p.setColor(QPalette::Highlight, primary);
    // Selected text takes the background colour because it stands on the primary colour:
    // near-white on blue in the default light variant, near-black on a paler blue in the dark one.
    p.setColor(QPalette::HighlightedText, background);
    p.setColor(QPalette::Link, primary);
    p.setColor(QPalette::LinkVisited, primary);
    p.setColor(QPalette::PlaceholderText, t.Color(role::placeholder, v));
    p.setColor(QPalette::ToolTipBase, input);
    p.setColor(QPalette::ToolTipText, foreground);
    p.setColor(QPalette::Light, background.lighter(110));
    p.setColor(QPalette::Midlight, blend(background, t.Color(role::hover, v)));
    p.setColor(QPalette::Mid, t.Color(role::inputBorder, v));
    p.setColor(QPalette::Dark, t.Color(role::inputBorder, v).darker(130));
    p.setColor(QPalette::Shadow, t.Color(role::shadow, v));
    // setColor without a group writes all groups, so the disabled colours must come after the
    // general ones above or they would be overwritten.
    for (auto r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, r, disabled);
    return p;
}

// Fusion with the theme's flat look: push buttons filled exactly with the button colour
// (Fusion's own bevel is a gradient), selectors filled with the input background while neither
// focused nor under the pointer, and the selected tab's caption and marker in the primary
// colour. Entries already take their focus outline from the palette's highlight.
class InkStyle final : public QProxyStyle {
  public:
    // The colours are copied out and the theme itself is not kept, so another theme or variant
    // needs a new style object; installTheme makes one. The proxy takes ownership of the Fusion
    // style.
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
            // The states are tried in order of weight: disabled beats pressed or checked, which
            // beats hover. Hover multiplies the brightness by 1.35, so the ink theme's strongest
            // channel goes from 58 to about 78; a translucent black would hardly show on so dark a
            // fill.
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
            // Half a pixel inside the rectangle, so that the smoothed edge is not cut off at the
            // border.
            painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), radius_,
                                     radius_);
            // The focus ring uses the caption colour, which stands out on the fill. Inset by 2.5,
            // its one-pixel line covers whole pixels, and the radius shrinks by 2, from 5 to 3, so
            // that its corners run alongside the button's.
            if (option->state & State_HasFocus) {
                painter->setPen(QPen(buttonCaption_, 1));
                painter->setBrush(Qt::NoBrush);
                painter->drawRoundedRect(QRectF(option->rect).adjusted(2.5, 2.5, -2.5, -2.5),
                                         radius_ - 2, radius_ - 2);
            }
            painter->restore();
            // Going on to the base class would paint Fusion's bevel over the flat fill.
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    // Flat buttons get room around their captions, which Fusion's bevel otherwise provides.
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        // Adds 8 pixels on the left and right and 2 above and below: a button that Fusion sizes at
        // 60 by 22 becomes 76 by 26.
        if (type == CT_PushButton) result += QSize(16, 4);
        return result;
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        if (control == CC_ComboBox) {
            if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
                // The option is const and belongs to the caller, so a copy carries the changed
                // palette to Fusion. Everything else in it, such as the rectangle and the state,
                // stays as given.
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
                // Set for all colour groups, so a disabled button's caption also uses this colour,
                // on the disabled fill, and not the palette's grey, which is that same fill
                // colour.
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
        // Only the selected tab's caption needs a changed palette; the others fall through to
        // Fusion with the option untouched.
        if (element == CE_TabBarTabLabel && (option->state & State_Selected)) {
            if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option)) {
                QStyleOptionTab copy = *tab;
                // The style keeps no primary colour of its own: paletteFor stored it in the
                // Highlight role, and drawFlatTab takes its marker from there too.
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
        // The active flag is part of the key because one source palette yields two results, with
        // and without the hover tint.
        const auto key = std::pair(source.cacheKey(), active);
        auto it = comboPalettes_.find(key);
        if (it == comboPalettes_.end()) {
            // Emptied before the new entry goes in, so the map holds at most 64 palettes. A
            // returned reference lasts only until a later call clears the map; drawComplexControl
            // copies from it at once.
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
        // The hover tint is left off the selected tab, which its marker already sets apart.
        painter->fillRect(tab.rect, (tab.state & State_MouseOver) && !(tab.state & State_Selected)
                                        ? blend(background, hover_)
                                        : background);
        if (!(tab.state & State_Selected)) return;
        QRect marker = tab.rect;
        // South tabs hang below their content, so their marker is on the top edge. Otherwise it
        // takes the last two rows: with top 0 and height 30, bottom() is 29 and the marker covers
        // rows 28 and 29.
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
    // Mutable because the drawing methods that fill it are const.
    mutable std::map<std::pair<qint64, bool>, QPalette> comboPalettes_;
};

} // namespace

// One object serves all callers, and the static keeps a share of it until the program ends.
std::shared_ptr<const Theme> defaultTheme() {
    static const auto theme = std::make_shared<const DefaultTheme>();
    return theme;
}

std::shared_ptr<const Theme> inkTheme(std::shared_ptr<const Theme> fallback) {
    return std::make_shared<const InkTheme>(fallback ? std::move(fallback) : defaultTheme());
}

ThemeVariant systemVariant() {
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255. A window colour of 0x171718 has about 23 and counts as dark;
    // 0xFAFAFA has 250 and counts as light.
    return window.lightness() < 128 ? ThemeVariant::Dark : ThemeVariant::Light;
}

// The theme must not be null, as it is dereferenced here and in currentTheme. The variant is taken
// first because systemVariant reads the application's palette, which the last line replaces.
void installTheme(QApplication& app, std::shared_ptr<const Theme> theme) {
    auto& state = installed();
    state.variant = systemVariant();
    state.theme = std::move(theme);
    // From here on the moved-from parameter is empty, so the theme is read from the record. The
    // application takes ownership of the style, and the palette follows it so that the theme's
    // colours have the last word.
    app.setStyle(new InkStyle(*state.theme, state.variant));
    app.setPalette(paletteFor(*state.theme, state.variant));
}

// The reference points into the shared record, so it should not be kept across another
// installTheme, which may release the theme.
const Theme& currentTheme() {
    return *installed().theme;
}

ThemeVariant currentVariant() {
    return installed().variant;
}

int themePadding() {
    return int(currentTheme().Size(size::padding));
}

QLabel* titleText() {
    auto* label = new QLabel(QStringLiteral("Vellmore"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    label->setContentsMargins(0, 0, 0, 0);
    // Starts from the application's default font; size and weight are then fixed in pixels, apart
    // from the theme's text styles.
    QFont font;
    font.setPixelSize(titlePixelSize);
    font.setBold(true);
    font.setItalic(false);
    font.setUnderline(false);
    markFixedHeading(label, font);
    // A copy of the label's own palette, with only the text colour changed; the title therefore
    // has the same colour in each theme and variant.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, titleColor);
    label->setPalette(palette);
    label->setForegroundRole(QPalette::WindowText);
    return label;
}

} // namespace vellmore::app
