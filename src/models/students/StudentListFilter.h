#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "models/programme/ClassGroup.h"
#include "models/students/PackedStudents.h"
#include "models/students/Student.h"
#include "models/students/StudentSortOrder.h"

class Settings;

// The four settings of the students list, with their defaults.
struct StudentListSettings
{
    static QString groupsKey(); // "filter.students.groups"
    static QString myOnlyKey(); // "filter.students.myOnly"
    static QString archivedKey(); // "filter.students.archived"
    static QString sortKey(); // "filter.students.sort"

    QList<ClassGroup> groups;
    bool myOnly = false;
    bool hideArchived = false;
    StudentSortOrder sort = StudentSortOrder::BacAscending;

    static StudentListSettings read(const Settings& settings);
};

// The places of a roster's names in the French order of names, worked out once per
// roster so that sorting the list compares two numbers rather than collating text.
// Equal names (as collation sees them) share a place.
class StudentNameKeys
{
public:
    StudentNameKeys() = default;
    explicit StudentNameKeys(const PackedStudents& roster);

    struct Keys
    {
        std::uint32_t last = 0;
        std::uint32_t first = 0;
    };
    // The places of the roster's student at `position`.
    Keys keysOf(qsizetype position) const { return (*m_keys)[size_t(position)]; }
    qsizetype size() const { return m_keys ? qsizetype(m_keys->size()) : 0; }

private:
    // Shared by copies: the roster kept for a year and the one shown hold the same keys.
    std::shared_ptr<const std::vector<Keys>> m_keys;
};

namespace StudentListFilter {

// "," separated class-group texts: empty pieces dropped, pieces that do not read
// ignored (not trimmed).
QList<ClassGroup> parseGroups(const QString& raw);
// The raw values sorted in text order, joined with ",".
QString encodeGroups(const QSet<ClassGroup>& groups);

// The positions in `roster` of the students that the settings and the search keep, in
// the list's order: the list is made without unpacking a student. `keys` are those of
// `roster` (made on the spot when they are not). The students of
// `keptIds` stay whatever the filters and the search, in their place of that order.
QList<qsizetype> positions(const PackedStudents& roster,
    const StudentListSettings& settings,
    const QString& searchText,
    const QSet<QString>& myStudentIds,
    const StudentNameKeys& keys,
    const QSet<QString>& keptIds = {});

// The students of `roster` that the settings and the search keep, in the list's order.
QList<Student> apply(const PackedStudents& roster,
    const StudentListSettings& settings,
    const QString& searchText,
    const QSet<QString>& myStudentIds,
    const StudentNameKeys& keys);

} // namespace StudentListFilter
