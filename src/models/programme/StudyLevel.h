#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QString>

#include "db/Record.h"

// The three study levels of the programme, always walked in this order.
enum class StudyLevel {
    Bac1,
    Bac2,
    Bac3,
};

template <> struct EnumTexts<StudyLevel>
{
    static const QList<std::pair<StudyLevel, QString>>& all();
};

size_t qHash(StudyLevel level, size_t seed = 0) noexcept;

namespace StudyLevels {

// BAC1, BAC2, BAC3.
const QList<StudyLevel>& all();
// "BAC1", "BAC2", "BAC3".
QString rawText(StudyLevel level);
// Exact, case-sensitive match of one of the three raw texts.
std::optional<StudyLevel> fromRaw(const QString& text);
// "BAC 1", "BAC 2", "BAC 3".
QString sectionTitle(StudyLevel level);
// The level digit: 1, 2 or 3.
int digit(StudyLevel level);

// One section of a list grouped by level; `level` absent for the "Autres" section.
template <typename T> struct Section
{
    std::optional<StudyLevel> level;
    QString title;
    QList<T> items;
};

// The items grouped in the sections BAC 1, BAC 2, BAC 3 and "Autres" (no level),
// each in input order; empty sections are left out.
template <typename T>
QList<Section<T>> grouped(const QList<T>& items, const std::function<std::optional<StudyLevel>(const T&)>& by)
{
    QList<std::optional<StudyLevel>> order;
    for (StudyLevel level : all()) {
        order.append(level);
    }
    order.append(std::nullopt);
    QList<Section<T>> sections;
    for (const auto& level : order) {
        Section<T> section { level, level ? sectionTitle(*level) : QStringLiteral("Autres"), {} };
        for (const T& item : items) {
            if (by(item) == level) {
                section.items.append(item);
            }
        }
        if (!section.items.isEmpty()) {
            sections.append(section);
        }
    }
    return sections;
}

} // namespace StudyLevels
