#include "services/sync/PortraitStore.h"

#include <QFile>
#include <QFileInfo>

#include "db/Database.h"
#include "services/sync/PortraitImage.h"
#include "services/sync/PortraitSync.h"
#include "services/sync/PortraitSyncState.h"

namespace PortraitStore {

QCoro::Task<QString> set(QueueSource queue, QString table, QString id, QString fromFile)
{
    if (!PortraitImage::isPersonTable(table)) {
        throw AppError(QStringLiteral("Nom de portrait invalide."));
    }
    const PortraitImage::WebCopy copy = PortraitImage::webCopy(fromFile);
    const QString hash = PortraitImage::hash(copy.data);
    QString ext = QFileInfo(fromFile).suffix().toLower();
    if (ext.isEmpty()) {
        ext = QStringLiteral("jpg");
    }
    QFile source(fromFile);
    if (!source.open(QIODevice::ReadOnly)) {
        throw AppError(QStringLiteral("Le fichier du portrait ne peut pas être lu : ") + source.fileName());
    }
    const QString path = PortraitSync::placeFile(table, id, ext, source.readAll());
    co_await queue().write([table, id, path, hash](Database& db) {
        db.execute(QStringLiteral("UPDATE %1 SET %2 = ?, photo_hash = ? WHERE id = ?")
                       .arg(table, PortraitImage::portraitColumn(table)),
            { path, hash, id });
        QSet<QString> removed = PortraitSync::removedBeforeReconcile(db);
        removed.remove(table + QLatin1Char(':') + id);
        PortraitSync::storeRemoved(db, removed);
    });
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
        if (PortraitSync::reconcileScope(db).covers(key)) {
            removed.insert(key);
        } else {
            removed.remove(key);
        }
        PortraitSync::storeRemoved(db, removed);
    });
}

} // namespace PortraitStore
