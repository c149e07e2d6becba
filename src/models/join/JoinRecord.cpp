/*
 * Reduces table rows to records holding a table, an id and a natural key that can be compared
 * between two databases. Years and periods are read first, because other tables refer to them by
 * id while their keys need the label or type behind it. Each key table then builds its key from
 * its own columns. Rows without an id are dropped; rows with an empty key are kept, and the
 * planner counts them as unmatched.
 */
#include "models/join/JoinRecord.h"

#include "models/join/JoinValues.h"

namespace JoinService {

namespace {

// Keeps the borders between parts visible: without it, "ab" with "c" and "a" with "bc" would give
// the same key.
const QChar unitSeparator(0x1F);

// The trimmed text of a column; empty when absent.
QString part(const TextRow& row, const QString& column)
{
    const auto found = row.constFind(column);
    if (found == row.constEnd() || !found.value()) {
        return QString();
    }
    return found.value()->trimmed();
}

// The parts joined by U+001F, or empty as soon as one part is.
QString joined(std::initializer_list<QString> parts)
{
    QString out;
    bool first = true;
    for (const QString& p : parts) {
        // One missing part voids the whole key, since a partial key could match records that
        // differ in the missing part.
        if (p.isEmpty()) {
            return QString();
        }
        if (!first) {
            out += unitSeparator;
        }
        out += p;
        first = false;
    }
    return out;
}

} // namespace

QString ownTeacherKey()
{
    // The same text is used whichever side is keyed, so the two own teachers match even when their
    // e-mails differ. U+0001 is not white space, so trimming leaves it in place.
    return QString(QChar(0x01)) + QStringLiteral("me");
}

QList<JoinRecord> keyed(const KeyRows& rows, const std::optional<QString>& me)
{
    const QString idColumn = QStringLiteral("id");
    const QString yearColumn = QStringLiteral("year_id");
    const QString typeColumn = QStringLiteral("type");
    // A table missing from the rows gives an empty list, so the lookups below simply stay empty.
    const auto tableRows = [&rows](const QString& table) { return rows.value(table); };

    QHash<QString, QString> yearLabels;
    for (const TextRow& row : tableRows(QStringLiteral("academic_years"))) {
        const QString id = part(row, idColumn);
        // When an id occurs twice, the first row wins.
        if (!id.isEmpty() && !yearLabels.contains(id)) {
            yearLabels.insert(id, part(row, QStringLiteral("label")));
        }
    }
    QHash<QString, std::pair<QString, QString>> periods;
    for (const TextRow& row : tableRows(QStringLiteral("academic_periods"))) {
        const QString id = part(row, idColumn);
        if (!id.isEmpty() && !periods.contains(id)) {
            // The year labels must be complete by now, as the period's year id is resolved through
            // them.
            periods.insert(id, { yearLabels.value(part(row, yearColumn)), part(row, typeColumn) });
        }
    }
    // An empty id counts as no own teacher, and every teacher is then keyed by e-mail.
    const std::optional<QString> own = (me && !me->isEmpty()) ? me : std::nullopt;

    QList<JoinRecord> out;
    for (const QString& table : keyTables()) {
        const auto found = rows.constFind(table);
        if (found == rows.constEnd()) {
            continue;
        }
        for (const TextRow& row : found.value()) {
            const QString id = part(row, idColumn);
            if (id.isEmpty()) {
                continue;
            }
            QString key;
            if (table == QLatin1String("students")) {
                key = part(row, QStringLiteral("internal_code"));
            } else if (table == QLatin1String("branches")) {
                key = part(row, QStringLiteral("number"));
            } else if (table == QLatin1String("academic_years")) {
                key = part(row, QStringLiteral("label"));
            } else if (table == QLatin1String("academic_periods")) {
                // An unknown year id gives an empty label, which makes the whole key empty and
                // leaves the record unmatched.
                key = joined({ yearLabels.value(part(row, yearColumn)), part(row, typeColumn) });
            } else if (table == QLatin1String("year_level_groups")) {
                key = joined({ yearLabels.value(part(row, yearColumn)),
                    part(row, QStringLiteral("branch")),
                    part(row, QStringLiteral("level")) });
            } else if (table == QLatin1String("jury_sessions")) {
                key = joined({ yearLabels.value(part(row, yearColumn)),
                    periods.value(part(row, QStringLiteral("period_id"))).second,
                    part(row, typeColumn),
                    part(row, QStringLiteral("date")),
                    part(row, QStringLiteral("name")) });
            } else if (table == QLatin1String("teachers")) {
                if (own && id == *own) {
                    key = ownTeacherKey();
                } else {
                    key = part(row, QStringLiteral("email"));
                }
            } else {
                // The key tables not named above are expected to have a "code" column; a new table
                // without one would get empty keys and never match.
                key = part(row, QStringLiteral("code"));
            }
            out.append(JoinRecord { table, id, key });
        }
    }
    return out;
}

} // namespace JoinService
