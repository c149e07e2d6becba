/*
 * Turns the JSON of a server reply into lists and ids grouped by table. member() picks the change
 * set out of a reply and hands it to fromJson(), which reads "rows", "deleted" and "pivots" in
 * that order. Whatever lacks the expected shape is skipped and its path added to unreadable, while
 * reading goes on with the next table. numbersAsSent stays empty here; numberKey() only builds its
 * keys.
 */
#include "services/sync/ServerChanges.h"

#include <algorithm>
#include <optional>

#include <QJsonArray>
#include <QJsonValue>

namespace {

// Many servers write an empty map as an empty array: it is an empty map.
bool isEmptyArray(const QJsonValue& value)
{
    return value.isArray() && value.toArray().isEmpty();
}

// The array's elements when every one is an object.
std::optional<QList<QJsonObject>> objects(const QJsonValue& value)
{
    // All or nothing: [{...}, 3] gives none, so a list is never taken in part. An empty array
    // gives an empty list, which callers must tell apart from none.
    if (!value.isArray()) {
        return std::nullopt;
    }
    QList<QJsonObject> out;
    const QJsonArray array = value.toArray();
    out.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject()) {
            return std::nullopt;
        }
        out.append(element.toObject());
    }
    return out;
}

} // namespace

ServerChanges ServerChanges::fromJson(const QJsonObject& json)
{
    ServerChanges out;
    const QString step = QStringLiteral(" › ");
    // A member that is there but not an object is left out, and said.
    auto section = [&json, &out](const char* name) {
        const QJsonValue value = json.value(QLatin1String(name));
        // An absent member is normal and passes in silence, but an explicit null is reported:
        // "rows": null adds "rows" to unreadable.
        if (!value.isUndefined() && !value.isObject() && !isEmptyArray(value)) {
            out.unreadable.append(QString::fromLatin1(name));
        }
        // toObject() is empty for anything but an object, so the loops below simply do not run for
        // a section that was left out.
        return value.toObject();
    };
    const QJsonObject rows = section("rows");
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        if (auto list = objects(it.value())) {
            out.rows.insert(it.key(), std::move(*list));
        } else {
            out.unreadable.append(QStringLiteral("rows") + step + it.key());
        }
    }
    const QJsonObject deleted = section("deleted");
    for (auto it = deleted.begin(); it != deleted.end(); ++it) {
        if (!it.value().isArray()) {
            out.unreadable.append(QStringLiteral("deleted") + step + it.key());
            continue;
        }
        QStringList ids;
        // One id that is not a text drops the table's whole list: ["a", 3] deletes nothing and
        // reports the table.
        bool allTexts = true;
        for (const QJsonValue& element : it.value().toArray()) {
            if (!element.isString()) {
                allTexts = false;
                break;
            }
            ids.append(element.toString());
        }
        if (allTexts) {
            out.deleted.insert(it.key(), ids);
        } else {
            out.unreadable.append(QStringLiteral("deleted") + step + it.key());
        }
    }
    const QJsonObject pivots = section("pivots");
    for (auto it = pivots.begin(); it != pivots.end(); ++it) {
        if (isEmptyArray(it.value())) {
            out.pivots.insert(it.key(), {});
            continue;
        }
        if (!it.value().isObject()) {
            out.unreadable.append(QStringLiteral("pivots") + step + it.key());
            continue;
        }
        // Here a bad list costs only its parent. The table is inserted even when no parent could
        // be read, and a parent with an empty list is kept.
        QHash<QString, QList<QJsonObject>> parents;
        const QJsonObject byParent = it.value().toObject();
        for (auto p = byParent.begin(); p != byParent.end(); ++p) {
            if (auto list = objects(p.value())) {
                parents.insert(p.key(), std::move(*list));
            } else {
                out.unreadable.append(QStringLiteral("pivots") + step + it.key() + step + p.key());
            }
        }
        out.pivots.insert(it.key(), std::move(parents));
    }
    return out;
}

QString ServerChanges::numberKey(const QString& table, const QString& recordId, const QString& column)
{
    // The separator U+001F keeps the parts distinct: without it, "ab" + "c" and "a" + "bc" would
    // give the same key.
    return table + QChar(0x1f) + recordId + QChar(0x1f) + column;
}

ServerChanges ServerChanges::member(const QJsonObject& reply, const QString& key)
{
    const QJsonValue value = reply.value(key);
    if (value.isObject()) {
        return fromJson(value.toObject());
    }
    ServerChanges out;
    if (!value.isUndefined() && !isEmptyArray(value)) {
        out.unreadable.append(key);
    }
    return out;
}

bool ServerChanges::isEmpty() const
{
    const auto noRows = [](const QList<QJsonObject>& list) { return list.isEmpty(); };
    // Tables named with empty lists count as nothing. For pivots the parents are counted, not
    // their links: a parent with an empty list is a change, since it states that no link remains.
    // Unreadable sections have no say in the result.
    return std::all_of(rows.cbegin(), rows.cend(), noRows)
        && std::all_of(deleted.cbegin(), deleted.cend(), [](const QStringList& ids) { return ids.isEmpty(); })
        && std::all_of(pivots.cbegin(), pivots.cend(), [](const QHash<QString, QList<QJsonObject>>& parents) {
               return parents.isEmpty();
           });
}
