#pragma once

#include <QString>

#include "platform/AppError.h"

// A class-list file that cannot be read, or an import that was refused. The message
// says why in French; nothing has been read or written.
class ClassListError : public AppError
{
public:
    using AppError::AppError;

    // "Ce fichier n'a pas pu être lu." — a file that is damaged or not what its name says.
    static ClassListError unreadable();
    // "Ce fichier est introuvable." and the like: the file cannot be opened at all.
    static ClassListError cannotOpen(const QString& reason);
    // "Ce PDF est protégé par un mot de passe : il ne peut pas être lu."
    static ClassListError encryptedPdf();
    // "Ce fichier est vide."
    static ClassListError emptyFile();
    // "Ce fichier est trop volumineux pour une liste de classe (plus de N Mo)."
    static ClassListError tooLarge(qint64 limitBytes);
    // "Cette image est trop grande pour être lue (plus de N mégapixels)."
    static ClassListError imageTooLarge(qint64 limitPixels);
    // "La lecture du texte n'est pas disponible : les données françaises de Tesseract manquent."
    static ClassListError recognitionUnavailable();
    // "Lecture annulée." — the user stopped the reading; nothing was read.
    static ClassListError cancelled();
    // "Modification réservée à l'administration — rien n'a été enregistré."
    static ClassListError adminOnly();
    // "La liste a changé depuis la revue : relisez-la avant d'importer — rien n'a été enregistré."
    static ClassListError reviewOutdated();
};
