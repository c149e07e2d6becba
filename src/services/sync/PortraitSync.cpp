/*
 * Keeps portrait files in step with the server by comparing two columns: photo_hash, the portrait
 * a person should have, and photo_local_hash, the one last settled for this computer. Uploads take
 * queued people whose two hashes differ, and noteAccepted levels them once the push is accepted;
 * follow downloads or deletes files for people with nothing queued. reconcile decides what
 * existing files mean while no local hash is known. Files and network calls are awaited between
 * database operations, so writes that depend on an earlier read check the row again. Writes that
 * must not be queued for sending are made between guard(db, true) and guard(db, false).
 */
#include "services/sync/PortraitSync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QUuid>

#include "db/Database.h"
#include "services/core/ApplicationFolder.h"
#include "services/sync/LocalOnly.h"
#include "services/sync/OffThread.h"
#include "services/sync/PortraitImage.h"
#include "services/sync/PushStatements.h"
#include "services/sync/SyncError.h"
#include "services/sync/SyncTransport.h"

namespace PortraitSync {

namespace {

// Expects the person table under the alias p. Its placeholder takes the table name, at the
// position where this text stands in the statement, so the order of the arguments differs between
// callers.
const QString notQueued
    = QStringLiteral("NOT EXISTS (SELECT 1 FROM sync_outbox o WHERE o.entity = ? AND o.record_id = p.id)");

std::optional<QString> text(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// An empty optional is bound as NULL; the statements compare with IS, for which two NULLs are
// equal, where = would match no row.
QVariant bound(const std::optional<QString>& value)
{
    return value ? QVariant(*value) : QVariant();
}

// (table, id) of a person key, or none when it names no person.
std::optional<std::pair<QString, QString>> split(const QString& key)
{
    // "students:ab" gives ("students", "ab"); a key without a colon, or with nothing before or
    // after it, gives none. As other tables are refused too, callers can put the result's table
    // into SQL text.
    const int colon = int(key.indexOf(QLatin1Char(':')));
    if (colon <= 0 || colon == key.size() - 1) {
        return std::nullopt;
    }
    const QString table = key.left(colon);
    if (!PortraitImage::isPersonTable(table)) {
        return std::nullopt;
    }
    return std::pair<QString, QString>(table, key.mid(colon + 1));
}

// While the value is '1' the outbox triggers queue nothing, so a change that came from the server
// is not sent back to it. Each use has to be closed in the same write, or later local changes
// would not be queued either.
void guard(Database& db, bool on)
{
    db.execute(on ? QStringLiteral("UPDATE sync_state SET value = '1' WHERE key = 'applying_pull'")
                  : QStringLiteral("UPDATE sync_state SET value = '0' WHERE key = 'applying_pull'"));
}

// Leaves photo_hash as it is: only the path and the record of what this computer holds are
// cleared.
void deleteLocalRow(Database& db, const QString& table, const QString& id)
{
    guard(db, true);
    db.execute(QStringLiteral("UPDATE %1 SET %2 = NULL, photo_local_hash = NULL WHERE id = ?")
                   .arg(table, PortraitImage::portraitColumn(table)),
        { id });
    guard(db, false);
}

// Asked after an await, when the row may have changed: true only if both hashes are those first
// read and nothing has been queued for the person since.
bool stillHolds(Database& db, const Person& person)
{
    return db.fetchValue(
                 QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 p\n"
                                "               WHERE id = ? AND photo_hash IS ? AND photo_local_hash IS ? AND ")
                         .arg(person.table)
                     + notQueued + QStringLiteral(")"),
                 { person.id, bound(person.hash), bound(person.localHash), person.table })
               .toLongLong()
        != 0;
}

std::optional<QString> fileExtension(const QByteArray& contentType)
{
    // Parameters after a semicolon are cut off: "image/png; q=1" counts as "image/png". An
    // unlisted type gives none, which follow treats as a failed download.
    const QByteArray type = contentType.split(';').value(0).trimmed().toLower();
    if (type == "image/jpeg") {
        return QStringLiteral("jpg");
    }
    if (type == "image/png") {
        return QStringLiteral("png");
    }
    if (type == "image/webp") {
        return QStringLiteral("webp");
    }
    return std::nullopt;
}

QByteArray multipartBody(const QByteArray& bytes, const QString& ext, const QByteArray& boundary)
{
    const QString lower = ext.toLower();
    const QByteArray media = lower == QLatin1String("png") ? "image/png"
        : lower == QLatin1String("webp")                   ? "image/webp"
                                                           : "image/jpeg";
    QByteArray body;
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"portrait\"; filename=\"portrait." + lower.toUtf8() + "\"\r\n";
    body += "Content-Type: " + media + "\r\n\r\n";
    body += bytes;
    // The line break before the closing boundary belongs to the delimiter, not to the image, so
    // the received bytes are exactly those that were hashed.
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

// Tells a refusal worded by the endpoint, a JSON object with a text "error", from a 403 with some
// other body, which uploadDue counts as a failure.
bool isEndpointRefusal(const QByteArray& body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    return doc.isObject() && doc.object().value(QLatin1String("error")).isString();
}

} // namespace

// `where` is inserted as SQL text: it refers to the table as p and must hold no placeholder, since
// only the table name is bound. With queuedOnly the person must have an "upsert" waiting, without
// it nothing may be waiting at all.
QList<Person> fetchPeople(Database& db, const QString& where, bool queuedOnly)
{
    QList<Person> out;
    const QString queued = queuedOnly
        ? QStringLiteral(
            "EXISTS (SELECT 1 FROM sync_outbox o WHERE o.entity = ? AND o.record_id = p.id AND o.op = 'upsert')")
        : notQueued;
    // Asked once for both tables, so that the lookup by ids is skipped when nothing is marked.
    const bool marks = LocalOnly::hasMarks(db);
    for (const QString& table : { QStringLiteral("students"), QStringLiteral("teachers") }) {
        const QString sql
            = QStringLiteral("SELECT p.id, p.%1 AS path, p.photo_hash, p.photo_local_hash\nFROM %2 p WHERE ")
                  .arg(PortraitImage::portraitColumn(table), table)
            + queued + QStringLiteral(" AND ") + where;
        QList<Person> people;
        QStringList ids;
        for (const Row& row : db.fetchAll(sql, { table })) {
            people.append({ table, row.at(0).toString(), text(row.at(1)), text(row.at(2)), text(row.at(3)) });
            ids.append(people.last().id);
        }
        // A person kept on this computer only is unknown to the server: its portrait is
        // neither sent nor asked for.
        const QSet<QString> local = marks ? LocalOnly::localIds(db, table, ids) : QSet<QString>();
        for (Person& person : people) {
            if (!local.contains(person.id)) {
                out.append(std::move(person));
            }
        }
    }
    return out;
}

// Both hashes get the same value, so that follow finds the portrait up to date as long as its file
// exists. The guard keeps the update out of the outbox.
void storeDownloaded(
    Database& db, const QString& table, const QString& id, const QString& relativePath, const QString& hash)
{
    guard(db, true);
    db.execute(QStringLiteral("UPDATE %1 SET %2 = ?, photo_hash = ?, photo_local_hash = ? WHERE id = ?")
                   .arg(table, PortraitImage::portraitColumn(table)),
        { relativePath, hash, hash, id });
    guard(db, false);
}

QList<Person> dueUploads(Database& db, const QSet<QString>& tried, PushStatements* statements)
{
    // Usually no person row waits in the outbox: one look through its index says so.
    const bool queued
        = PushSql::fetchValue(db,
              statements,
              QStringLiteral("SELECT EXISTS (SELECT 1 FROM sync_outbox WHERE entity IN ('students', 'teachers') "
                             "AND op = 'upsert')"))
              .toLongLong()
        != 0;
    if (!queued) {
        return {};
    }
    // IS NOT counts a NULL local hash as different, so a portrait that was never settled is due as
    // well.
    const QList<Person> people
        = fetchPeople(db, QStringLiteral("p.photo_hash IS NOT NULL AND p.photo_hash IS NOT p.photo_local_hash"), true);
    if (people.isEmpty()) {
        return {};
    }
    // People still covered by the reconciliation are held back: whether their file or the server's
    // counts has not been decided yet.
    const ReconcileScope scope = reconcileScope(db);
    QList<Person> out;
    for (const Person& person : people) {
        const QString key = person.key();
        if (!tried.contains(key) && !scope.covers(key)) {
            out.append(person);
        }
    }
    return out;
}

// The read ends before the first transfer begins, so no database operation stays open during the
// network calls.
QCoro::Task<UploadResult> uploadQueued(QueueSource queue, Endpoint endpoint, QSet<QString> tried)
{
    const QList<Person> due = co_await queue().read([tried](Database& db) { return dueUploads(db, tried); });
    co_return co_await uploadDue(queue, endpoint, tried, due);
}

QCoro::Task<UploadResult> uploadDue(QueueSource queue, Endpoint endpoint, QSet<QString> tried, QList<Person> due)
{
    UploadResult out;
    out.tried = tried;
    for (const Person& person : due) {
        const QString key = person.key();
        if (out.tried.contains(key)) {
            continue;
        }
        // Noted before any step that can fail, so a person is attempted once at most for a given
        // `tried`, whatever the outcome.
        out.tried.insert(key);
        const auto file = existingFile(person.path);
        if (!file) {
            out.missing.insert(key);
            continue;
        }
        // The web copy and its hash are made off the GUI thread.
        struct Hashed
        {
            PortraitImage::WebCopy copy;
            QString hash;
        };
        Hashed hashed;
        try {
            hashed = co_await OffThread::run([path = *file]() {
                PortraitImage::WebCopy copy = PortraitImage::webCopy(path);
                QString h = PortraitImage::hash(copy.data);
                return Hashed { std::move(copy), std::move(h) };
            });
        } catch (const std::exception&) {
            // A file that cannot be read or converted is reported like an absent one: there is
            // nothing to send.
            out.missing.insert(key);
            continue;
        }
        const PortraitImage::WebCopy& copy = hashed.copy;
        const QString& h = hashed.hash;
        // The row may hold a hash that is not that of the present file. It is corrected before
        // sending, so that the row names the image the server receives; if that write fails,
        // nothing is sent.
        if (person.hash != h) {
            try {
                const QString table = person.table;
                const QString id = person.id;
                co_await queue().write([table, id, h](Database& db) {
                    db.execute(QStringLiteral("UPDATE %1 SET photo_hash = ? WHERE id = ?").arg(table), { h, id });
                });
            } catch (const std::exception&) {
                out.failed.insert(key);
                continue;
            }
        }
        QUrl url = endpoint.url;
        url.setQuery(QUrlQuery { { QStringLiteral("hash"), h } });
        // A random UUID makes it practically impossible for the boundary to occur within the image
        // bytes.
        const QByteArray boundary
            = "Quillbrook-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
        QNetworkRequest request(url);
        request.setTransferTimeout(60000);
        request.setRawHeader("X-Api-Key", endpoint.key.toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("multipart/form-data; boundary=" + boundary));
        try {
            const SyncTransport::Reply reply = co_await endpoint.transport->send(
                request, QByteArrayLiteral("POST"), multipartBody(copy.data, copy.ext, boundary));
            // A refusal worded by the endpoint is not a failure: the person stays in `tried` only.
            // Any other status goes into `failed`.
            if (reply.status == 200 || (reply.status == 403 && isEndpointRefusal(reply.body))) {
                continue;
            }
            out.failed.insert(key);
        } catch (const SyncStopped&) {
            // This handler has to stand before the general one, so that a stop ends the whole
            // upload instead of counting as one failed portrait.
            throw;
        } catch (const std::exception&) {
            out.failed.insert(key);
        }
    }
    co_return out;
}

// `sent` maps a person key to the photo_hash that was pushed. The local hash is raised only while
// the row still has that value and nothing is queued: if A was sent and the user has since chosen
// B, the row is left alone and B remains due.
void noteAccepted(Database& db, const QHash<QString, std::optional<QString>>& sent, const ServerChanges& corrections)
{
    if (sent.isEmpty()) {
        return;
    }
    // A person the server corrected or deleted in its answer was not accepted as sent, so its
    // local hash must not be levelled.
    QSet<QString> corrected;
    for (const QString& table : { QStringLiteral("students"), QStringLiteral("teachers") }) {
        for (const QJsonObject& row : corrections.rows.value(table)) {
            if (row.value(QLatin1String("id")).isString()) {
                corrected.insert(table + QLatin1Char(':') + row.value(QLatin1String("id")).toString());
            }
        }
        for (const QString& id : corrections.deleted.value(table)) {
            corrected.insert(table + QLatin1Char(':') + id);
        }
    }
    guard(db, true);
    for (auto it = sent.begin(); it != sent.end(); ++it) {
        const auto person = split(it.key());
        if (corrected.contains(it.key()) || !person) {
            continue;
        }
        db.execute(
            QStringLiteral("UPDATE %1 AS p SET photo_local_hash = photo_hash\nWHERE id = ? AND photo_hash IS ? AND ")
                    .arg(person->first)
                + notQueued,
            { person->second, bound(it.value()), person->first });
    }
    guard(db, false);
}

void requeue(Database& db, const QSet<QString>& keys)
{
    for (const QString& key : keys) {
        const auto person = split(key);
        if (!person) {
            continue;
        }
        // A person without a row or without a hash has no portrait to send again.
        const QVariant has
            = db.fetchValue(QStringLiteral("SELECT photo_hash IS NOT NULL FROM %1 WHERE id = ?").arg(person->first),
                { person->second });
        if (!has.isValid() || has.toLongLong() == 0) {
            continue;
        }
        // The counter is raised first and then read by the insert: from 41 the entry gets 42. An
        // entry already waiting for the person is replaced and so moves to the end of the order.
        db.execute(QStringLiteral("UPDATE sync_state SET value = CAST(value AS INTEGER) + 1 WHERE key = 'outbox_seq'"));
        db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_outbox (entity, record_id, op, seq)\n"
                                  "VALUES (?, ?, 'upsert', (SELECT CAST(value AS INTEGER) FROM sync_state WHERE key = "
                                  "'outbox_seq'))"),
            { person->first, person->second });
    }
}

