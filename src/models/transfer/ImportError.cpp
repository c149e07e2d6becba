/*
 * Builds the French sentences shown when a CSV file cannot be read: the kind picks the base
 * sentence, the known place follows it, and the encoding advice comes last.
 */
#include "models/transfer/ImportError.h"

// messageOf is static, so the base can be given its text before m_kind is set.
ImportError::ImportError(Kind kind, std::optional<QString> place)
    : AppError(messageOf(kind))
    , m_kind(kind)
    , m_place(std::move(place))
{
}

QString ImportError::messageOf(Kind kind)
{
    switch (kind) {
    case Kind::InvalidEncoding:
        return QStringLiteral("Impossible de lire le fichier (encodage invalide).");
    case Kind::EmptyFile:
        return QStringLiteral("Le fichier est vide ou ne contient pas de données.");
    case Kind::MissingColumns:
        return QStringLiteral("Le fichier ne contient pas les colonnes attendues (séparateur « , » ou « ; »).");
    }
    return {};
}

QString ImportError::placeText(qsizetype line, qsizetype column)
{
    return QStringLiteral("ligne ") + QString::number(line) + QStringLiteral(", colonne ") + QString::number(column);
}

QString ImportError::shownText() const
{
    // With a place, an encoding refusal continues "Voir ligne 3, colonne 7. Enregistrez-le au
    // format CSV UTF-8."
    QString text = message();
    if (m_place) {
        text += QStringLiteral(" Voir ") + *m_place + QLatin1Char('.');
    }
    if (m_kind == Kind::InvalidEncoding) {
        text += QStringLiteral(" Enregistrez-le au format CSV UTF-8.");
    }
    return text;
}
