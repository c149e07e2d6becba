/*
 * Hashes an avatar over the same fields its equality compares, so equal avatars hash alike.
 */
#include "models/courses/TeacherAvatar.h"

#include <QHashFunctions>

size_t qHash(const TeacherAvatar& avatar, size_t seed) noexcept
{
    // has_value() goes in as well, because value_or turns an absent path into an empty one.
    return qHashMulti(seed,
        avatar.id,
        avatar.name,
        avatar.initials,
        avatar.photoPath.value_or(QString()),
        avatar.photoPath.has_value(),
        avatar.surname);
}