// Finds the people whose portrait here differs from the one in the server's corrections, when this
// computer may not change portraits. A correction without a photo_hash field says nothing about
// the portrait and is passed over.
QList<std::pair<QString, QString>> refusedNewPortraits(Database& db, const ServerChanges& corrections, bool mayChange)
{
    QList<std::pair<QString, QString>> out;
    if (mayChange) {
        return out;
    }
    for (const QString& table : { QStringLiteral("students"), QStringLiteral("teachers") }) {
        for (const QJsonObject& row : corrections.rows.value(table)) {
            if (!row.value(QLatin1String("id")).isString() || !row.contains(QLatin1String("photo_hash"))) {
                continue;
            }
            const QString id = row.value(QLatin1String("id")).toString();
            const QJsonValue server = row.value(QLatin1String("photo_hash"));
            // The condition on the outbox leaves out a person with a newer change waiting; the
            // result then holds no value, as for a missing row.
            const QVariant local = db.fetchValue(
                QStringLiteral("SELECT photo_hash FROM %1 p WHERE id = ? AND ").arg(table) + notQueued, { id, table });
            if (!local.isValid() || local.isNull()) {
                continue;
            }
            // A null from the server is not a string, so any local hash counts as refused against
            // it.
            if (server.isString() && server.toString() == local.toString()) {
                continue;
            }
            out.append({ table, id });
        }
    }
    return out;
}

