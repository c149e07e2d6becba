/*
 * Gives each failure case of the grades store its fixed French text as an AppError, and keeps the
 * case so that callers can compare errors without reading the message.
 */
#include "services/grades/GradesError.h"

// The base is built before `m_case`, so the text comes from the parameter through a static method.
GradesError::GradesError(Case which)
    : AppError(text(which))
    , m_case(which)
{
}

QString GradesError::text(Case which)
{
    switch (which) {
    case Case::NoCourseSelected:
        return QStringLiteral("Aucun cours sélectionné.");
    case Case::MissingFields:
        return QStringLiteral("Des champs obligatoires sont manquants.");
    case Case::ScoreExceedsMax:
        return QStringLiteral("La note dépasse le maximum autorisé pour ce critère.");
    case Case::NotANumber:
        return QStringLiteral("La note n'est pas un nombre fini.");
    case Case::RefusedEvaluations:
        return QStringLiteral("Vous ne pouvez plus modifier les évaluations de ce cours — rien n'a été enregistré.");
    case Case::RefusedGrades:
        return QStringLiteral("Vous ne pouvez plus modifier les notes de ce cours — rien n'a été enregistré.");
    case Case::AdminOnly:
        return QStringLiteral("Modification réservée à l'administration — rien n'a été enregistré.");
    }
    return {};
}
