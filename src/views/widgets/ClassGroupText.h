#pragma once

#include <optional>

#include <QChar>
#include <QString>

// Reading of a class group's raw text ("BAC1", "BAC2C"), as far as the shared
// badges and pills need it. Text stored unchanged from outside is not well formed.
namespace ClassGroupText {

struct Parts
{
    std::optional<int> level; // 1, 2 or 3, from a leading "BAC1".."BAC3"
    std::optional<QChar> letter; // 'A'..'H' of a well-formed lettered group
    bool wellFormed = false; // the level code alone, or followed by one letter A..H
};

Parts parse(const QString& raw);

// "BAC 1", or "BAC 1 — Groupe A" for a lettered group; the raw text when not well formed.
QString displayName(const QString& raw);
// "BAC 1", "BAC 2" or "BAC 3".
QString levelDisplayName(int level);

// The digit and letter of a well-formed lettered subgroup ("1A"), else the level's
// digit, else the empty text.
QString cohortSuffix(std::optional<int> level, const std::optional<QString>& subgroupRaw);

} // namespace ClassGroupText