QCoro::Task<UndoResult> undoRefused(QueueSource queue, QList<std::pair<QString, QString>> refused)
{
    UndoResult out;
    for (const auto& [table, id] : refused) {
        // The files go first: the columns are cleared only once the deletion has succeeded, so a
        // row does not lose its path while the file is still there.
        bool ok = deletePersonFiles(table, id);
        if (ok) {
            try {
                // Plain copies, since a lambda cannot capture structured bindings before C++20.
                const QString t = table;
                const QString i = id;
                co_await queue().write([t, i](Database& db) { deleteLocalRow(db, t, i); });
            } catch (const std::exception&) {
                ok = false;
            }
        }
        if (ok) {
            out.filesChanged = true;
            continue;
        }
        out.failed.insert(table + QLatin1Char(':') + id);
        try {
            const QString t = table;
            const QString i = id;
            // With the local hash cleared, follow no longer takes the portrait for up to date and
            // can fetch the server's. A row without photo_hash is left alone: with both hashes
            // NULL follow would not select it any more, and its file would stay.
            co_await queue().write([t, i](Database& db) {
                guard(db, true);
                db.execute(
                    QStringLiteral("UPDATE %1 SET photo_local_hash = NULL WHERE id = ? AND photo_hash IS NOT NULL")
                        .arg(t),
                    { i });
                guard(db, false);
            });
        } catch (const std::exception&) {
        }
    }
    co_return out;
}

