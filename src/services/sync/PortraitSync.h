#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkRequest>
#include <QSet>
#include <QString>
#include <QUrl>

#include "services/core/QueueSource.h"
#include "services/sync/PortraitSyncState.h"
#include "services/sync/ServerChanges.h"

class Database;
class PushStatements;
class SyncTransport;

// The portrait traffic of a round: upload of queued portraits, follow of the
// server's hashes, reconciliation of portraits that predate the hashes.
namespace PortraitSync {

struct Person
{
    QString table; // "students" or "teachers"
    QString id;
    std::optional<QString> path;
    std::optional<QString> hash;
    std::optional<QString> localHash;

    QString key() const { return table + QLatin1Char(':') + id; }
};

// Where portraits go: portrait.php with the device key, over the sync transport.
struct Endpoint
{
    QUrl url;
    QString key;
    SyncTransport* transport = nullptr;
};

// Persons of both tables (students first) meeting `where` on the alias p; with
// `queuedOnly` only those with an outbox upsert, else only those without an outbox row;
// never a person kept on this computer only.
QList<Person> fetchPeople(Database& db, const QString& where, bool queuedOnly);

// The portrait file of a stored path: only "photos/<plain name>" inside the data
// folder, and only when it exists.
std::optional<QString> existingFile(const std::optional<QString>& path);

struct UploadResult
{
    QSet<QString> tried;
    QSet<QString> failed;
    QSet<QString> missing;
};
QCoro::Task<UploadResult> uploadQueued(QueueSource queue, Endpoint endpoint, QSet<QString> tried);
// The first half of uploadQueued, on the caller's connection: the queued persons whose
// portrait hash the server has not confirmed, less those in `tried` and those the
// reconciliation handles. With `statements`, its queries run through them; when no
// person row waits in the outbox, one lookup answers.
QList<Person> dueUploads(Database& db, const QSet<QString>& tried, PushStatements* statements = nullptr);
// The second half: uploads each of `due` (from dueUploads) in turn.
QCoro::Task<UploadResult> uploadDue(QueueSource queue, Endpoint endpoint, QSet<QString> tried, QList<Person> due);

// After a push reply: confirms the hashes the server took.
void noteAccepted(Database& db, const QHash<QString, std::optional<QString>>& sent, const ServerChanges& corrections);
// Puts the persons back into the outbox.
void requeue(Database& db, const QSet<QString>& keys);
// Portraits the server refused to take while the caller may not change them.
QList<std::pair<QString, QString>> refusedNewPortraits(Database& db, const ServerChanges& corrections, bool mayChange);
struct UndoResult
{
    bool filesChanged = false;
    QSet<QString> failed;
};
QCoro::Task<UndoResult> undoRefused(QueueSource queue, QList<std::pair<QString, QString>> refused);

struct FollowResult
{
    QSet<QString> failed;
    bool filesChanged = false;
};
// Downloads the portraits whose server hash this computer does not hold.
QCoro::Task<FollowResult> follow(QueueSource queue, Endpoint endpoint, QSet<QString> failedBefore);

// Matches local portraits without a confirmed hash with the server's after a full pull.
QCoro::Task<> reconcile(QueueSource queue, bool isAdmin, bool seeded, QSet<QString> unknown);
QSet<QString> settleRemoved(Database& db, bool isAdmin, const QSet<QString>& unknown);

// Writes the bytes as the person's one file in the photos folder ("photos/<stem>.<ext>",
// the stem from the record id, which must make a plain file name).
QString placeFile(const QString& table, const QString& id, const QString& ext, const QByteArray& bytes);
// Removes the person's files from the photos folder; false when one stays.
bool deletePersonFiles(const QString& table, const QString& id);

// Installs a portrait received from the server (not queued for the push).
void storeDownloaded(
    Database& db, const QString& table, const QString& id, const QString& relativePath, const QString& hash);

} // namespace PortraitSync
