/*
 * Turns the texts of a quote's change into a sign, an arrow, a word and an ink. Number reading is
 * the base: its value is reduced to a Direction, and the arrow, word and ink are each picked from
 * that Direction, empty or invalid where there is nothing to show. The text put on show is built
 * from the strings as they came, not from the number read. The contrast arithmetic stands apart
 * and works on any two opaque colours.
 */
#include "company/quote_change.h"

#include "theme/theme.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace vellmore::app {

namespace {

constexpr char16_t minusSign = 0x2212;

// Plain, no-break, thin and narrow no-break space.
bool isGroupSpace(QChar c) {
    return c == QChar(0x0020) || c == QChar(0x00A0) || c == QChar(0x2009) || c == QChar(0x202F);
}

// Undoes the sRGB curve of one channel in 0 to 1; near black that curve is a straight line, hence
// the two branches.
double linear(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

} // namespace

std::optional<double> readQuoteNumber(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    int i = 0;
    bool negative = false;
    if (t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-') || t[0] == QChar(minusSign)) {
        negative = t[0] != QLatin1Char('+');
        ++i;
    }
    // Digits and separators only; which separator is the decimal one is decided below.
    const QString body = t.mid(i);
    // A digit at both ends rules out ".5", "5." and "1.2%", and also a second sign as in "+-3".
    if (body.isEmpty() || !body[0].isDigit() || !body.back().isDigit()) return std::nullopt;
    int points = 0, commas = 0;
    for (const QChar c : body) {
        if (c == QLatin1Char('.'))
            ++points;
        else if (c == QLatin1Char(','))
            ++commas;
        else if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && !isGroupSpace(c))
            return std::nullopt;
    }
    if (points > 1) return std::nullopt;
    std::string plain;
    plain.reserve(std::size_t(body.size()));
    for (const QChar c : body) {
        if (isGroupSpace(c)) continue;
        if (c == QLatin1Char(',')) {
            // A lone comma with no point is a decimal comma ("12,5"); otherwise commas group.
            if (points == 0 && commas == 1) plain += '.';
            continue;
        }
        plain += char(c.unicode());
    }
    // from_chars ignores the locale, so the point written above is read the same everywhere. A
    // value too large for a double comes back as an error and so is not a number.
    double value = 0;
    const auto [end, ec] =
        std::from_chars(plain.data(), plain.data() + plain.size(), value, std::chars_format::fixed);
    if (ec != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

// "-0.00" reads as negative zero, which is neither above nor below 0, so it comes out Flat.
Direction changeDirection(const QString& change) {
    const auto v = readQuoteNumber(change);
    if (!v) return Direction::Unknown;
    if (*v > 0) return Direction::Up;
    if (*v < 0) return Direction::Down;
    return Direction::Flat;
}

QString directionArrow(Direction d) {
    switch (d) {
    case Direction::Up:
        return QStringLiteral("▲");
    case Direction::Down:
        return QStringLiteral("▼");
    case Direction::Flat:
        return QStringLiteral("=");
    case Direction::Unknown:
        break;
    }
    return {};
}

QString directionWord(Direction d) {
    switch (d) {
    case Direction::Up:
        return QStringLiteral("up");
    case Direction::Down:
        return QStringLiteral("down");
    case Direction::Flat:
        return QStringLiteral("unchanged");
    case Direction::Unknown:
        break;
    }
    return {};
}

QString changeValues(const QString& change, const QString& changePct) {
    QString text = change;
    if (!changePct.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("(") +
                changePct + QStringLiteral(")");
    return text;
}

// The arrow hangs on the change alone: an empty change with "+1.2%" gives "(+1.2%)" and no arrow.
QString changeText(const QString& change, const QString& changePct) {
    const QString text = changeValues(change, changePct);
    const QString arrow = directionArrow(changeDirection(change));
    if (arrow.isEmpty()) return text;
    return arrow + QStringLiteral(" ") + text;
}

// Night is accepted before any colour is read; otherwise both colours must match exactly, so a
// theme that alters either one does not count.
bool inkThemeInForce() {
    if (nightThemeInForce()) return true;
    const Theme& t = currentTheme();
    const ThemeVariant v = currentVariant();
    return t.Color(role::background, v) == QColor(0xF6, 0xF1, 0xE7) &&
           t.Color(role::foreground, v) == QColor(0x1C, 0x19, 0x14);
}

// Picks between the two sets of inks by Night alone; whether an ink theme is in force is for the
// caller to ask first.
QColor changeInk(Direction d) {
    const bool night = nightThemeInForce();
    switch (d) {
    case Direction::Up:
        return night ? QColor(0x86, 0xD6, 0x9E) : QColor(0x1B, 0x6E, 0x3C);
    case Direction::Down:
        return night ? QColor(0xFF, 0x9C, 0x91) : QColor(0xB3, 0x26, 0x1E);
    case Direction::Flat:
    case Direction::Unknown:
        break;
    }
    return {};
}

// The lighter colour goes on top, so the order of the arguments does not matter: white and black
// give 1.05 / 0.05 = 21, equal colours give 1.
double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace vellmore::app
