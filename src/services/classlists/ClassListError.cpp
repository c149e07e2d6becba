/*
 * Builds the French errors that the class-list code throws. Each factory only returns a
 * ClassListError holding its finished sentence; the throw is left to the caller, as readLines and
 * applyListImport do.
 */
#include "services/classlists/ClassListError.h"

ClassListError ClassListError::unreadable()
{
    return ClassListError(QStringLiteral("Ce fichier n'a pas pu être lu."));
}

// The reason is appended unchanged after the colon, so the caller supplies the end of the
// sentence, as in "il est introuvable."
ClassListError ClassListError::cannotOpen(const QString& reason)
{
    return ClassListError(QStringLiteral("Ce fichier n'a pas pu être ouvert : ") + reason);
}

ClassListError ClassListError::encryptedPdf()
{
    return ClassListError(QStringLiteral("Ce PDF est protégé par un mot de passe : il ne peut pas être lu."));
}

ClassListError ClassListError::emptyFile()
{
    return ClassListError(QStringLiteral("Ce fichier est vide."));
}

// The limit is in bytes and is shown in whole units of 1024 * 1024, rounded down: 67108864 gives
// "64 Mo".
ClassListError ClassListError::tooLarge(qint64 limitBytes)
{
    return ClassListError(QStringLiteral("Ce fichier est trop volumineux pour une liste de classe (plus de ")
        + QString::number(limitBytes / (1024 * 1024)) + QStringLiteral(" Mo)."));
}

// The limit is in pixels and is divided by a million, rounded down: 60000000 gives "60
// mégapixels".
ClassListError ClassListError::imageTooLarge(qint64 limitPixels)
{
    return ClassListError(QStringLiteral("Cette image est trop grande pour être lue (plus de ")
        + QString::number(limitPixels / 1'000'000) + QStringLiteral(" mégapixels)."));
}

ClassListError ClassListError::recognitionUnavailable()
{
    return ClassListError(
        QStringLiteral("La lecture du texte n'est pas disponible : les données françaises de Tesseract manquent."));
}

ClassListError ClassListError::cancelled()
{
    return ClassListError(QStringLiteral("Lecture annulée."));
}

ClassListError ClassListError::adminOnly()
{
    return ClassListError(QStringLiteral("Modification réservée à l'administration — rien n'a été enregistré."));
}

ClassListError ClassListError::reviewOutdated()
{
    return ClassListError(
        QStringLiteral("La liste a changé depuis la revue : relisez-la avant d'importer — rien n'a été enregistré."));
}
