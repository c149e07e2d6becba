/*
 * Maps the three study levels to their stored texts, titles, digits and hashes, with enumText and
 * enumFromText converting by way of the text table.
 */
#include "models/programme/StudyLevel.h"

#include <QHashFunctions>

const QList<std::pair<StudyLevel, QString>>& EnumTexts<StudyLevel>::all()
{
    static const QList<std::pair<StudyLevel, QString>> texts {
        { StudyLevel::Bac1, QStringLiteral("BAC1") },
        { StudyLevel::Bac2, QStringLiteral("BAC2") },
        { StudyLevel::Bac3, QStringLiteral("BAC3") },
    };
    return texts;
}

size_t qHash(StudyLevel level, size_t seed) noexcept
{
    // The cast to int picks Qt's integer hash; passing the level itself would call this same
    // function without end.
    return ::qHash(int(level), seed);
}

namespace StudyLevels {

const QList<StudyLevel>& all()
{
    static const QList<StudyLevel> levels { StudyLevel::Bac1, StudyLevel::Bac2, StudyLevel::Bac3 };
    return levels;
}

QString rawText(StudyLevel level)
{
    return enumText(level);
}

std::optional<StudyLevel> fromRaw(const QString& text)
{
    return enumFromText<StudyLevel>(text);
}

QString sectionTitle(StudyLevel level)
{
    // The title is built from the digit, so Bac2 gives "BAC 2" with a space, unlike the raw text
    // "BAC2".
    return QStringLiteral("BAC %1").arg(digit(level));
}

int digit(StudyLevel level)
{
    switch (level) {
    case StudyLevel::Bac1:
        return 1;
    case StudyLevel::Bac2:
        return 2;
    case StudyLevel::Bac3:
        return 3;
    }
    // Reached only by a value outside the three enumerators.
    return 1;
}

} // namespace StudyLevels
