#pragma once

#include <optional>

#include <QSet>
#include <QString>

class Database;

// The state of the portrait reconciliation kept in `sync_state`. Every operation
// runs on the connection of the caller's read or write and passes database errors on.
namespace PortraitSync {

// Whose portraits still wait for a reconciliation with the server.
struct ReconcileScope
{
    enum class Kind { done, everyone, only };
    Kind kind = Kind::done;
    QSet<QString> persons; // only: the person keys

    bool covers(const QString& personKey) const
    {
        return kind == Kind::everyone || (kind == Kind::only && persons.contains(personKey));
    }
    friend bool operator==(const ReconcileScope&, const ReconcileScope&) = default;
};

bool reconcilePending(Database& db);
ReconcileScope reconcileScope(Database& db);
// An empty set ends the reconciliation.
void storeWaiting(Database& db, const QSet<QString>& persons);
QSet<QString> removedBeforeReconcile(Database& db);
void storeRemoved(Database& db, const QSet<QString>& persons);
bool seedPending(Database& db);

// A sorted, compact JSON array of the texts.
QString encodeKeys(const QSet<QString>& keys);
// The texts of a JSON array of texts; none for anything else.
std::optional<QSet<QString>> decodeKeys(const QString& text);

} // namespace PortraitSync
