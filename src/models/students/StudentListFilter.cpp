#include "models/students/StudentListFilter.h"

#include <algorithm>

#include <QStringList>

#include "models/common/FrenchCollation.h"
#include "models/students/StudentTextOrder.h"
#include "platform/Settings.h"

QString StudentListSettings::groupsKey()
{
    return QStringLiteral("filter.students.groups");
}

QString StudentListSettings::myOnlyKey()
{
    return QStringLiteral("filter.students.myOnly");
}

QString StudentListSettings::archivedKey()
{
    return QStringLiteral("filter.students.archived");
}

QString StudentListSettings::sortKey()
{
    return QStringLiteral("filter.students.sort");
}

StudentListSettings StudentListSettings::read(const Settings& settings)
{
    StudentListSettings s;
    s.groups = StudentListFilter::parseGroups(settings.stringValue(groupsKey(), QString()));
    s.myOnly = settings.boolValue(myOnlyKey(), false);
    s.hideArchived = settings.boolValue(archivedKey(), false);
    s.sort = StudentSortOrders::fromRaw(settings.stringValue(sortKey(), QString()));
    return s;
}

StudentNameKeys::StudentNameKeys(const QList<Student>& roster)
{
    m_keys.reserve(size_t(roster.size()));
    for (const Student& s : roster) {
        m_index.insert(s.id, int(m_keys.size()));
        m_keys.push_back(
            Keys { FrenchCollation::sortKey(s.lastName), FrenchCollation::sortKey(s.effectiveFirstName()) });
    }
}

StudentNameKeys::Keys StudentNameKeys::keysOf(const Student& student) const
{
    const auto it = m_index.constFind(student.id);
    if (it != m_index.constEnd()) {
        return m_keys[size_t(*it)];
    }
    return Keys { FrenchCollation::sortKey(student.lastName), FrenchCollation::sortKey(student.effectiveFirstName()) };
}

namespace StudentListFilter {

QList<ClassGroup> parseGroups(const QString& raw)
{
    QList<ClassGroup> groups;
    for (const QString& piece : raw.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (const auto group = ClassGroup::parse(piece)) {
            groups.append(*group);
        }
    }
    return groups;
}

QString encodeGroups(const QSet<ClassGroup>& groups)
{
    QStringList raws;
    for (const ClassGroup& g : groups) {
        raws.append(g.rawValue());
    }
    std::sort(raws.begin(), raws.end());
    return raws.join(QLatin1Char(','));
}

namespace {

bool matchesSearch(const Student& s, const QString& search)
{
    if (search.isEmpty()) {
        return true;
    }
    return StudentTextOrder::containsIgnoringCase(s.lastName, search)
        || StudentTextOrder::containsIgnoringCase(s.firstName, search)
        || StudentTextOrder::containsIgnoringCase(s.effectiveFirstName(), search)
        || StudentTextOrder::containsIgnoringCase(s.internalCode, search);
}

// A class group's place in ClassGroup's order (level, then bare, lettered and
// malformed groups, then raw text), worked out once per student rather than at
// each comparison of the sort.
struct GroupKey
{
    int level = 0;
    int kind = 0;
    const QString* raw = nullptr;

    explicit GroupKey(const ClassGroup& group)
        : level(int(group.level()))
        , kind(group.isWellFormed() ? (group.letter() ? 1 : 0) : 2)
        , raw(&group.rawValue())
    {
    }

    bool operator<(const GroupKey& other) const
    {
        if (level != other.level) {
            return level < other.level;
        }
        if (kind != other.kind) {
            return kind < other.kind;
        }
        return *raw < *other.raw;
    }
};

struct Entry
{
    const Student* student;
    StudentNameKeys::Keys keys;
    std::optional<GroupKey> group;
};

int compareGroups(const std::optional<GroupKey>& a, const std::optional<GroupKey>& b, bool ascending)
{
    if (a && b) {
        if (*a < *b) {
            return ascending ? -1 : 1;
        }
        if (*b < *a) {
            return ascending ? 1 : -1;
        }
        return 0;
    }
    if (!a && !b) {
        return 0;
    }
    // Students without a group come last going up and first going down.
    const int missingA = a ? 0 : 1;
    const int missingB = b ? 0 : 1;
    return ascending ? missingA - missingB : missingB - missingA;
}

} // namespace

QList<qsizetype> positions(const QList<Student>& roster,
    const StudentListSettings& settings,
    const QString& searchText,
    const QSet<QString>& myStudentIds,
    const StudentNameKeys& keys,
    const QSet<QString>& keptIds)
{
    QSet<QString> groupTexts;
    for (const ClassGroup& g : settings.groups) {
        groupTexts.insert(g.rawValue());
    }
    const auto passes = [&](const Student& s) {
        if (!groupTexts.isEmpty() && (!s.classGroup || !groupTexts.contains(s.classGroup->rawValue()))) {
            return false;
        }
        if (settings.myOnly && !myStudentIds.contains(s.id)) {
            return false;
        }
        if (!matchesSearch(s, searchText)) {
            return false;
        }
        return !(settings.hideArchived && s.isArchived);
    };
    std::vector<Entry> kept;
    kept.reserve(size_t(roster.size()));
    for (const Student& s : roster) {
        if ((!keptIds.isEmpty() && keptIds.contains(s.id)) || passes(s)) {
            kept.push_back(Entry {
                &s, keys.keysOf(s), s.classGroup ? std::optional<GroupKey>(GroupKey(*s.classGroup)) : std::nullopt });
        }
    }

    const StudentSortOrder order = settings.sort;
    std::stable_sort(kept.begin(), kept.end(), [order](const Entry& a, const Entry& b) {
        if (StudentSortOrders::groupsByLevel(order)) {
            const int byGroup = compareGroups(a.group, b.group, order == StudentSortOrder::BacAscending);
            if (byGroup != 0) {
                return byGroup < 0;
            }
            const int byLast = a.keys.last.compare(b.keys.last);
            if (byLast != 0) {
                return byLast < 0;
            }
            return a.keys.first.compare(b.keys.first) < 0;
        }
        const int byLast = a.keys.last.compare(b.keys.last);
        const int byFirst = a.keys.first.compare(b.keys.first);
        if (order == StudentSortOrder::NameAscending) {
            return byLast != 0 ? byLast < 0 : byFirst < 0;
        }
        return byLast != 0 ? byLast > 0 : byFirst > 0;
    });

    QList<qsizetype> out;
    out.reserve(qsizetype(kept.size()));
    for (const Entry& e : kept) {
        out.append(e.student - roster.constData());
    }
    return out;
}

QList<Student> apply(const QList<Student>& roster,
    const StudentListSettings& settings,
    const QString& searchText,
    const QSet<QString>& myStudentIds,
    const StudentNameKeys& keys)
{
    QList<Student> out;
    for (const qsizetype at : positions(roster, settings, searchText, myStudentIds, keys)) {
        out.append(roster.at(at));
    }
    return out;
}

} // namespace StudentListFilter
