#pragma once

#include "platform/AppError.h"

// The grades store's own failures, each with its fixed French message.
class GradesError : public AppError
{
public:
    enum class Case {
        NoCourseSelected, // "Aucun cours sélectionné."
        MissingFields, // "Des champs obligatoires sont manquants."
        ScoreExceedsMax, // "La note dépasse le maximum autorisé pour ce critère."
        NotANumber, // "La note n'est pas un nombre fini."
        RefusedEvaluations, // "Vous ne pouvez plus modifier les évaluations de ce cours — rien n'a été enregistré."
        RefusedGrades, // "Vous ne pouvez plus modifier les notes de ce cours — rien n'a été enregistré."
        AdminOnly, // "Modification réservée à l'administration — rien n'a été enregistré."
    };

    explicit GradesError(Case which);

    Case which() const noexcept { return m_case; }
    bool operator==(const GradesError& other) const noexcept { return m_case == other.m_case; }

    static GradesError noCourseSelected() { return GradesError(Case::NoCourseSelected); }
    static GradesError missingFields() { return GradesError(Case::MissingFields); }
    static GradesError scoreExceedsMax() { return GradesError(Case::ScoreExceedsMax); }

    // The message of a case.
    static QString text(Case which);

private:
    Case m_case;
};
