#pragma once

#include "platform/AppError.h"

// The courses store's failures, each with its fixed French message.
class CoursesError : public AppError
{
public:
    using AppError::AppError;

    // "Aucune année académique active. Créez-en une d'abord."
    static CoursesError noActiveYear();
    // "La date de début d'un enseignant est postérieure à sa date de fin."
    static CoursesError invalidTeam();
    // "Les dates d'un enseignant doivent être comprises dans l'année de l'équipe."
    static CoursesError teamOutsideYear();
    // "Modification réservée à l'administration — rien n'a été enregistré."
    static CoursesError refused();
};

// A new course whose code another course already has.
class CourseCodeAlreadyExistsError : public AppError
{
public:
    explicit CourseCodeAlreadyExistsError(const QString& code);
    const QString& code() const { return m_code; }

private:
    QString m_code;
};
