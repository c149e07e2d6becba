#include "services/backup/RestoreService.h"

RestoreCandidate RestoreService::prepare(const QUrl&)
{
    throw RestoreError(unavailableMessage());
}

QString RestoreService::unavailableMessage()
{
    return QStringLiteral("La restauration d'une sauvegarde n'est pas encore possible dans cette version de Quillbrook.");
}
