/*
 * Defines the two themes and applies the chosen one to the whole application. A theme answers
 * questions by name about colours, fonts, icons and sizes; installTheme turns those answers into a
 * palette and a style sheet and records the theme and variant in one shared state. currentTheme,
 * currentVariant and themePadding read that state later, so code that paints by hand, such as the
 * story delegate, follows the installed theme. The ink theme replaces a few colours and passes
 * every other question to its fallback.
 */
#include "theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHash>
#include <QLabel>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace vellmore::app {

namespace {

struct ColorPair {
    QColor light;
    QColor dark;
};

// The complete base theme, with a light and a dark value for each colour role it knows. Its tables
// are static and built on the first lookup, so later calls only search them.
class DefaultTheme final : public Theme {
public:
    QColor Color(const QString& name, ThemeVariant variant) const override {
        static const QHash<QString, ColorPair> colors = {
            {role::background, {QColor(0xFA, 0xFA, 0xFA), QColor(0x17, 0x17, 0x18)}},
            {role::button, {QColor(0xF5, 0xF5, 0xF5), QColor(0x28, 0x28, 0x2C)}},
            {role::primary, {QColor(0x29, 0x62, 0xFF), QColor(0x5C, 0x8A, 0xFF)}},
            {role::foreground, {QColor(0x21, 0x21, 0x21), QColor(0xF3, 0xF3, 0xF3)}},
            {role::inputBackground, {QColor(0xFF, 0xFF, 0xFF), QColor(0x20, 0x20, 0x23)}},
            {role::inputBorder, {QColor(0xD4, 0xCF, 0xC4), QColor(0x48, 0x48, 0x4C)}},
            {role::placeholder, {QColor(0x88, 0x88, 0x88), QColor(0xB2, 0xB2, 0xB2)}},
            {role::disabled, {QColor(0xBD, 0xBD, 0xBD), QColor(0x5A, 0x5A, 0x5A)}},
            {role::hover, {QColor(0, 0, 0, 0x14), QColor(0xFF, 0xFF, 0xFF, 0x18)}},
            {role::pressed, {QColor(0, 0, 0, 0x30), QColor(0xFF, 0xFF, 0xFF, 0x30)}},
            {role::selection, {QColor(0x29, 0x62, 0xFF, 0x40), QColor(0x5C, 0x8A, 0xFF, 0x50)}},
            {role::separator, {QColor(0xE3, 0xE3, 0xE3), QColor(0x00, 0x00, 0x00)}},
            {role::shadow, {QColor(0, 0, 0, 0x33), QColor(0, 0, 0, 0x66)}},
            {role::error, {QColor(0xE5, 0x39, 0x35), QColor(0xF4, 0x43, 0x36)}},
        };
        const auto it = colors.constFind(name);
        // An unknown role gives a fully transparent colour, not an invalid one, so it paints
        // nothing where alpha is honoured.
        if (it == colors.constEnd()) return QColor(0, 0, 0, 0);
        return variant == ThemeVariant::Dark ? it->dark : it->light;
    }

    QFont Font(TextStyle style) const override {
        // Family and point size come from the system; only weight and slant follow the requested
        // style. The size::text entry below is not applied here.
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
        // An unknown size name gives 0, which callers cannot tell from a real size of zero.
        return sizes.value(name, 0.0);
    }
};

// A layer over another theme: five colours are fixed for both variants, and the rest still depend
// on the variant through the fallback. The fallback is called without a check, so it must not be
// null; inkTheme sees to that.
class InkTheme final : public Theme {
public:
    explicit InkTheme(std::shared_ptr<const Theme> fallback) : fallback_(std::move(fallback)) {}

