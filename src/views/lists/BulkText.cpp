/*
 * Builds the French sentences shown when a bulk deletion is confirmed and when a bulk operation
 * fails.
 */
#include "views/lists/BulkText.h"

#include "platform/AppError.h"

namespace BulkText {

QString alsoDeletes(const QStringList& items)
{
    const QString irreversible = QStringLiteral("Cette action est irréversible.");
    if (items.isEmpty()) {
        return irreversible;
    }
    QString joined;
    if (items.size() == 1) {
        joined = items.first();
    } else {
        // With three items, mid(0, 2) joins the first two by a comma and the last follows "et".
        // The empty and single cases have returned or branched off above.
        joined = items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" et ") + items.last();
    }
    return QStringLiteral("Supprime aussi ") + joined + QStringLiteral(". ") + irreversible;
}

QString failureReport(const std::exception_ptr& error)
{
    return QStringLiteral("L'opération a échoué : ") + AppError::messageOf(error, QStringLiteral("erreur inconnue"));
}

} // namespace BulkText
