// The themes themselves: the toolkit's default look and the ink theme over it.
#include "theme/theme.h"

#include <QFontDatabase>
#include <QHash>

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
            {role::shadow, {QColor(0, 0, 0, 0x33), QColor(0, 0, 0, 0x66)}},
            {role::error, {QColor(0xE5, 0x39, 0x35), QColor(0xF4, 0x43, 0x36)}},
        };
        const auto it = colors.constFind(name);
        if (it == colors.constEnd()) return QColor(0, 0, 0, 0);
        return variant == ThemeVariant::Dark ? it->dark : it->light;
    }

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
            {size::inputRadius, 5},
        };
        return sizes.value(name, 0.0);
    }
};

// A theme of its own colours over `fallback`, whose fonts, icons and sizes it keeps.
class ColorsOver : public Theme {
  public:
    explicit ColorsOver(std::shared_ptr<const Theme> fallback) : fallback_(std::move(fallback)) {}
    QFont Font(TextStyle style) const override { return fallback_->Font(style); }
    QIcon Icon(const QString& name) const override { return fallback_->Icon(name); }
    double Size(const QString& name) const override { return fallback_->Size(name); }

  protected:
    std::shared_ptr<const Theme> fallback_;
};

class InkTheme final : public ColorsOver {
  public:
    using ColorsOver::ColorsOver;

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
};

// The ink family in the dark: cream ink on a green-black paper, light sage for the buttons and
// the primary marks, so their captions take the paper colour as the ink theme's do.
class NightTheme final : public ColorsOver {
  public:
    using ColorsOver::ColorsOver;

    QColor Color(const QString& name, ThemeVariant /*variant*/) const override {
        static const QHash<QString, QColor> colors = {
            {role::background, QColor(0x16, 0x1D, 0x19)},
            {role::button, QColor(0xA8, 0xD1, 0xBA)},
            {role::primary, QColor(0x9B, 0xCB, 0xB0)},
            {role::foreground, QColor(0xEC, 0xE5, 0xD5)},
            {role::inputBackground, QColor(0x1F, 0x29, 0x23)},
            {role::inputBorder, QColor(0x4A, 0x57, 0x4F)},
            {role::placeholder, QColor(0xA3, 0xAC, 0xA4)},
            {role::disabled, QColor(0x8E, 0x9A, 0x92)},
            {role::hover, QColor(0xFF, 0xFF, 0xFF, 0x14)},
            {role::pressed, QColor(0xFF, 0xFF, 0xFF, 0x30)},
            {role::shadow, QColor(0, 0, 0, 0x80)},
            {role::error, QColor(0xFF, 0x8F, 0x85)},
        };
        const auto it = colors.constFind(name);
        if (it != colors.constEnd()) return *it;
        return fallback_->Color(name, ThemeVariant::Dark);
    }
};

} // namespace

std::shared_ptr<const Theme> nightTheme(std::shared_ptr<const Theme> fallback) {
    return std::make_shared<const NightTheme>(fallback ? std::move(fallback) : defaultTheme());
}

bool nightThemeInForce() {
    return dynamic_cast<const NightTheme*>(&currentTheme()) != nullptr;
}

std::shared_ptr<const Theme> defaultTheme() {
    static const auto theme = std::make_shared<const DefaultTheme>();
    return theme;
}

std::shared_ptr<const Theme> inkTheme(std::shared_ptr<const Theme> fallback) {
    return std::make_shared<const InkTheme>(fallback ? std::move(fallback) : defaultTheme());
}

} // namespace vellmore::app
