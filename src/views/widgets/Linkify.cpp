/*
 * Turns free text into HTML in which recognised addresses are links. A pattern proposes
 * candidates, their trailing punctuation is cut, a missing scheme is added, and isAllowed has the
 * last word; a refused candidate stays ordinary text. toHtml then walks the links in text order
 * and escapes the stretches between them as well as the links themselves.
 */
#include "views/widgets/Linkify.h"

#include <QRegularExpression>

namespace Linkify {

namespace {

QString trimmedTail(const QString& candidate)
{
    static const QString trailing = QStringLiteral(".,;:!?'\")]}>»");
    QString result = candidate;
    while (!result.isEmpty() && trailing.contains(result.back())) {
        // Keep a closing bracket that closes one opened inside the address.
        const QChar last = result.back();
        // For "a_(b))." the full stop goes, then one bracket, as 1 opening is fewer than 2
        // closing; at "a_(b)" the counts are equal and the trimming stops.
        if (last == QLatin1Char(')') && result.count(QLatin1Char('(')) >= result.count(QLatin1Char(')'))) {
            break;
        }
        result.chop(1);
    }
    return result;
}

} // namespace

bool isAllowed(const QUrl& url)
{
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto")) {
        // A mailto address has no host: the recipient is in the path.
        return !url.path().isEmpty();
    }
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

QList<Link> find(const QString& text)
{
    // The lookbehind stops a match from starting inside a word or just after "@" or a dot. With
    // Unicode properties on, accented letters count as word characters too.
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<![\w@.])(?:(?:https?://|www\.)[^\s<>"]+|mailto:[^\s<>"]+|[\w.+-]+@[\w-]+(?:\.[\w-]+)+))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QList<Link> links;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString shown = trimmedTail(match.captured(0));
        if (shown.isEmpty()) {
            continue;
        }
        QString address = shown;
        const QString lower = shown.toLower();
        if (lower.startsWith(QLatin1String("www."))) {
            address = QStringLiteral("http://") + shown;
        } else if (!lower.startsWith(QLatin1String("http")) && !lower.startsWith(QLatin1String("mailto:"))) {
            address = QStringLiteral("mailto:") + shown;
        }
        const QUrl target(address, QUrl::StrictMode);
        if (!isAllowed(target)) {
            continue;
        }
        // Trimming only shortens the end, so the match's start still holds; the length is that of
        // the text as typed, without an added scheme.
        links.append({ match.capturedStart(0), shown.size(), target });
    }
    return links;
}

QString toHtml(const QString& text)
{
    // The line breaks are replaced after the escaping, otherwise the "<br>" would itself be
    // escaped and shown as text. toHtmlEscaped leaves the single quote alone, hence the extra
    // replacement.
    auto escaped = [](QStringView part) {
        return part.toString()
            .toHtmlEscaped()
            .replace(QLatin1Char('\''), QLatin1String("&#39;"))
            .replace(QLatin1Char('\n'), QLatin1String("<br>"));
    };
    QString html;
    qsizetype position = 0;
    for (const Link& link : find(text)) {
        // Relies on links that are in order and do not overlap: a link at 3 of length 5 moves the
        // position to 8, where the next stretch begins.
        html += escaped(QStringView(text).mid(position, link.start - position));
        const QString href = QString::fromLatin1(link.target.toEncoded(QUrl::FullyEncoded))
                                 .toHtmlEscaped()
                                 .replace(QLatin1Char('\''), QLatin1String("&#39;"));
        html += QStringLiteral("<a href=\"") + href + QStringLiteral("\">")
            + escaped(QStringView(text).mid(link.start, link.length)) + QStringLiteral("</a>");
        position = link.start + link.length;
    }
    html += escaped(QStringView(text).mid(position));
    return html;
}

} // namespace Linkify
