/*
 * Turns a theme's role colours into the application's QPalette. Translucent roles such as hover
 * are flattened through blend against the surface they lie on before they enter the button and
 * alternate-row colours. The normal colours are set first and the disabled text colours last, an
 * order the result depends on.
 */
#include "theme/palette.h"

namespace vellmore::app {

// An opaque colour: `overlay` drawn over `base`.
QColor blend(const QColor& base, const QColor& overlay) {
    // The overlay's alpha weighs each channel, and the base's own alpha is dropped. White at alpha
    // 0x14 (20/255, about 0.078) over a channel of 0x1F gives 31 * 0.922 + 255 * 0.078, about 49.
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
    p.setColor(QPalette::AlternateBase, blend(input, t.Color(role::hover, v)));
    p.setColor(QPalette::Text, foreground);
    // Fusion also fills scroll bars, tabs and headers with the Button role; those stay light.
    // Push buttons take the theme's button colour from the style (InkStyle).
    p.setColor(QPalette::Button, blend(background, t.Color(role::hover, v)));
    p.setColor(QPalette::ButtonText, foreground);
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
    p.setColor(QPalette::Mid, t.Color(role::inputBorder, v));
    p.setColor(QPalette::Dark, t.Color(role::inputBorder, v).darker(130));
    p.setColor(QPalette::Shadow, t.Color(role::shadow, v));
    // The two-argument setColor above writes every colour group, Disabled included, so this loop
    // must come after it or the disabled text would take the foreground again.
    for (auto r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, r, disabled);
    return p;
}

} // namespace vellmore::app
