#pragma once

#include <vector>

#include <QCollatorSortKey>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "models/programme/ClassGroup.h"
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

// The collation keys of a roster's names, made once per roster so that sorting the
// list compares prepared keys rather than collating text again.
class StudentNameKeys
{
public:
    StudentNameKeys() = default;
    explicit StudentNameKeys(const QList<Student>& roster);

    struct Keys
    {
        QCollatorSortKey last;
        QCollatorSortKey first;
    };
    // The keys of the student (made on the spot for one the roster did not hold).
    Keys keysOf(const Student& student) const;

private:
    QHash<QString, int> m_index;
    std::vector<Keys> m_keys;
};

namespace StudentListFilter {

// "," separated class-group texts: empty pieces dropped, pieces that do not read
// ignored (not trimmed).
QList<ClassGroup> parseGroups(const QString& raw);
// The raw values sorted in text order, joined with ",".
QString encodeGroups(const QSet<ClassGroup>& groups);

// The positions in `roster` of the students that the settings and the search keep, in
// the list's order: the list is made without copying a student. The students of
// `keptIds` stay whatever the filters and the search, in their place of that order.
QList<qsizetype> positions(const QList<Student>& roster,
    const StudentListSettings& settings,
    const QString& searchText,
    const QSet<QString>& myStudentIds,
    const StudentNameKeys& keys,
    const QSet<QString>& keptIds = {});

// The students of `roster` that the settings and the search keep, in the list's order.
QList<Student> apply(const QList<Student>& roster,
    const StudentListSettings& settings,
    const QString& searchText,
    const QSet<QString>& myStudentIds,
    const StudentNameKeys& keys);

} // namespace StudentListFilter
