#include <QHash>

#include "services/join/JoinWorkBuilder.h"

// The class groups a join must not take away: the server's row of a level setting
// replaces this computer's, and a smaller group count than the groups this computer's
// students are enrolled in would leave them in groups the settings no longer offer.
namespace JoinService {

namespace {

// The position of a lettered group's letter ("BAC1C" -> 3); 0 for any other text.
int groupLetter(const QString& level, const QString& group)
{
    static const QString letters = QStringLiteral("ABCDEFGH");
    const QString trimmed = group.trimmed();
    if (trimmed.size() != level.size() + 1 || !trimmed.startsWith(level)) {
        return 0;
    }
    return int(letters.indexOf(trimmed.back())) + 1;
}

} // namespace

QMap<QString, KeptGroupCount> keptGroupCounts(const JoinPlan& plan, const JoinSnapshot& snapshot, Database& db)
{
    QMap<QString, KeptGroupCount> out;
    const QMap<QString, QString> matches = plan.matches.value(QStringLiteral("year_level_groups"));
    if (matches.isEmpty()) {
        return out;
    }
    QHash<QString, int> serverCounts;
    snapshot.forEachRow(QStringLiteral("year_level_groups"),
        { QStringLiteral("id"), QStringLiteral("group_count") },
        [&serverCounts](const QList<QJsonValue>& row) {
            const auto id = text(row.at(0));
            const auto count = text(row.at(1));
            if (id && count && !serverCounts.contains(*id)) {
                serverCounts.insert(*id, count->toInt());
            }
        });
    const QString settingSql
        = QStringLiteral("SELECT g.year_id, g.branch, g.level, g.group_count, y.label FROM year_level_groups g\n"
                         "LEFT JOIN academic_years y ON y.id = g.year_id WHERE g.id = ?");
    const QString groupsSql = QStringLiteral("SELECT DISTINCT se.class_group FROM student_enrollments se\n"
                                             "JOIN students s ON s.id = se.student_id\n"
                                             "WHERE se.year_id = ? AND s.branch = ? AND se.class_group LIKE ?");
    for (auto it = matches.cbegin(); it != matches.cend(); ++it) {
        const auto server = serverCounts.constFind(it.value());
        const auto local = db.fetchOne(settingSql, { it.key() });
        if (server == serverCounts.constEnd() || !local) {
            continue;
        }
        const QString level = text(local->at(2)).value_or(QString());
        const int localCount = text(local->at(3)).value_or(QString()).toInt();
        int used = 0;
        for (const QVariant& group :
            db.fetchColumn(groupsSql, { local->at(0), local->at(1), level + QStringLiteral("_") })) {
            used = std::max(used, groupLetter(level, text(group).value_or(QString())));
        }
        if (used > server.value() && localCount > server.value()) {
            out.insert(it.value(),
                KeptGroupCount { text(local->at(4)).value_or(QString()),
                    text(local->at(1)).value_or(QString()).toInt(),
                    level,
                    localCount,
                    server.value() });
        }
    }
    return out;
}

} // namespace JoinService
