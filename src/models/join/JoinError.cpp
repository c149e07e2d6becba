/*
 * Builds the errors of joining a server through one named factory for each case. The constructor
 * is private, so a case and its message are set together. Factories that have details to hand on
 * fill the matching members after construction; for the other cases those members stay empty.
 */
#include "models/join/JoinError.h"

#include "models/join/JoinValues.h"

JoinError::JoinError(Case which, const QString& message)
    : AppError(message)
    , m_case(which)
{
}

namespace {

// The keys of every table, tables in name order, each shown with its parts apart.
QString shownKeys(const QMap<QString, QStringList>& byTable)
{
    QStringList keys;
    // QMap iterates in key order, which gives the table order; within a table the keys keep the
    // order of the list received.
    for (auto it = byTable.cbegin(); it != byTable.cend(); ++it) {
        for (const QString& key : it.value()) {
            keys.append(JoinService::shownKey(key));
        }
    }
    return keys.join(QStringLiteral(", "));
}

} // namespace

JoinError JoinError::blocked(const QMap<QString, QStringList>& here, const QMap<QString, QStringList>& onServer)
{
    QString message;
    // The empty map decides which side the message blames. With both filled, the last branch names
    // the two sides, so callers should leave a side without shared keys empty.
    if (here.isEmpty()) {
        message = QStringLiteral("Plusieurs fiches du serveur portent le même code (%1) — corrigez-les sur le serveur "
                                 "avant de rattacher cet ordinateur")
                      .arg(shownKeys(onServer));
    } else if (onServer.isEmpty()) {
        message = QStringLiteral("Plusieurs fiches de cet ordinateur portent le même code (%1) — corrigez-les sur cet "
                                 "ordinateur avant de le rattacher au serveur")
                      .arg(shownKeys(here));
    } else {
        // Both lists go into one arg call, which replaces the two markers in a single pass. With
        // chained calls, a key containing "%2" would be taken for a marker.
        message = QStringLiteral("Plusieurs fiches portent le même code, sur cet ordinateur (%1) et sur le serveur "
                                 "(%2) — corrigez-les avant de rattacher cet ordinateur")
                      .arg(shownKeys(here), shownKeys(onServer));
    }
    JoinError error(Case::blocked, message);
    // The maps are kept beside the message so that a caller can list the keys by table without
    // taking the text apart.
    error.m_here = here;
    error.m_onServer = onServer;
    return error;
}

JoinError JoinError::serverRowMissing(const QString& table, const QString& id)
{
    // The table and id serve twice: inside the message, and as separate values behind table() and
    // id().
    JoinError error(Case::serverRowMissing,
        QStringLiteral("Une fiche du serveur n'a pas pu être enregistrée (%1 %2) — rien n'a été modifié")
            .arg(table, id));
    error.m_table = table;
    error.m_id = id;
    return error;
}

JoinError JoinError::invalidSnapshot()
{
    return JoinError(Case::invalidSnapshot, QStringLiteral("Réponse invalide du serveur"));
}

JoinError JoinError::dataChanged()
{
    return JoinError(Case::dataChanged,
        QStringLiteral("Les données de cet ordinateur ont changé depuis le résumé — rien n'a été modifié. Fermez et "
                       "recommencez le rattachement pour voir le nouveau résumé."));
}

JoinError JoinError::attachmentsRefused(const QStringList& pairs)
{
    // The pairs are only joined into the message; unlike the keys of a blocked join, they are not
    // kept in a member.
    return JoinError(Case::attachmentsRefused,
        QStringLiteral("identifiants d'étudiant qui ne peuvent pas nommer un dossier de documents : %1")
            .arg(pairs.join(QStringLiteral(", "))));
}
