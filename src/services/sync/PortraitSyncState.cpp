/*
 * Reads and writes the progress of the portrait reconciliation as rows of sync_state, with sets of
 * person keys stored as JSON text. The flag 'portraits_reconcile' decides whether a reconciliation
 * is open, and 'portraits_waiting' can narrow it to certain persons. Removed persons and the seed
 * flag have rows of their own, which ending the reconciliation leaves in place.
 */
#include "services/sync/PortraitSyncState.h"

#include <algorithm>
#include <optional>

#include <QJsonArray>
#include <QJsonDocument>

#include "db/Database.h"

namespace PortraitSync {

namespace {

// A missing row and an SQL NULL both give none, which the flag checks below treat as not set.
std::optional<QString> stateText(Database& db, const char* key)
{
    const QVariant value
        = db.fetchValue(QStringLiteral("SELECT value FROM sync_state WHERE key = ?"), { QString::fromLatin1(key) });
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    return value.toString();
}

} // namespace

QString encodeKeys(const QSet<QString>& keys)
{
    QStringList sorted(keys.begin(), keys.end());
    // The iteration order of a QSet is not fixed; sorting gives equal sets the same text.
    std::sort(sorted.begin(), sorted.end());
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(sorted)).toJson(QJsonDocument::Compact));
}

std::optional<QSet<QString>> decodeKeys(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        return std::nullopt;
    }
    QSet<QString> out;
    for (const QJsonValue& v : doc.array()) {
        // One entry that is not a text rejects the whole list, so ["students:1", 2] gives none and
        // not a partial set.
        if (!v.isString()) {
            return std::nullopt;
        }
        out.insert(v.toString());
    }
    return out;
}

bool reconcilePending(Database& db)
{
    return stateText(db, "portraits_reconcile") == QStringLiteral("1");
}

bool seedPending(Database& db)
{
    return stateText(db, "portraits_seed") == QStringLiteral("1");
}

ReconcileScope reconcileScope(Database& db)
{
    if (!reconcilePending(db)) {
        return {};
    }
    const auto waiting = stateText(db, "portraits_waiting");
    if (!waiting) {
        return { ReconcileScope::Kind::everyone, {} };
    }
    if (auto keys = decodeKeys(*waiting)) {
        return { ReconcileScope::Kind::only, std::move(*keys) };
    }
    // An unreadable list widens the scope to everyone, as a missing one does, so that no waiting
    // person is dropped.
    return { ReconcileScope::Kind::everyone, {} };
}

void storeWaiting(Database& db, const QSet<QString>& persons)
{
    if (persons.isEmpty()) {
        // Both rows go in one statement; with the flag gone, reconcileScope answers done.
        db.execute(QStringLiteral("DELETE FROM sync_state WHERE key IN ('portraits_reconcile', 'portraits_waiting')"));
        return;
    }
    // Only the list is written: it has no effect on the scope unless 'portraits_reconcile' is
    // already "1".
    db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('portraits_waiting', ?)"),
        { encodeKeys(persons) });
}

QSet<QString> removedBeforeReconcile(Database& db)
{
    const auto text = stateText(db, "portraits_removed");
    // Unlike the waiting list, an unreadable text here counts as nobody.
    return text ? decodeKeys(*text).value_or(QSet<QString>()) : QSet<QString>();
}

void storeRemoved(Database& db, const QSet<QString>& persons)
{
    if (persons.isEmpty()) {
        db.execute(QStringLiteral("DELETE FROM sync_state WHERE key = 'portraits_removed'"));
        return;
    }
    db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('portraits_removed', ?)"),
        { encodeKeys(persons) });
}

} // namespace PortraitSync
