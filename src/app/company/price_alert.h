// Price alerts of watched symbols: "tell me when the change passes ±N %" or "when the price
// crosses X". Each alert remembers which side of its threshold the last readable quote stood
// on; a quote on the other side is a crossing, told once, and the alert stays quiet until a
// quote crosses back. Numbers are read from the texts the server wrote (readQuoteNumber); a
// quote whose numbers do not read changes nothing. Pure logic, no widgets.
#pragma once

#include <QString>

#include <optional>

namespace vellmore::app {

enum class AlertKind {
    ChangePasses = 1, // the day's change in percent passes ±threshold
    PriceCrosses = 2, // the price crosses threshold, either way
};

// Where a quote stood against an alert's threshold.
enum class AlertSide {
    Unknown = 0, // no readable quote yet (a price alert waits for one before it can cross)
    Within = 1,  // change alert: |change| below the threshold
    Beyond = 2,  // change alert: |change| at or past the threshold
    Below = 3,   // price alert: price below the threshold
    Above = 4,   // price alert: price at or above the threshold
};

struct PriceAlert {
    AlertKind kind = AlertKind::ChangePasses;
    double threshold = 0; // percent (> 0) or price (> 0)
    AlertSide side = AlertSide::Unknown;

    bool operator==(const PriceAlert&) const = default;
};

// The quote's texts an alert reads.
struct AlertQuote {
    QString name; // the company's name, or empty
    QString symbol;
    QString price;
    QString currency;
    QString change;
    QString changePct;
};

// The change in percent: ChangePct as written ("+1.2%", "-0,8 %"), or, when that does not read,
// Change against the price before it (Price - Change). Nothing when neither reads.
std::optional<double> changePercent(const AlertQuote& quote);

// The side this quote stands on; Unknown when its numbers do not read.
AlertSide sideOf(const PriceAlert& alert, const AlertQuote& quote);

// What a new quote does to an alert: its side from now on, and whether it crossed (the notice
// to send). A change alert crosses when it goes from Within (or Unknown) to Beyond; a price
// alert when it goes from one known side to the other. An unreadable quote keeps the side.
struct AlertStep {
    AlertSide side = AlertSide::Unknown;
    bool crossed = false;
};
AlertStep stepAlert(const PriceAlert& alert, const AlertQuote& quote);

// A new alert, its side taken from the quote on show, so what the person already sees is not
// told again.
PriceAlert newAlert(AlertKind kind, double threshold, const AlertQuote& current);

// "±3 %" or "3.5": the threshold as the person reads it (C locale, no trailing zeros).
QString thresholdText(const PriceAlert& alert);
// A short note for the watchlist: "alert ±3 %", "alert at 3.5".
QString alertNote(const PriceAlert& alert);

// The notice of a crossing, plain text: its summary and its body.
QString alertNoticeSummary(const AlertQuote& quote);
QString alertNoticeBody(const PriceAlert& alert, AlertSide side, const AlertQuote& quote);

// A threshold as typed: a positive number as quotes write them ("3", "3,5", "1 234.5"), with
// an optional "%" after it and "±" or "+" before it. Nothing for anything else.
std::optional<double> readThreshold(const QString& text);

} // namespace vellmore::app
