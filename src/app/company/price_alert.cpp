/*
 * Decides on which side of an alert's threshold a quote stands, when moving between sides counts
 * as a crossing, and how alerts and notices are worded. stepAlert() compares the side remembered
 * in the alert with the one sideOf() finds in the new quote; it changes nothing itself, so the
 * caller must store the returned side or the same crossing is reported again.
 */
#include "company/price_alert.h"

#include "company/quote_change.h"

#include <QLocale>

#include <cmath>

namespace vellmore::app {

namespace {

// The text without one "%" at its end (and the blanks before it).
QString withoutPercent(const QString& text) {
    // Trimmed before and after the cut: "3 % " becomes "3 %", then "3 ", then "3". A second "%"
    // would stay.
    QString t = text.trimmed();
    if (t.endsWith(QLatin1Char('%'))) t.chop(1);
    return t.trimmed();
}

QString number(double v) {
    return QLocale::c().toString(v, 'g', 12);
}

QString companyName(const AlertQuote& q) {
    return q.name.trimmed().isEmpty() ? q.symbol : q.name.simplified();
}

QString priceWithCurrency(const AlertQuote& q) {
    const QString price = q.price.simplified();
    const QString currency = q.currency.simplified();
    return currency.isEmpty() ? price : price + QLatin1Char(' ') + currency;
}

} // namespace

std::optional<double> changePercent(const AlertQuote& quote) {
    if (auto pct = readQuoteNumber(withoutPercent(quote.changePct))) return pct;
    const auto change = readQuoteNumber(quote.change);
    const auto price = readQuoteNumber(quote.price);
    if (!change || !price) return std::nullopt;
    // Price 103 and change 3 give 100 before, hence 3 %. A result of zero or less is refused
    // below, as it would divide by zero or turn the sign of the percentage.
    const double before = *price - *change;
    if (before <= 0) return std::nullopt;
    return *change / before * 100;
}

AlertSide sideOf(const PriceAlert& alert, const AlertQuote& quote) {
    switch (alert.kind) {
    case AlertKind::ChangePasses: {
        const auto pct = changePercent(quote);
        if (!pct) return AlertSide::Unknown;
        return std::abs(*pct) >= alert.threshold ? AlertSide::Beyond : AlertSide::Within;
    }
    case AlertKind::PriceCrosses: {
        const auto price = readQuoteNumber(quote.price);
        if (!price) return AlertSide::Unknown;
        return *price >= alert.threshold ? AlertSide::Above : AlertSide::Below;
    }
    }
    return AlertSide::Unknown;
}

AlertStep stepAlert(const PriceAlert& alert, const AlertQuote& quote) {
    const AlertSide now = sideOf(alert, quote);
    if (now == AlertSide::Unknown) return {alert.side, false};
    bool crossed = false;
    // With a change threshold of 3, the changes 2, 3.5, 4, 1, -3.1 give a crossing at 3.5 and at
    // -3.1; going back to 1 is silent but arms the alert again. A move from 3.5 straight to -4
    // stays Beyond and tells nothing. With a price threshold of 10, the prices 9.8, 10, 10.2, 9.9
    // cross at 10 and at 9.9.
    if (alert.kind == AlertKind::ChangePasses)
        crossed = now == AlertSide::Beyond && alert.side != AlertSide::Beyond;
    else
        crossed = alert.side != AlertSide::Unknown && now != alert.side;
    return {now, crossed};
}

PriceAlert newAlert(AlertKind kind, double threshold, const AlertQuote& current) {
    PriceAlert alert{kind, threshold, AlertSide::Unknown};
    // sideOf() reads only the kind and the threshold of the alert, so the Unknown set above does
    // not affect it. Unknown remains when the quote does not read.
    alert.side = sideOf(alert, current);
    return alert;
}

QString thresholdText(const PriceAlert& alert) {
    if (alert.kind == AlertKind::ChangePasses)
        return QStringLiteral("±") + number(alert.threshold) + QStringLiteral(" %");
    return number(alert.threshold);
}

QString alertNote(const PriceAlert& alert) {
    if (alert.kind == AlertKind::ChangePasses)
        return QStringLiteral("alert ") + thresholdText(alert);
    return QStringLiteral("alert at ") + thresholdText(alert);
}

QString alertNoticeSummary(const AlertQuote& quote) {
    return QStringLiteral("Vellmore: ") + quote.symbol.simplified();
}

QString alertNoticeBody(const PriceAlert& alert, AlertSide side, const AlertQuote& quote) {
    const QString who = companyName(quote);
    const QString price = priceWithCurrency(quote);
    if (alert.kind == AlertKind::ChangePasses) {
        QString change = quote.changePct.simplified();
        if (change.isEmpty())
            if (const auto pct = changePercent(quote))
                change = QLocale::c().toString(*pct, 'f', 2) + QLatin1Char('%');
        // One arg() call with all the texts fills the places in a single pass, so a "%2" inside a
        // company's name is not taken for a place.
        return QStringLiteral("%1 changed %2, past %3. Price %4.")
            .arg(who, change, thresholdText(alert), price);
    }
    // The side must be the new one, after the crossing; anything but Above reads as a fall.
    const QString way = side == AlertSide::Above ? QStringLiteral("rose to or above")
                                                 : QStringLiteral("fell below");
    return QStringLiteral("%1 %2 %3. Price %4.").arg(who, way, thresholdText(alert), price);
}

std::optional<double> readThreshold(const QString& text) {
    QString t = withoutPercent(text);
    if (t.startsWith(QStringLiteral("±")) || t.startsWith(QLatin1Char('+'))) t = t.mid(1).trimmed();
    const auto v = readQuoteNumber(t);
    // Written as !(v > 0) so that NaN is refused along with zero and negative numbers.
    if (!v || !(*v > 0) || !std::isfinite(*v)) return std::nullopt;
    return v;
}

} // namespace vellmore::app
