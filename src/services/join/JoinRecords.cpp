#include <QJsonArray>

#include "db/Row.h"
#include "models/courses/CourseTeam.h"
#include "services/join/JoinService.h"
#include "services/sync/SyncExchange.h"

namespace JoinService {

QList<JoinRecord> records(Database& db, const std::optional<QString>& me)
{
    KeyRows rows;
    for (const QString& table : keyTables()) {
        QList<TextRow>& out = rows[table];
        for (const Row& row : db.fetchAll(QStringLiteral("SELECT * FROM ") + SyncExchange::quoted(table))) {
            TextRow values;
            const QStringList& names = row.names();
            for (int i = 0; i < names.size(); ++i) {
                values.insert(names.at(i), text(row.at(i)));
            }
            out.append(values);
        }
    }
    const std::optional<QString> own = (me && !me->isEmpty()) ? me : std::nullopt;
    return keyed(rows, own);
}

QList<JoinRecord> records(const JoinSnapshot& snapshot)
{
    KeyRows rows;
    for (const QString& table : keyTables()) {
        QList<TextRow>& out = rows[table];
        for (const QJsonObject& row : snapshot.changes.rows.value(table)) {
            TextRow values;
            for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
                values.insert(it.key(), text(it.value()));
            }
            out.append(values);
        }
    }
    return keyed(rows, snapshot.callerTeacherId);
}

namespace {

std::optional<QString> day(const QJsonValue& value)
{
    const auto t = text(value);
    if (!t || t->isEmpty()) {
        return std::nullopt;
    }
    return t->left(10);
}

} // namespace

QSet<QString> myCourseIds(const JoinSnapshot& snapshot, const QString& today)
{
    const QString idColumn = QStringLiteral("id");
    QSet<QString> out;
    if (snapshot.isAdmin) {
        for (const QJsonObject& row : snapshot.changes.rows.value(QStringLiteral("courses"))) {
            if (const auto id = text(row.value(idColumn))) {
                out.insert(*id);
            }
        }
        return out;
    }
    if (!snapshot.callerTeacherId) {
        return out;
    }
    const QString& me = *snapshot.callerTeacherId;
    for (const QJsonObject& row : snapshot.changes.rows.value(QStringLiteral("teachers"))) {
        if (text(row.value(idColumn)) == me) {
            const auto inactive = text(row.value(QLatin1String("inactive_since")));
            if (inactive && !inactive->isEmpty()) {
                return out;
            }
            break;
        }
    }
    QList<YearSpan> spans;
    QHash<QString, int> spanOf;
    const auto spanFor = [&spans, &spanOf](const QString& id) -> YearSpan& {
        const auto found = spanOf.constFind(id);
        if (found != spanOf.constEnd()) {
            return spans[found.value()];
        }
        spanOf.insert(id, int(spans.size()));
        spans.append(YearSpan { id, std::nullopt, std::nullopt });
        return spans.last();
    };
    for (const QJsonObject& row : snapshot.changes.rows.value(QStringLiteral("academic_years"))) {
        if (const auto id = text(row.value(idColumn))) {
            spanFor(*id);
        }
    }
    for (const QJsonObject& row : snapshot.changes.rows.value(QStringLiteral("academic_periods"))) {
        const auto year = text(row.value(QLatin1String("year_id")));
        if (!year) {
            continue;
        }
        YearSpan& span = spanFor(*year);
        const QString start = text(row.value(QLatin1String("start_date"))).value_or(QString()).left(10);
        const QString end = text(row.value(QLatin1String("end_date"))).value_or(QString()).left(10);
        if (!start.isEmpty() && (!span.start || start < *span.start)) {
            span.start = start;
        }
        if (!end.isEmpty() && (!span.end || end > *span.end)) {
            span.end = end;
        }
    }
    const auto pivots = snapshot.changes.pivots.value(QStringLiteral("course_teachers"));
    for (auto it = pivots.cbegin(); it != pivots.cend(); ++it) {
        QList<TeamLink> links;
        for (const QJsonObject& row : it.value()) {
            const auto teacher = text(row.value(QLatin1String("teacher_id")));
            const auto year = text(row.value(QLatin1String("year_id")));
            if (!teacher || !year) {
                continue;
            }
            TeamLink link;
            link.courseId = it.key();
            link.teacherId = *teacher;
            link.yearId = *year;
            link.role = text(row.value(QLatin1String("role"))) == QStringLiteral("suppleant") ? TeacherRole::Suppleant
                                                                                              : TeacherRole::Titulaire;
            link.startDate = day(row.value(QLatin1String("start_date")));
            link.endDate = day(row.value(QLatin1String("end_date")));
            links.append(link);
        }
        if (CourseTeam::writers(it.key(), links, today, spans, {}).contains(me)) {
            out.insert(it.key());
        }
    }
    return out;
}

} // namespace JoinService
