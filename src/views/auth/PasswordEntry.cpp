/*
 * Compares two typed passwords after composing both to NFC, and measures length in graphemes, so a
 * letter typed with a separate accent counts once.
 */
#include "views/auth/PasswordEntry.h"

#include "models/common/TextRules.h"
#include "services/auth/AuthenticationService.h"

namespace PasswordEntry {

bool same(const QString& first, const QString& second)
{
    return first.normalized(QString::NormalizationForm_C) == second.normalized(QString::NormalizationForm_C);
}

bool longEnough(const QString& password)
{
    return TextRules::graphemeCount(password) >= AuthenticationService::minimumPasswordLength;
}

} // namespace PasswordEntry
