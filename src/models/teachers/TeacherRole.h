#pragma once

#include <QList>
#include <QString>

#include "db/Record.h"

// The role of a teacher in a course team, stored as text in `course_teachers.role`.
// Cases in the order of a role picker.
enum class TeacherRole {
    Titulaire,
    Suppleant,
};

template <> struct EnumTexts<TeacherRole>
{
    // "titulaire", "suppleant".
    static const QList<std::pair<TeacherRole, QString>>& all();
};

size_t qHash(TeacherRole role, size_t seed = 0) noexcept;

// The lower-case display text: "titulaire", "suppléant(e)".
QString label(TeacherRole role);

namespace TeacherRoles {

// Titulaire, then Suppleant.
const QList<TeacherRole>& all();

} // namespace TeacherRoles
