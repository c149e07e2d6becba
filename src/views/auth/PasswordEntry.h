#pragma once

#include <QString>

// The rules of a password typed twice on the screens that choose one.
namespace PasswordEntry {

// The two entries are the same text under Unicode canonical equivalence (a
// precomposed and a decomposed accented letter are equal); case and spaces count.
bool same(const QString& first, const QString& second);
// `password` has at least the lock's minimum of user-perceived characters.
bool longEnough(const QString& password);

} // namespace PasswordEntry
