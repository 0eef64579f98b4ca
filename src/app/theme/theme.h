// Colour themes. A Theme answers colours by role name and light/dark variant, and fonts,
// icons and sizes; installTheme turns the installed theme into the application's palette and
// style under Fusion. The themes are in theme.cpp, the installed one in theme_install.cpp (with
// the palette mapping in palette.cpp and the style in ink_style.cpp).
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

#include <memory>

class QApplication;

namespace vellmore::app {

enum class ThemeVariant { Light, Dark };

struct TextStyle {
    bool bold = false;
    bool italic = false;
    bool monospace = false;
};

class Theme {
  public:
    virtual ~Theme() = default;
    virtual QColor Color(const QString& name, ThemeVariant variant) const = 0;
    virtual QFont Font(TextStyle style) const = 0;
    virtual QIcon Icon(const QString& name) const = 0;
    virtual double Size(const QString& name) const = 0;
};

// Colour role names, as the themes spell them.
namespace role {
inline const QString background = QStringLiteral("background");
inline const QString button = QStringLiteral("button");
inline const QString primary = QStringLiteral("primary");
inline const QString foreground = QStringLiteral("foreground");
inline const QString inputBackground = QStringLiteral("inputBackground");
inline const QString inputBorder = QStringLiteral("inputBorder");
inline const QString placeholder = QStringLiteral("placeholder");
inline const QString disabled = QStringLiteral("disabled");
inline const QString hover = QStringLiteral("hover");
inline const QString pressed = QStringLiteral("pressed");
inline const QString shadow = QStringLiteral("shadow");
inline const QString error = QStringLiteral("error");
} // namespace role

// Size names.
namespace size {
inline const QString padding = QStringLiteral("padding");
inline const QString inputRadius = QStringLiteral("inputRadius");
} // namespace size

// The toolkit's default look in a light and a dark variant. Unknown role names answer a fully
// transparent colour; unknown size names answer 0.
std::shared_ptr<const Theme> defaultTheme();

// The application's theme: the five roles background, button, primary, foreground and
// inputBackground (exact names, letter case counting) have fixed light colours in both
// variants; every other colour comes from `fallback`'s light variant, whatever the variant
// asked for, so that it suits the five.
std::shared_ptr<const Theme> inkTheme(std::shared_ptr<const Theme> fallback = defaultTheme());

// The Night reading theme: the ink family in the dark. Fixed colours for the five ink roles and
// for inputBorder, placeholder, disabled, hover, pressed, shadow and error, the same in both
// variants; every other colour from `fallback`'s dark variant. Every text and background pair
// the palette and the style draw with reads at 4.5:1 or more.
std::shared_ptr<const Theme> nightTheme(std::shared_ptr<const Theme> fallback = defaultTheme());

// The variant the desktop is in, judged from the platform's own palette as it was before the
// first installTheme (the application palette is the theme's from then on).
ThemeVariant systemVariant();

// Makes `theme` the application's theme: Fusion style with flat buttons, and the palette, for
// button, entry, selector and tab colours. Call before any window exists; called again while
// windows exist, every widget takes the new colours at once.
void installTheme(QApplication& app, std::shared_ptr<const Theme> theme);

// The installed theme (the default theme until installTheme runs) and its variant.
const Theme& currentTheme();
ThemeVariant currentVariant();
// True while the installed theme is the Night theme.
bool nightThemeInForce();

// The theme's padding, the one spacing used between widgets.
int themePadding();

} // namespace vellmore::app
