#pragma once

#include <optional>

#include <QChar>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariant>

#include "models/programme/StudyLevel.h"

struct Branch;

// A class group: a level, optionally split by a letter A..H. The stored form is
// `rawValue`, kept as read even when it is not canonical (BAC1Z, BAC1a ...).
class ClassGroup
{
public:
    // "ABCDEFGH": the letter of the n-th group of a level is the n-th character.
    static const QString& letters();

    // The group of a raw text: the first level code that prefixes it gives the level,
    // a single following letter of `letters` the letter. No level prefix: none.
    static std::optional<ClassGroup> parse(const QString& raw);
    // From a stored column value: text, or a blob holding UTF-8 text.
    static std::optional<ClassGroup> fromColumnValue(const QVariant& value);
    // From a coded (JSON) value; throws DataCorruptedError "Not a class group: ...".
    static ClassGroup fromJson(const QJsonValue& value);

    ClassGroup(StudyLevel level, std::optional<QChar> letter = std::nullopt);

    static ClassGroup bac1() { return ClassGroup(StudyLevel::Bac1); }
    static ClassGroup bac1A() { return ClassGroup(StudyLevel::Bac1, QChar('A')); }
    static ClassGroup bac1B() { return ClassGroup(StudyLevel::Bac1, QChar('B')); }
    static ClassGroup bac2() { return ClassGroup(StudyLevel::Bac2); }
    static ClassGroup bac3() { return ClassGroup(StudyLevel::Bac3); }

    // The groups of a level for a group count: the first `count` letters when the
    // count is above 1 (at most eight), else the bare level group.
    static QList<ClassGroup> groups(StudyLevel level, int count);

    StudyLevel level() const { return m_level; }
    std::optional<QChar> letter() const { return m_letter; }
    const QString& rawValue() const { return m_raw; }

    bool isWellFormed() const;
    // "BAC 1A" for a well-formed group, else the raw text.
    QString shortName() const;
    // "BAC 2", "BAC 1 — Groupe A" for a well-formed group, else the raw text.
    QString displayName() const;
    // The cohort name: option code + raw text after "BAC" with an option (GR1A),
    // else "BAC 1A" for a well-formed group, else the raw text.
    QString cohortLabel(const std::optional<Branch>& branch) const;

    QVariant toColumnValue() const { return m_raw; }
    QJsonValue toJson() const { return m_raw; }

    bool operator==(const ClassGroup& other) const { return m_raw == other.m_raw; }
    bool operator!=(const ClassGroup& other) const { return m_raw != other.m_raw; }
    // Level order, then bare group, lettered groups, malformed groups; then raw text.
    bool operator<(const ClassGroup& other) const;

private:
    ClassGroup(StudyLevel level, std::optional<QChar> letter, QString raw);
    int kindRank() const;

    StudyLevel m_level;
    std::optional<QChar> m_letter;
    QString m_raw;
};

size_t qHash(const ClassGroup& group, size_t seed = 0) noexcept;

namespace StudyLevels {

// The part of a cohort name after "BAC": the subgroup's text after "BAC" when it is
// a well-formed lettered group, else the level digit, else empty.
QString cohortSuffix(std::optional<StudyLevel> level, const std::optional<ClassGroup>& subgroup);

} // namespace StudyLevels
