/*
 * Builds the exceptions with the messages shown to the user; the named functions only return them,
 * and the throw is left to the caller.
 */
#include "services/courses/CoursesError.h"

CoursesError CoursesError::noActiveYear()
{
    return CoursesError(QStringLiteral("Aucune année académique active. Créez-en une d'abord."));
}

CoursesError CoursesError::invalidTeam()
{
    return CoursesError(QStringLiteral("La date de début d'un enseignant est postérieure à sa date de fin."));
}

CoursesError CoursesError::teamOutsideYear()
{
    return CoursesError(QStringLiteral("Les dates d'un enseignant doivent être comprises dans l'année de l'équipe."));
}

CoursesError CoursesError::refused()
{
    return CoursesError(QStringLiteral("Modification réservée à l'administration — rien n'a été enregistré."));
}

// The code is also stored apart from the message, so a handler can read it without parsing the
// text.
CourseCodeAlreadyExistsError::CourseCodeAlreadyExistsError(const QString& code)
    : AppError(QStringLiteral("Le code « %1 » est déjà utilisé.").arg(code))
    , m_code(code)
{
}
