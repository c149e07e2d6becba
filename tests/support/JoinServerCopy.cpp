/*
 * Builds a full sync reply in JSON from the rows of a local database, as though another copy held
 * the same data under its own ids. make() walks the synced tables and passes ids and foreign keys
 * through serverId(), so links between rows survive the change of ids. Some student and course
 * codes are altered too, so those rows differ from the local ones by more than their id.
 */
#include "support/JoinServerCopy.h"

#include <QHash>
#include <QJsonArray>
#include <QUuid>

#include "db/Database.h"
#include "db/Row.h"
#include "services/sync/SyncExchange.h"
#include "services/sync/SyncTables.h"

namespace JoinServerCopy {

// A version 5 UUID depends only on its input, so a row and the keys pointing at it get the same id
// without a lookup table. The table name keeps equal ids in two tables apart.
QString serverId(const QString& table, const QString& id)
{
    static const QUuid space(QStringLiteral("{6f1c2a8e-0b5d-4c3e-9a7f-2d4e6b8a0c1e}"));
    return QUuid::createUuidV5(space, table + QLatin1Char(':') + id).toString(QUuid::WithoutBraces);
}

QJsonObject make(Database& db, bool admin, const QString& callerTeacherId)
{
    QJsonObject rows;
    QJsonObject pivots;
    for (const SyncTable& table : SyncTables::all()) {
        // A table absent from the database gets no entry at all, while an empty one gets an empty
        // array or object.
        if (!db.tableExists(table.name)) {
            continue;
        }
        QHash<QString, QString> parentOf;
        for (const Row& fk :
            db.fetchAll(QStringLiteral("SELECT \"from\", \"table\" FROM pragma_foreign_key_list(?)"), { table.name })) {
            parentOf.insert(fk.at(0).toString(), fk.at(1).toString());
        }
        const QStringList columns = table.pushedColumns(db.columns(table.name));
        const QString renamed = table.name == QLatin1String("students") ? QStringLiteral("internal_code")
            : table.name == QLatin1String("courses")                    ? QStringLiteral("code")
                                                                        : QString();
        QJsonArray list;
        QJsonObject sets;
        int index = 0;
        // The fixed order decides which rows have an odd index and so get an altered code.
        for (const Row& row : db.fetchAll(QStringLiteral("SELECT * FROM ") + SyncExchange::quoted(table.name)
                 + QStringLiteral(" ORDER BY rowid"))) {
            QJsonObject out;
            const QJsonObject dict = SyncExchange::rowToDict(row);
            for (const QString& column : columns) {
                QJsonValue value = dict.value(column);
                if (column == QLatin1String("id") && value.isString()) {
                    value = serverId(table.name, value.toString());
                } else if (parentOf.contains(column) && value.isString()) {
                    // Hashed under the parent's table name, as the parent's own id is; a null key
                    // stays null.
                    value = serverId(parentOf.value(column), value.toString());
                } else if (column == renamed && value.isString() && index % 2 == 1) {
                    // Every second row changes: index 0 keeps "A1", index 1 turns "A2" into
                    // "R-A2".
                    value = QStringLiteral("R-") + value.toString();
                }
                out.insert(column, value);
            }
            ++index;
            if (table.importRule.isPivot()) {
                // Read from the rewritten row, not from the local one.
                const QString parent = out.value(table.importRule.parent()).toString();
                // value() returns a copy, so the grown array has to be inserted again.
                QJsonArray set = sets.value(parent).toArray();
                set.append(out);
                sets.insert(parent, set);
            } else {
                list.append(out);
            }
        }
        if (table.importRule.isPivot()) {
            pivots.insert(table.name, sets);
        } else {
            rows.insert(table.name, list);
        }
    }
    QJsonObject caller { { QStringLiteral("is_admin"), admin } };
    if (!callerTeacherId.isEmpty()) {
        // Copied as given, without serverId().
        caller.insert(QStringLiteral("teacher_id"), callerTeacherId);
    }
    return QJsonObject { { QStringLiteral("protocol"), 12 },
        { QStringLiteral("full"), true },
        { QStringLiteral("cursor"), 1000 },
        { QStringLiteral("caller"), caller },
        { QStringLiteral("changes"),
            QJsonObject { { QStringLiteral("rows"), rows }, { QStringLiteral("pivots"), pivots } } } };
}

} // namespace JoinServerCopy
