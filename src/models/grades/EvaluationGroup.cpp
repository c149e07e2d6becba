/*
 * Ties evaluation groups to their table and picks ids for new groups. Since groups are ordered by
 * id text, nextId adjusts a random UUID so that the new group lands last.
 */
#include "models/grades/EvaluationGroup.h"

const RecordSchema<EvaluationGroup>& EvaluationGroup::schema()
{
    static const RecordSchema<EvaluationGroup> s { QStringLiteral("evaluation_groups"),
        {
            column("id", &EvaluationGroup::id),
            column("evaluation_id", &EvaluationGroup::evaluationId),
            column("comment", &EvaluationGroup::comment),
            column("private_comment", &EvaluationGroup::privateComment),
            column("name", &EvaluationGroup::name),
        } };
    return s;
}

QString EvaluationGroup::nextId(const std::optional<QString>& greatestExistingId, const QString& freshUuid)
{
    if (!greatestExistingId || freshUuid > *greatestExistingId) {
        return freshUuid;
    }
    const QString head = greatestExistingId->left(8);
    if (head.size() != 8) {
        return freshUuid;
    }
    // Checked character by character because toULongLong ignores surrounding spaces and accepts a
    // 0x prefix in base 16.
    for (QChar c : head) {
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && !(c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            && !(c >= QLatin1Char('A') && c <= QLatin1Char('F'))) {
            return freshUuid;
        }
    }
    bool ok = false;
    const quint64 value = head.toULongLong(&ok, 16);
    // One more than ffffffff would need nine digits and break the fixed width.
    if (!ok || value >= 0xffffffffULL) {
        return freshUuid;
    }
    // A greatest id starting 0a3f00ff gives 0a3f0100, followed by the fresh UUID from its first
    // hyphen on. Lower-case digits sort after capitals, so the result comes later even when the
    // old id is in capitals.
    return QStringLiteral("%1").arg(value + 1, 8, 16, QLatin1Char('0')) + freshUuid.mid(8);
}