// Brings the files in line with photo_hash: no hash means the file goes, a hash that is not
// settled here means a download. A person in failedBefore or still under reconciliation is passed
// over, and a failure with one person does not stop the others.
QCoro::Task<FollowResult> follow(QueueSource queue, Endpoint endpoint, QSet<QString> failedBefore)
{
    FollowResult out;
    struct Read
    {
        QList<Person> people;
        ReconcileScope scope;
    };
    Read read;
    try {
        // People and scope come from the same read, so that they describe the same state of the
        // database.
        read = co_await queue().read([](Database& db) {
            return Read {
                fetchPeople(db, QStringLiteral("(p.photo_hash IS NOT NULL OR p.photo_local_hash IS NOT NULL)"), false),
                reconcileScope(db)
            };
        });
    } catch (const std::exception&) {
        co_return out;
    }
    for (const Person& person : read.people) {
        const QString key = person.key();
        if (failedBefore.contains(key) || read.scope.covers(key)) {
            continue;
        }
        const bool present = existingFile(person.path).has_value();
        if (!person.hash) {
            if (present) {
                bool holds = false;
                try {
                    // Earlier people in this loop may have taken a while; a portrait set meanwhile
                    // must not be deleted on the strength of the old read.
                    holds = co_await queue().read([person](Database& db) { return stillHolds(db, person); });
                } catch (const std::exception&) {
                    holds = false;
                }
                if (!holds) {
                    continue;
                }
                bool ok = deletePersonFiles(person.table, person.id);
                if (ok) {
                    try {
                        co_await queue().write([person](Database& db) { deleteLocalRow(db, person.table, person.id); });
                    } catch (const std::exception&) {
                        ok = false;
                    }
                }
                if (ok) {
                    out.filesChanged = true;
                } else {
                    out.failed.insert(key);
                }
            } else {
                try {
                    // There is no file to delete, only a leftover local hash. Clearing it leaves
                    // both hashes NULL, and the next call no longer selects the person.
                    co_await queue().write([person](Database& db) {
                        guard(db, true);
                        db.execute(
                            QStringLiteral(
                                "UPDATE %1 AS p SET photo_local_hash = NULL\nWHERE id = ? AND photo_hash IS NULL AND ")
                                    .arg(person.table)
                                + notQueued,
                            { person.id, person.table });
                        guard(db, false);
                    });
                } catch (const std::exception&) {
                }
            }
            continue;
        }
        const QString h = *person.hash;
        // Both are needed: when the file has disappeared the portrait is fetched again, even
        // though the hashes are equal.
        if (present && person.localHash == h) {
            continue;
        }
        // A portrait can only be kept under a person id of the file form: any other
        // is never asked for, so that no round asks again for what it cannot keep.
        if (!PortraitImage::isFileId(person.id)) {
            continue;
        }
        QUrl url = endpoint.url;
        url.setQuery(QUrlQuery { { QStringLiteral("type"), person.table }, { QStringLiteral("id"), person.id } });
        QNetworkRequest request(url);
        request.setTransferTimeout(60000);
        request.setRawHeader("X-Api-Key", endpoint.key.toUtf8());
        QByteArray bytes;
        QString ext;
        try {
            const SyncTransport::Reply reply = co_await endpoint.transport->send(request, QByteArrayLiteral("GET"));
            const auto extension = fileExtension(reply.header("Content-Type"));
            // The announced hash must be the one the row asks for: the server may already hold
            // another portrait than the one last pulled, and that one is not to be stored under
            // the old hash.
            if (reply.status != 200 || QString::fromLatin1(reply.header("X-Portrait-Hash")).toLower() != h
                || !extension) {
                out.failed.insert(key);
                continue;
            }
            // The downloaded file is hashed off the GUI thread.
            const QString got
                = co_await OffThread::run([body = reply.body]() { return PortraitImage::hash(body); });
            // The header only announces a hash; this one is computed from the bytes received, so a
            // damaged body is not kept.
            if (got != h) {
                out.failed.insert(key);
                continue;
            }
            bytes = reply.body;
            ext = *extension;
        } catch (const SyncStopped&) {
            throw;
        } catch (const std::exception&) {
            out.failed.insert(key);
            continue;
        }
        bool holds = false;
        try {
            holds = co_await queue().read([person](Database& db) { return stillHolds(db, person); });
        } catch (const std::exception&) {
            out.failed.insert(key);
            continue;
        }
        // The person changed during the download. The image is dropped without counting as a
        // failure, since the new state is for a later call to handle.
        if (!holds) {
            continue;
        }
        try {
            // The file is written off the GUI thread.
            const QString path = co_await OffThread::run(
                [table = person.table, id = person.id, ext, bytes]() { return placeFile(table, id, ext, bytes); });
            // The row is written after the file: if placing it fails, the local hash keeps its old
            // value and does not claim a portrait that is not there.
            co_await queue().write(
                [person, path, h](Database& db) { storeDownloaded(db, person.table, person.id, path, h); });
            out.filesChanged = true;
        } catch (const std::exception&) {
            out.failed.insert(key);
        }
    }
    co_return out;
}

