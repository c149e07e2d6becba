/*
 * Escapes only text that Qt could take for HTML; `white-space:pre` then keeps its spaces and line
 * breaks.
 */
#include "views/widgets/PlainToolTip.h"

#include <QTextDocument>

namespace PlainToolTip {

QString from(const QString& text)
{
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace PlainToolTip
