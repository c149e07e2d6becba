/*
 * Checks and cleans the text of a single-line field. `accepted` throws what `refusal` reports and
 * otherwise returns the cleaned text, so both judge a field alike.
 */
#include "models/common/SingleLineText.h"

#include <QChar>

#include "models/common/TextRules.h"

namespace SingleLineText {

bool isDirectionControl(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString withoutControls(const QString& text)
{
    // Text without controls is returned as it is, without building a copy.
    bool clean = true;
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control) {
            clean = false;
            break;
        }
    }
    if (clean) {
        return text;
    }
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        // The tab is itself a control character, so it must be tested before the category drops
        // it.
        if (c == QLatin1Char('\t')) {
            kept.append(QLatin1Char(' '));
        } else if (c.category() != QChar::Other_Control) {
            kept.append(c);
        }
    }
    return kept;
}

std::optional<QString> refusal(const QString& text, const QString& field, int maximum)
{
    for (const char32_t c : text.toUcs4()) {
        if (isDirectionControl(c)) {
            return QStringLiteral("« %1 » contient un caractère qui inverse le sens de lecture du texte : retirez-le.")
                .arg(field);
        }
    }
    // The length is measured after cleaning, so dropped characters do not count against the limit,
    // while a tab counts as one space.
    const QString kept = withoutControls(text);
    // A text of no more code units than the limit has no more characters either.
    if (kept.size() > maximum && TextRules::graphemeCount(kept) > maximum) {
        return QStringLiteral("« %1 » est trop long (%2 caractères au plus).").arg(field).arg(maximum);
    }
    return std::nullopt;
}

QString accepted(const QString& text, const QString& field, int maximum)
{
    if (const std::optional<QString> refused = refusal(text, field, maximum)) {
        throw TextFieldError(*refused);
    }
    return withoutControls(text);
}

} // namespace SingleLineText
