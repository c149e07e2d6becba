/*
 * Reads and parses the synchronisation state kept as text in `sync_state`, and looks for local
 * data a join would touch. Most readers go through stateValue(), which folds a missing row and a
 * NULL into "none"; numbers then pass through decimal(), so malformed text also ends as "none" and
 * not as an error. recordJoinedServer() is the one writer here, and joinFacts() reads back what it
 * stored.
 */
#include "services/sync/SyncExchange.h"

#include <QRegularExpression>
#include <QVariantList>

#include "db/Database.h"
#include "services/sync/SyncTables.h"

namespace SyncExchange {

namespace {

// The value under `key`; none without a row or for NULL.
std::optional<QString> stateValue(Database& db, const QString& key)
{
    const QVariant value = db.fetchValue(QStringLiteral("SELECT value FROM sync_state WHERE key = ?"), { key });
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    return value.toString();
}

} // namespace

std::optional<qint64> decimal(const QString& text)
{
    // Anchored at both ends: "$" alone would also match before a final line break.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    if (!form.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    // The pattern settles the form and this conversion the range: "9223372036854775808" matches
    // but is one past the largest qint64, so it gives none.
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

std::optional<qint64> cursor(Database& db)
{
    const auto text = stateValue(db, QStringLiteral("cursor"));
    return text ? decimal(*text) : std::nullopt;
}

std::optional<bool> callerIsAdmin(Database& db)
{
    const auto text = stateValue(db, QStringLiteral("caller_is_admin"));
    if (!text) {
        return std::nullopt;
    }
    return *text != QStringLiteral("0");
}

Permissions callerPermissions(Database& db)
{
    const auto text = stateValue(db, QStringLiteral("caller_permissions"));
    if (!text) {
        return {};
    }
    if (*text == QStringLiteral("all")) {
        return { true, std::nullopt };
    }
    // Text that is neither "all" nor a number leaves `known` false, so it is never taken for a
    // full grant.
    if (const auto bits = decimal(*text)) {
        return { true, bits };
    }
    return {};
}

JoinFacts joinFacts(Database& db)
{
    JoinFacts out;
    const QVariant joined = db.fetchValue(QStringLiteral("SELECT value FROM sync_state WHERE key = 'joined_server'"));
    if (joined.isValid()) {
        out.joined = joined.toString();
    }
    out.local = localDataToProtect(db);
    return out;
}

void recordJoinedServer(Database& db, const QString& address)
{
    db.execute(
        QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('joined_server', ?)"), { address });
}

LocalData localDataToProtect(Database& db)
{
    LocalData out;
    out.studentsOrCourses
        = db.fetchValue(QStringLiteral("SELECT EXISTS(SELECT 1 FROM students) OR EXISTS(SELECT 1 FROM courses)"))
              .toLongLong()
        != 0;
    // One placeholder per synchronised table, three tables giving "?, ?, ?", so that the names are
    // bound and entries of other entities do not count.
    QStringList marks;
    QVariantList names;
    for (const SyncTable& table : SyncTables::all()) {
        marks.append(QStringLiteral("?"));
        names.append(table.name);
    }
    out.outbox = db.fetchValue(QStringLiteral("SELECT EXISTS(SELECT 1 FROM sync_outbox WHERE entity IN (")
                           + marks.join(QStringLiteral(", ")) + QStringLiteral("))"),
                       names)
                     .toLongLong()
        != 0;
    return out;
}

} // namespace SyncExchange
