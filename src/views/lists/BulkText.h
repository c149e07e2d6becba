#pragma once

#include <exception>

#include <QString>
#include <QStringList>

// Texts of bulk operations.
namespace BulkText {

// The sentence of a deletion confirmation naming what the deletion also removes:
// "Supprime aussi 3 notes, 2 absences et 1 rapport. Cette action est irréversible."
// Items are taken unchanged.
QString alsoDeletes(const QStringList& items);

// "L'opération a échoué : " followed by the error's description (the French
// message of our own errors).
QString failureReport(const std::exception_ptr& error);

} // namespace BulkText