    QColor Color(const QString& name, ThemeVariant variant) const override {
        // Exact, case-sensitive match; the variant does not matter for these five.
        if (name == role::background) return QColor(0xF6, 0xF1, 0xE7);
        if (name == role::button) return QColor(0x1E, 0x3A, 0x2F);
        if (name == role::primary) return QColor(0x1E, 0x3A, 0x2F);
        if (name == role::foreground) return QColor(0x1C, 0x19, 0x14);
        if (name == role::inputBackground) return QColor(0xFF, 0xFA, 0xF2);
        return fallback_->Color(name, variant);
    }
    QFont Font(TextStyle style) const override { return fallback_->Font(style); }
    QIcon Icon(const QString& name) const override { return fallback_->Icon(name); }
    double Size(const QString& name) const override { return fallback_->Size(name); }

private:
    std::shared_ptr<const Theme> fallback_;
};

// Starts with the default theme and the light variant, so currentTheme and themePadding work even
// before installTheme has run.
struct Installed {
    std::shared_ptr<const Theme> theme = defaultTheme();
    ThemeVariant variant = ThemeVariant::Light;
};

// The state is created on first use, which avoids depending on the order in which static objects
// are set up.
Installed& installed() {
    static Installed state;
    return state;
}

// An opaque colour: `overlay` drawn over `base`.
QColor blend(const QColor& base, const QColor& overlay) {
    // Weighs each channel by the overlay's alpha and ignores any alpha in `base`. Black at alpha
    // 0x14 over white: a = 20/255, about 0.078, so each channel becomes about 0.922, or 235.
    const double a = overlay.alphaF();
    return QColor::fromRgbF(float(base.redF() * (1 - a) + overlay.redF() * a),
                            float(base.greenF() * (1 - a) + overlay.greenF() * a),
                            float(base.blueF() * (1 - a) + overlay.blueF() * a));
}

// Maps the theme's roles onto Qt's palette roles. Widgets and delegates that draw from the palette
// get their colours here, while the controls named in styleSheetFor take theirs from the style
// sheet.
QPalette paletteFor(const Theme& t, ThemeVariant v) {
    const QColor background = t.Color(role::background, v);
    const QColor foreground = t.Color(role::foreground, v);
    const QColor input = t.Color(role::inputBackground, v);
    const QColor button = t.Color(role::button, v);
    const QColor primary = t.Color(role::primary, v);
    const QColor disabled = t.Color(role::disabled, v);

    QPalette p;
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, foreground);
    p.setColor(QPalette::Base, input);
    // The hover role is translucent, so it is mixed into the input colour first to give a solid
    // fill for alternate rows.
    p.setColor(QPalette::AlternateBase, blend(input, t.Color(role::hover, v)));
    p.setColor(QPalette::Text, foreground);
    p.setColor(QPalette::Button, button);
    // Captions sit on the dark button fill, so they take the background colour.
    p.setColor(QPalette::ButtonText, background);
    p.setColor(QPalette::BrightText, t.Color(role::error, v));
    p.setColor(QPalette::Highlight, primary);
    p.setColor(QPalette::HighlightedText, background);
    p.setColor(QPalette::Link, primary);
    p.setColor(QPalette::LinkVisited, primary);
    p.setColor(QPalette::PlaceholderText, t.Color(role::placeholder, v));
    p.setColor(QPalette::ToolTipBase, input);
    p.setColor(QPalette::ToolTipText, foreground);
    p.setColor(QPalette::Light, background.lighter(110));
    p.setColor(QPalette::Midlight, blend(background, t.Color(role::hover, v)));
    // The story delegate draws the hairline between rows in Mid, so changing this role changes the
    // lists too.
    p.setColor(QPalette::Mid, t.Color(role::inputBorder, v));
    p.setColor(QPalette::Dark, t.Color(role::inputBorder, v).darker(130));
    p.setColor(QPalette::Shadow, t.Color(role::shadow, v));
    // Has to come after the calls above: setColor without a group writes all groups, the disabled
    // one included, and would undo these three.
    for (auto r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, r, disabled);
    return p;
}

