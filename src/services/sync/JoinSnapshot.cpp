/*
 * Holds a full pull's reply and gives its rows to callbacks from one of two sources: the reply's
 * file when `file` is set, the parsed `changes` otherwise. Both factories share the reading of the
 * cursor and the caller. Each reader, and apply(), makes the same choice of source first, so a new
 * reader has to handle both.
 */
#include "services/sync/JoinSnapshot.h"

#include <cmath>

#include "models/join/JoinError.h"
#include "models/join/JoinValues.h"
#include "services/sync/PullReplyFile.h"

namespace {

// A JSON Boolean, or a number that counts as true when it is not zero.
bool flag(const QJsonValue& value)
{
    if (value.isBool()) {
        return value.toBool();
    }
    if (value.isDouble()) {
        return value.toDouble() != 0.0;
    }
    return false;
}

} // namespace

JoinSnapshot JoinSnapshot::fromJson(const QJsonObject& json)
{
    const QJsonValue cursor = json.value(QLatin1String("cursor"));
    if (!cursor.isDouble() || !std::isfinite(cursor.toDouble())) {
        throw JoinError::invalidSnapshot();
    }
    JoinSnapshot out;
    // An integer is taken without passing through a double. The default serves a fractional
    // cursor: 12.7 gives 12.
    out.cursor = cursor.toInteger(qint64(cursor.toDouble()));
    const QJsonValue caller = json.value(QLatin1String("caller"));
    if (caller.isObject()) {
        const QJsonObject object = caller.toObject();
        const auto teacher = JoinService::text(object.value(QLatin1String("teacher_id")));
        // An empty id is treated like a missing one, which keeps the promise that callerTeacherId
        // is never empty.
        if (teacher && !teacher->isEmpty()) {
            out.callerTeacherId = *teacher;
        }
        out.isAdmin = flag(object.value(QLatin1String("is_admin")));
    }
    out.changes = ServerChanges::member(json, QStringLiteral("changes"));
    return out;
}

JoinSnapshot JoinSnapshot::fromFile(const QJsonObject& head, std::shared_ptr<const PullReplyFile> reply)
{
    QJsonObject members = head;
    // Dropped so that fromJson() loads no rows into memory; they are read from the file on demand.
    members.remove(QStringLiteral("changes"));
    JoinSnapshot out = fromJson(members);
    // The names must be taken before `reply` is moved from below. With a null `reply` the list is
    // empty and the readers fall back to the empty `changes`.
    out.changes.unreadable = reply ? reply->unreadable() : QStringList();
    out.file = std::move(reply);
    return out;
}

QStringList JoinSnapshot::rowTables() const
{
    return file ? file->rowTables() : changes.rows.keys();
}

void JoinSnapshot::forEachRow(const QString& table, const std::function<void(const QJsonObject&)>& row) const
{
    if (file) {
        file->readRows(table, row);
        return;
    }
    // A table that was not sent gives no calls, not an error.
    const auto found = changes.rows.constFind(table);
    if (found != changes.rows.constEnd()) {
        for (const QJsonObject& each : found.value()) {
            row(each);
        }
    }
}

void JoinSnapshot::forEachRow(
    const QString& table, const QStringList& columns, const std::function<void(const QList<QJsonValue>&)>& row) const
{
    if (file) {
        file->readRowMembers(table, columns, row);
        return;
    }
    const auto found = changes.rows.constFind(table);
    if (found == changes.rows.constEnd()) {
        return;
    }
    // One list serves all rows, with every slot overwritten for each. The callback sees it by
    // reference, so it must copy what it wants to keep after returning.
    QList<QJsonValue> values(columns.size());
    for (const QJsonObject& each : found.value()) {
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const QJsonValue value = each.value(columns.at(i));
            // value() already gives undefined for a missing column; nested values are turned into
            // the same, so the callback has a single case to handle.
            values[i] = value.isObject() || value.isArray() ? QJsonValue(QJsonValue::Undefined) : value;
        }
        row(values);
    }
}

void JoinSnapshot::forEachLinkSet(
    const QString& table, const std::function<void(const QString&, const QList<QJsonObject>&)>& set) const
{
    if (file) {
        file->readLinkSets(table, [&set](const QString& parent, QList<QJsonObject> rows) { set(parent, rows); });
        return;
    }
    const auto found = changes.pivots.constFind(table);
    if (found != changes.pivots.constEnd()) {
        for (auto it = found->cbegin(); it != found->cend(); ++it) {
            set(it.key(), it.value());
        }
    }
}

SyncExchange::ApplyResult JoinSnapshot::apply(Database& db, std::optional<qint64> cursor) const
{
    if (file) {
        // The flags match those of the in-memory call below, so both sources are applied as the
        // same kind of data set.
        return file->apply(db, cursor, true, std::nullopt);
    }
    return SyncExchange::apply(db, changes, cursor, true, std::nullopt, false, {});
}
