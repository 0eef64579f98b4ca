// The markets and languages the wire's selectors offer, in their order; the option texts are
// the codes themselves.
#pragma once

#include <QString>
#include <QStringList>

namespace vellmore::app {

inline const QStringList& wireMarkets() {
    static const QStringList codes = {QStringLiteral("global"),  QStringLiteral("ee"),
                                      QStringLiteral("lv"),      QStringLiteral("lt"),
                                      QStringLiteral("nordics"), QStringLiteral("uk"),
                                      QStringLiteral("fr"),      QStringLiteral("us")};
    return codes;
}

inline const QStringList& wireLanguages() {
    static const QStringList codes = {QStringLiteral("en"), QStringLiteral("et"),
                                      QStringLiteral("fi"), QStringLiteral("sv"),
                                      QStringLiteral("fr"), QStringLiteral("de")};
    return codes;
}

} // namespace vellmore::app