// Goes through the removals remembered during a reconciliation and returns those that still have
// to wait. An entry is dropped when its person no longer exists or has a portrait again, and also
// once it has been dealt with below.
QSet<QString> settleRemoved(Database& db, bool isAdmin, const QSet<QString>& unknown)
{
    QSet<QString> waiting;
    for (const QString& key : removedBeforeReconcile(db)) {
        const auto person = split(key);
        if (!person) {
            continue;
        }
        const auto& [table, id] = *person;
        // The outbox condition stands in the select list, ahead of the WHERE clause, so the table
        // is bound before the id.
        const std::optional<Row> row = db.fetchOne(
            QStringLiteral("SELECT p.%1 AS path, p.photo_hash, ").arg(PortraitImage::portraitColumn(table)) + notQueued
                + QStringLiteral(" AS settled\nFROM %1 p WHERE p.id = ?").arg(table),
            { table, id });
        if (!row) {
            continue;
        }
        const auto path = text(row->at(0));
        if (path && !path->isEmpty()) {
            continue;
        }
        // Nothing can be decided while the person is in `unknown` or has a change queued
        // (`settled` is then 0).
        if (unknown.contains(key) || row->at(2).toLongLong() == 0) {
            waiting.insert(key);
            continue;
        }
        const auto serverHash = text(row->at(1));
        // Without admin rights the entry is simply dropped and photo_hash stays, which lets follow
        // fetch the server's portrait again.
        if (isAdmin && serverHash) {
            // Two updates on purpose: the server's hash is first recorded as the local one under
            // the guard, unqueued, then photo_hash is cleared with the guard down, so that the
            // triggers see the removal. The local hash left behind also keeps the person out of
            // reconcile's candidates.
            guard(db, true);
            db.execute(
                QStringLiteral("UPDATE %1 SET photo_local_hash = ? WHERE id = ?").arg(table), { *serverHash, id });
            guard(db, false);
            db.execute(QStringLiteral("UPDATE %1 SET photo_hash = NULL WHERE id = ?").arg(table), { id });
        }
    }
    storeRemoved(db, waiting);
    return waiting;
}

