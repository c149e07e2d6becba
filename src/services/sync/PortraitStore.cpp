/*
 * Writes and removes portraits chosen on this computer, keeping the file, the path column and the
 * hash column together. A new portrait goes from set to setBytes, which makes the hash and places
 * the file on a pool thread, then records both in one queued write. Both setBytes and remove also
 * update the stored set of removed portraits, which the reconciliation reads later.
 */
#include "services/sync/PortraitStore.h"

#include <QFile>
#include <QFileInfo>

#include "db/Database.h"
#include "services/sync/OffThread.h"
#include "services/sync/PortraitImage.h"
#include "services/sync/PortraitSync.h"
#include "services/sync/PortraitSyncState.h"
#include "services/sync/SyncExchange.h"

namespace PortraitStore {

// The parameters are taken by value because the coroutine is suspended while the file is read, and
// a reference could outlive what it refers to.
QCoro::Task<QString> set(QueueSource queue, QString table, QString id, QString fromFile)
{
    // The chosen file is read off the GUI thread.
    QByteArray bytes = co_await OffThread::run([fromFile]() {
        QFile source(fromFile);
        if (!source.open(QIODevice::ReadOnly)) {
            throw AppError(QStringLiteral("Le fichier du portrait ne peut pas être lu : ") + source.fileName());
        }
        return source.readAll();
    });
    QString ext = QFileInfo(fromFile).suffix().toLower();
    // The extension decides both whether the bytes pass unchanged and which name the file gets, so
    // it must not be empty.
    if (ext.isEmpty()) {
        ext = QStringLiteral("jpg");
    }
    co_return co_await setBytes(std::move(queue), std::move(table), std::move(id), std::move(bytes), ext);
}

QCoro::Task<QString> setBytes(QueueSource queue, QString table, QString id, QByteArray bytes, QString ext)
{
    // Checked before anything is written: the table name is put into the SQL text below and the id
    // into a file name.
    if (!PortraitImage::isPersonTable(table) || !PortraitImage::isFileId(id)) {
        throw AppError(QStringLiteral("Nom de portrait invalide."));
    }
    struct Placed
    {
        QString hash;
        QString path;
    };
    // The image is decoded, hashed and written off the GUI thread.
    const Placed placed = co_await OffThread::run([table, id, bytes, ext]() {
        // The web copy comes first, so an unreadable image throws before any file is placed. The
        // file keeps the original bytes; only the hash is that of the web copy.
        const PortraitImage::WebCopy copy = PortraitImage::webCopy(bytes, ext);
        return Placed { PortraitImage::hash(copy.data), PortraitSync::placeFile(table, id, ext, bytes) };
    });
    const QString& hash = placed.hash;
    const QString& path = placed.path;
    // The pull guard is not raised here, so the outbox triggers see a change made on this
    // computer.
    const bool recorded = co_await queue().write([table, id, path, hash](Database& db) {
        db.execute(QStringLiteral("UPDATE %1 SET %2 = ?, photo_hash = ? WHERE id = ?")
                       .arg(table, PortraitImage::portraitColumn(table)),
            { path, hash, id });
        if (db.changes() == 0) {
            return false;
        }
        // A new portrait cancels a removal remembered earlier, which would otherwise still be
        // waiting for this person.
        QSet<QString> removed = PortraitSync::removedBeforeReconcile(db);
        removed.remove(table + QLatin1Char(':') + id);
        PortraitSync::storeRemoved(db, removed);
        return true;
    });
    // The file was placed before the row was known to exist, so it is taken away again when no row
    // had this id.
    if (!recorded) {
        PortraitSync::deletePersonFiles(table, id);
        throw AppError(table == QLatin1String("teachers") ? QStringLiteral("Cet enseignant n'existe plus.")
                                                          : QStringLiteral("Cet étudiant n'existe plus."));
    }
    co_return path;
}

QCoro::Task<> remove(QueueSource queue, QString table, QString id)
{
    if (!PortraitImage::isPersonTable(table)) {
        co_return;
    }
    PortraitSync::deletePersonFiles(table, id);
    co_await queue().write([table, id](Database& db) {
        db.execute(QStringLiteral("UPDATE %1 SET %2 = NULL, photo_hash = NULL WHERE id = ?")
                       .arg(table, PortraitImage::portraitColumn(table)),
            { id });
        QSet<QString> removed = PortraitSync::removedBeforeReconcile(db);
        const QString key = table + QLatin1Char(':') + id;
        // Only a person still covered by the reconciliation needs the removal remembered; for any
        // other the emptied columns say enough, and an old entry is dropped.
        if (PortraitSync::reconcileScope(db).covers(key)) {
            removed.insert(key);
        } else {
            removed.remove(key);
        }
        PortraitSync::storeRemoved(db, removed);
    });
}

QCoro::Task<QString> removalMessage(QueueSource queue)
{
    // Three states: allowed, not allowed and unknown. An empty optional does not equal false, so a
    // failed read leads to the second message and not to the warning about the key.
    std::optional<bool> admin;
    try {
        admin = co_await queue().read([](Database& db) { return SyncExchange::callerIsAdmin(db); });
    } catch (...) {
        admin.reset();
    }
    if (admin == false) {
        co_return QStringLiteral("Votre clé de synchronisation ne permet pas de modifier les portraits : si le site a "
                                 "une photo de cette personne, elle reviendra à la prochaine synchronisation.");
    }
    co_return QStringLiteral(
        "Elle sera aussi supprimée du site et des autres ordinateurs à la prochaine synchronisation.");
}

} // namespace PortraitStore
