/*
 * Escapes text only when Qt would take it for markup; line-break tags go in after escaping, which
 * would otherwise turn them into visible text.
 */
#include "widgets/plain_tooltip.h"

#include <QTextDocument>

namespace vellmore::app {

QString plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QStringLiteral("<qt>") + escaped + QStringLiteral("</qt>");
}

} // namespace vellmore::app