QString styleSheetFor(const Theme& t, ThemeVariant v) {
    // HexRgb drops the alpha channel, so a translucent role must go through blend before it is
    // written; otherwise the black hover overlay would come out as solid black.
    const auto hex = [](const QColor& c) { return c.name(QColor::HexRgb); };
    const QColor input = t.Color(role::inputBackground, v);
    const QColor button = t.Color(role::button, v);
    const int radius = int(t.Size(size::inputRadius));
    // Each arg call fills the lowest-numbered markers still left: the first takes %1 to %6, the
    // radius takes %7 and the last takes %8 to %10. Adding, removing or reordering an argument
    // shifts those after it, so markers and calls must change together.
    return QStringLiteral(
               "QPushButton { background-color: %1; color: %2; border: 1px solid %1;"
               " border-radius: %7px; padding: 5px 14px; }"
               "QPushButton:hover { background-color: %3; border-color: %3; }"
               "QPushButton:pressed { background-color: %4; border-color: %4; }"
               "QPushButton:focus { border-color: %6; }"
               "QLineEdit { background-color: %5; color: %8; border: 1px solid %9;"
               " border-radius: %7px; padding: 4px 6px; }"
               "QLineEdit:focus { border-color: %6; }"
               "QComboBox { background-color: %5; color: %8; border: 1px solid %9;"
               " border-radius: %7px; padding: 3px 6px; }"
               "QComboBox:hover, QComboBox:focus { background-color: %10; }"
               "QComboBox:focus { border-color: %6; }"
               "QTabBar::tab { color: %8; padding: 7px 18px; border: none;"
               " border-top: 2px solid transparent; }"
               "QTabBar::tab:selected { color: %6; border-top: 2px solid %6; }"
               "QTabBar::tab:hover:!selected { background-color: %10; }")
        .arg(hex(button), hex(t.Color(role::background, v)), hex(button.lighter(135)),
             hex(button.darker(130)), hex(input), hex(t.Color(role::primary, v)))
        .arg(radius)
        .arg(hex(t.Color(role::foreground, v)), hex(t.Color(role::inputBorder, v)),
             hex(blend(input, t.Color(role::hover, v))));
}

} // namespace

std::shared_ptr<const Theme> defaultTheme() {
    // One shared instance serves every caller; the theme has no state that could change.
    static const auto theme = std::make_shared<const DefaultTheme>();
    return theme;
}

std::shared_ptr<const Theme> inkTheme(std::shared_ptr<const Theme> fallback) {
    // A null fallback is replaced by the default theme, so the result can always answer roles it
    // does not define itself.
    return std::make_shared<const InkTheme>(fallback ? std::move(fallback) : defaultTheme());
}

ThemeVariant systemVariant() {
    // Judges by the lightness of the application palette's window colour: #171718 has a lightness
    // of about 23, below 128, and counts as dark.
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128 ? ThemeVariant::Dark : ThemeVariant::Light;
}

// `theme` must not be null, since it is dereferenced below. The variant is read first, while the
// palette is still the one in force before this call; after setPalette the answer would reflect
// the theme being installed.
void installTheme(QApplication& app, std::shared_ptr<const Theme> theme) {
    auto& state = installed();
    state.variant = systemVariant();
    state.theme = std::move(theme);
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setPalette(paletteFor(*state.theme, state.variant));
    app.setStyleSheet(styleSheetFor(*state.theme, state.variant));
}

// The reference is good only while this theme stays installed; installing another may free it, so
// callers should ask again instead of keeping it.
const Theme& currentTheme() { return *installed().theme; }

ThemeVariant currentVariant() { return installed().variant; }

// Cuts any fraction off to whole pixels, and is looked up on each call so that a newly installed
// theme takes effect at once.
int themePadding() { return int(currentTheme().Size(size::padding)); }

// The label is returned without a parent, so the caller must place it in a layout or parent, or
// delete it.
QLabel* titleText() {
    auto* label = new QLabel(QStringLiteral("Vellmore"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    label->setContentsMargins(0, 0, 0, 0);
    QFont font = label->font();
    font.setBold(true);
    font.setItalic(false);
    font.setUnderline(false);
    // Set in pixels, so the title does not grow with the system's point size.
    font.setPixelSize(26);
    label->setFont(font);
    // Changes only the text colour in a copy of the label's palette. The application style sheet
    // has no QLabel rule, so this colour is the one that shows.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, titleColor);
    label->setPalette(palette);
    label->setForegroundRole(QPalette::WindowText);
    return label;
}

} // namespace vellmore::app