// Works in four steps: read the candidates, hash their files on a pool thread, decide in memory,
// then apply everything in one write. People in `unknown` are not decided but kept waiting.
QCoro::Task<> reconcile(QueueSource queue, bool isAdmin, bool seeded, QSet<QString> unknown)
{
    struct Read
    {
        QList<Person> candidates;
        bool seeder = false;
        ReconcileScope scope;
    };
    const Read read = co_await queue().read([](Database& db) {
        Read out;
        out.candidates = fetchPeople(db, QStringLiteral("p.photo_local_hash IS NULL"), false);
        out.seeder
            = db.fetchValue(QStringLiteral("SELECT value FROM sync_state WHERE key = 'portraits_seeder'")).toString()
            == QLatin1String("1");
        out.scope = reconcileScope(db);
        return out;
    });
    // True when the portraits were already seeded and this computer is not the admin one that did
    // it. An admin computer with the seeder flag set gets false and may go on replacing differing
    // hashes; another admin computer gets true and only fills in hashes that are absent.
    const bool seededElsewhere = seeded && !(isAdmin && read.seeder);
    struct Decision
    {
        Person person;
        bool adopt = false;
        QString hash;
    };
    QSet<QString> missing;
    QList<std::pair<Person, QString>> toHash; // with its file
    for (const Person& person : read.candidates) {
        const QString key = person.key();
        if (read.scope.kind == ReconcileScope::Kind::only && !read.scope.persons.contains(key)) {
            continue;
        }
        const auto file = existingFile(person.path);
        if (unknown.contains(key)) {
            if (file) {
                // Has a file but cannot be judged yet, so it goes on the waiting list stored at
                // the end.
                missing.insert(key);
            }
            continue;
        }
        if (file) {
            toHash.append({ person, *file });
        }
    }
    // The web copies are made off the GUI thread; an unreadable file gives no hash.
    const QList<std::optional<QString>> hashes = co_await OffThread::run([toHash]() {
        QList<std::optional<QString>> out;
        for (const auto& entry : toHash) {
            try {
                out.append(PortraitImage::hash(PortraitImage::webCopy(entry.second).data));
            } catch (const std::exception&) {
                // An empty entry holds the place, because the loop below matches hashes to people
                // by index.
                out.append(std::nullopt);
            }
        }
        return out;
    });
    QList<Decision> decisions;
    for (qsizetype i = 0; i < toHash.size(); ++i) {
        const Person& person = toHash.at(i).first;
        if (!hashes.at(i)) {
            continue;
        }
        const QString& h = *hashes.at(i);
        // An equal hash means the file already is the server's portrait and is adopted. A
        // different one is offered as the new portrait only by an admin, and only if the row has
        // no hash or the seeding is not done elsewhere; otherwise no decision is made and the row
        // stays for follow.
        if (person.hash == h) {
            decisions.append({ person, true, h });
        } else if (isAdmin && (!person.hash || !seededElsewhere)) {
            decisions.append({ person, false, h });
        }
    }
    co_await queue().write([decisions, missing, isAdmin, seededElsewhere, unknown](Database& db) {
        // Removals are settled before the decisions are applied, so an entry this queues already
        // counts for the outbox condition below.
        QSet<QString> waiting = missing + settleRemoved(db, isAdmin, unknown);
        for (const Decision& d : decisions) {
            // Checks the row again, as hashing took time: a person whose hashes changed or who was
            // queued meanwhile is left untouched. The new hash comes first in the arguments
            // because its placeholder stands in the SET clause.
            const QString condition
                = QStringLiteral("id = ? AND photo_local_hash IS NULL AND photo_hash IS ? AND ") + notQueued;
            const QVariantList args { d.hash, d.person.id, bound(d.person.hash), d.person.table };
            if (d.adopt) {
                // Adopting only records what both sides already have, so it is hidden from the
                // outbox.
                guard(db, true);
                db.execute(
                    QStringLiteral("UPDATE %1 AS p SET photo_local_hash = ? WHERE ").arg(d.person.table) + condition,
                    args);
                guard(db, false);
            } else {
                // Made without the guard, so that the triggers can queue it. The local hash is
                // still NULL and differs from the new photo_hash, which is what dueUploads looks
                // for.
                db.execute(
                    QStringLiteral("UPDATE %1 AS p SET photo_hash = ? WHERE ").arg(d.person.table) + condition, args);
            }
        }
        storeWaiting(db, waiting);
        // The seeder flag is read back by the next reconcile, which then knows that the seeding
        // was done here.
        if (isAdmin && !seededElsewhere) {
            db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('portraits_seed', '1')"));
            db.execute(
                QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('portraits_seeder', '1')"));
        }
    });
}

} // namespace PortraitSync
