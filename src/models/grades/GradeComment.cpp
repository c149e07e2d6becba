/*
 * Cleans and caps comments and group names, and joins them into one line for display. Names and
 * comments follow the same path: trim, treat blank as none, then cut with prefix.
 */
#include "models/grades/GradeComment.h"

#include "models/common/TextRules.h"

namespace GradeComment {

QString prefix(const QString& text, int maxBytes)
{
    if (text.toUtf8().size() <= maxBytes) {
        return text;
    }
    QString out;
    qsizetype total = 0;
    // Stops at the first character that does not fit, even if a later one would, so the result is
    // a true beginning. With a limit of 4, "abcé" gives "abc", because é takes two bytes (3 + 2 =
    // 5).
    for (const QString& character : TextRules::graphemes(text)) {
        const qsizetype size = character.toUtf8().size();
        if (total + size > maxBytes) {
            break;
        }
        total += size;
        out += character;
    }
    return out;
}

std::optional<QString> normalizedName(const std::optional<QString>& name)
{
    if (!name) {
        return std::nullopt;
    }
    // Trimmed before the cut, so outer white space uses up none of the byte limit.
    const QString trimmed = TextRules::trimSpaceAndNewlines(*name);
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return prefix(trimmed, nameMaxBytes);
}

QString groupLabel(const std::optional<QString>& name, int number)
{
    if (const auto normalized = normalizedName(name)) {
        return *normalized;
    }
    return QStringLiteral("Groupe ") + QString::number(number);
}

namespace {

std::optional<QString> normalizedComment(const std::optional<QString>& comment)
{
    if (!comment) {
        return std::nullopt;
    }
    const QString trimmed = TextRules::trimSpaceAndNewlines(*comment);
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return prefix(trimmed, commentMaxBytes);
}

} // namespace

QString display(const std::optional<QString>& groupLabel,
    const std::optional<QString>& group,
    const std::optional<QString>& personal)
{
    // Each comment is capped separately, so the joined line can exceed commentMaxBytes.
    const auto groupComment = normalizedComment(group);
    const auto personalComment = normalizedComment(personal);
    // The group label is dropped as well, as it only introduces a group comment.
    if (!groupComment) {
        return personalComment.value_or(QString());
    }
    QString line = *groupComment;
    // Label "Groupe 2", group comment "Bien" and personal comment "Bravo" give "Groupe 2 · Bien —
    // Bravo".
    if (groupLabel) {
        line = *groupLabel + QStringLiteral(" \u00B7 ") + line;
    }
    if (personalComment) {
        line += QStringLiteral(" \u2014 ") + *personalComment;
    }
    return line;
}

} // namespace GradeComment
