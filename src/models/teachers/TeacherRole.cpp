/*
 * Gives a teacher's role its stored text, its display text, its hash and its place in the list of
 * roles.
 */
#include "models/teachers/TeacherRole.h"

#include <QHashFunctions>

const QList<std::pair<TeacherRole, QString>>& EnumTexts<TeacherRole>::all()
{
    static const QList<std::pair<TeacherRole, QString>> texts {
        { TeacherRole::Titulaire, QStringLiteral("titulaire") },
        { TeacherRole::Suppleant, QStringLiteral("suppleant") },
    };
    return texts;
}

size_t qHash(TeacherRole role, size_t seed) noexcept
{
    // The cast to int picks Qt's integer hash; without it the call could resolve to this same
    // function and recurse.
    return ::qHash(int(role), seed);
}

QString label(TeacherRole role)
{
    switch (role) {
    case TeacherRole::Titulaire:
        return QStringLiteral("titulaire");
    case TeacherRole::Suppleant:
        // Differs from the stored "suppleant" by its accent and ending, so a label can't be read
        // back as a role.
        return QStringLiteral("suppléant(e)");
    }
    return {};
}

namespace TeacherRoles {

const QList<TeacherRole>& all()
{
    static const QList<TeacherRole> roles { TeacherRole::Titulaire, TeacherRole::Suppleant };
    return roles;
}

} // namespace TeacherRoles
