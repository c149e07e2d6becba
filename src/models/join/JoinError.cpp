#include "models/join/JoinError.h"

JoinError::JoinError(Case which, const QString& message)
    : AppError(message)
    , m_case(which)
{
}

JoinError JoinError::blocked(const QMap<QString, QStringList>& ambiguous)
{
    QStringList keys;
    for (auto it = ambiguous.cbegin(); it != ambiguous.cend(); ++it) {
        keys += it.value();
    }
    JoinError error(Case::blocked,
        QStringLiteral("Plusieurs fiches du serveur portent le même code (%1) — corrigez-les sur le serveur avant de "
                       "rattacher cet ordinateur")
            .arg(keys.join(QStringLiteral(", "))));
    error.m_ambiguous = ambiguous;
    return error;
}

JoinError JoinError::serverRowMissing(const QString& table, const QString& id)
{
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
    return JoinError(Case::attachmentsRefused,
        QStringLiteral("identifiants d'étudiant qui ne peuvent pas nommer un dossier de documents : %1")
            .arg(pairs.join(QStringLiteral(", "))));
}
