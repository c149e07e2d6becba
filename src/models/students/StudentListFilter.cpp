/*
 * Filters and sorts a packed roster for the student list. The saved choices are read from the
 * settings, and the names are turned into integer places once, so that sorting compares numbers
 * instead of collating texts each time. Filtering then works on row indexes and UTF-8 bytes, and
 * the surviving rows are sorted by name places and, for the level orders, by group. The result is
 * a list of row indexes, from which full students can be built.
 */
#include "models/students/StudentListFilter.h"

#include <algorithm>

#include <QCollatorSortKey>
#include <QHash>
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
    // A key never written gives an empty text, hence no groups, which the filter takes as every
    // group.
    s.groups = StudentListFilter::parseGroups(settings.stringValue(groupsKey(), QString()));
    s.myOnly = settings.boolValue(myOnlyKey(), false);
    // True under this key hides the archived students.
    s.hideArchived = settings.boolValue(archivedKey(), false);
    s.sort = StudentSortOrders::fromRaw(settings.stringValue(sortKey(), QString()));
    return s;
}

namespace {

// The place of each of `count` texts in the French order, equal texts sharing one:
// each distinct text is collated once.
template <typename TextOf> std::vector<std::uint32_t> placesInOrder(qsizetype count, TextOf textOf)
{
    // For "Roy", "Abel", "Roy" this first holds the text numbers 0, 1, 0. Sorting puts Abel at
    // place 0 and Roy at place 1, and the last loop turns the numbers into 1, 0, 1.
    std::vector<std::uint32_t> places(static_cast<size_t>(count));
    QHash<QString, std::uint32_t> distinct;
    QList<QString> texts;
    for (qsizetype i = 0; i < count; ++i) {
        QString text = textOf(i);
        auto found = distinct.constFind(text);
        if (found == distinct.constEnd()) {
            // The insertion must come before the append: the list's size is then the index the new
            // text will get, and the text is moved away only once the hash has its copy.
            found = distinct.insert(text, std::uint32_t(texts.size()));
            texts.append(std::move(text));
        }
        places[size_t(i)] = *found;
    }
    std::vector<QCollatorSortKey> keys;
    // QCollatorSortKey has no default constructor, so room is reserved and the keys are appended
    // rather than assigned.
    keys.reserve(size_t(texts.size()));
    for (const QString& text : std::as_const(texts)) {
        keys.push_back(FrenchCollation::sortKey(text));
    }
    std::vector<std::uint32_t> order(keys.size());
    for (size_t k = 0; k < order.size(); ++k) {
        order[k] = std::uint32_t(k);
    }
    // Indexes are sorted, not the keys, so keys[k] still belongs to text number k.
    std::sort(order.begin(), order.end(), [&keys](std::uint32_t a, std::uint32_t b) { return keys[a].compare(keys[b]) < 0; });
    std::vector<std::uint32_t> placeOf(keys.size());
    std::uint32_t place = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        // Different texts that collate as equal share a place, which lets the next sort criterion
        // decide between them.
        if (k > 0 && keys[order[k - 1]].compare(keys[order[k]]) != 0) {
            ++place;
        }
        placeOf[order[k]] = place;
    }
    for (std::uint32_t& p : places) {
        p = placeOf[p];
    }
    return places;
}

} // namespace

StudentNameKeys::StudentNameKeys(const PackedStudents& roster)
{
    const std::vector<std::uint32_t> last = placesInOrder(
        roster.size(), [&roster](qsizetype i) { return roster.text(i, PackedStudents::Text::LastName); });
    // Ranked by the effective first name, so a chosen first name sets the student's position in
    // the list.
    const std::vector<std::uint32_t> first
        = placesInOrder(roster.size(), [&roster](qsizetype i) { return roster.effectiveFirstName(i); });
    auto keys = std::make_shared<std::vector<Keys>>(last.size());
    for (size_t i = 0; i < keys->size(); ++i) {
        (*keys)[i] = Keys { last[i], first[i] };
    }
    m_keys = std::move(keys);
}

namespace StudentListFilter {

QList<ClassGroup> parseGroups(const QString& raw)
{
    QList<ClassGroup> groups;
    for (const QString& piece : raw.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // A piece that does not parse is dropped, so one bad entry does not lose the other groups.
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
    // A QSet iterates in no fixed order; sorting gives the same text for the same groups.
    std::sort(raws.begin(), raws.end());
    return raws.join(QLatin1Char(','));
}

namespace {

// The text, stored in UTF-8, holds the search, cases aside; plain ASCII is searched in
// place.
bool holdsSearch(QByteArrayView utf8, const QString& search)
{
    // ASCII bytes mean the same in Latin-1, so they can be viewed without a conversion. A byte
    // from 0x80 up belongs to a multi-byte UTF-8 character and needs decoding first.
    const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return uchar(c) < 0x80; });
    if (ascii) {
        return QLatin1StringView(utf8.data(), utf8.size()).contains(search, Qt::CaseInsensitive);
    }
    return StudentTextOrder::containsIgnoringCase(QString::fromUtf8(utf8), search);
}

bool matchesSearch(const PackedStudents& roster, qsizetype i, const QString& search)
{
    using Text = PackedStudents::Text;
    if (search.isEmpty()) {
        return true;
    }
    // Each field is searched alone: "Roy Anne" is not matched across the last name Roy and the
    // first name Anne. The registered first name still matches when a chosen one exists.
    return holdsSearch(roster.utf8(i, Text::LastName), search) || holdsSearch(roster.utf8(i, Text::FirstName), search)
        || (roster.has(i, Text::ChosenFirstName)
            && StudentTextOrder::containsIgnoringCase(roster.effectiveFirstName(i), search))
        || holdsSearch(roster.utf8(i, Text::InternalCode), search);
}

// Ids in UTF-8, as the packed roster gives them, to be looked up without making a text per row.
QSet<QByteArray> utf8Ids(const QSet<QString>& ids)
{
    QSet<QByteArray> out;
    out.reserve(ids.size());
    for (const QString& id : ids) {
        out.insert(id.toUtf8());
    }
    return out;
}

// A class group's place in ClassGroup's order (level, then bare, lettered and
// malformed groups, then raw text), worked out once per student rather than at
// each comparison of the sort.
struct GroupKey
{
    int level = 0;
    int kind = 0;
    // Borrowed from the group passed in, which must outlive the key; a temporary group would leave
    // it dangling.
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

// A row that passed the filter, with all that the sort compares, so comparisons never go back to
// the roster.
struct Entry
{
    qsizetype at;
    StudentNameKeys::Keys keys;
    std::optional<GroupKey> group;
};

// Negative when a goes first, positive when b does, zero when the names must decide.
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
    // With a group only on a, this gives 0 - 1 = -1 going up, so a leads, and 1 - 0 = 1 going
    // down, so b leads.
    const int missingB = b ? 0 : 1;
    return ascending ? missingA - missingB : missingB - missingA;
}

} // namespace

QList<qsizetype> positions(const PackedStudents& roster,
    const StudentListSettings& settings,
    const QString& searchText,
    const QSet<QString>& myStudentIds,
    const StudentNameKeys& keys,
    const QSet<QString>& keptIds)
{
    std::optional<StudentNameKeys> own;
    // Size is the only mismatch noticed here. The caller must pass keys built from this same
    // roster in the same row order, or an empty set of keys to have them built.
    if (keys.size() != roster.size()) {
        own.emplace(roster);
    }
    const StudentNameKeys& names = own ? *own : keys;

    // The roster's distinct groups: whether the filter keeps each, and its place.
    QSet<QString> groupTexts;
    for (const ClassGroup& g : settings.groups) {
        groupTexts.insert(g.rawValue());
    }
    const QList<ClassGroup>& groups = roster.groups();
    // Decided once per distinct group, by raw text, so each row only needs a lookup by its group
    // index.
    std::vector<bool> groupKept(size_t(groups.size()));
    for (qsizetype g = 0; g < groups.size(); ++g) {
        groupKept[size_t(g)] = groupTexts.isEmpty() || groupTexts.contains(groups.at(g).rawValue());
    }
    const QSet<QByteArray> mine = settings.myOnly ? utf8Ids(myStudentIds) : QSet<QByteArray> {};
    const QSet<QByteArray> kept = utf8Ids(keptIds);
    const auto idIn = [&roster](const QSet<QByteArray>& ids, qsizetype i) {
        // Returning early spares reading the id of every row when no ids were given.
        if (ids.isEmpty()) {
            return false;
        }
        PackedStudents::TextBuffer buffer;
        const QByteArrayView id = roster.utf8(i, PackedStudents::Text::Id, buffer);
        // fromRawData copies nothing: the bytes may lie in the local buffer, so the array serves
        // this lookup only and must not be kept.
        return ids.contains(QByteArray::fromRawData(id.data(), id.size()));
    };
    const auto passes = [&](qsizetype i) {
        const int group = roster.groupIndex(i);
        // A negative index means no group: such a student fails as soon as a group filter is set,
        // and must be caught before the index is used.
        if (!groupTexts.isEmpty() && (group < 0 || !groupKept[size_t(group)])) {
            return false;
        }
        // With no ids of one's own, this option rejects every row that reaches it.
        if (settings.myOnly && !idIn(mine, i)) {
            return false;
        }
        if (settings.hideArchived && roster.isArchived(i)) {
            return false;
        }
        return matchesSearch(roster, i, searchText);
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(roster.size()));
    for (qsizetype i = 0; i < roster.size(); ++i) {
        // Kept ids bypass every filter, the search and the archived test included, yet are sorted
        // among the others.
        if (idIn(kept, i) || passes(i)) {
            const int group = roster.groupIndex(i);
            entries.push_back(Entry { i,
                names.keysOf(i),
                group >= 0 ? std::optional<GroupKey>(GroupKey(groups.at(group))) : std::nullopt });
        }
    }

    const StudentSortOrder order = settings.sort;
    // Stable, so students equal on all criteria stay in roster order. The comparison returns false
    // for equals, as the sort requires.
    std::stable_sort(entries.begin(), entries.end(), [order](const Entry& a, const Entry& b) {
        const auto compare = [](std::uint32_t x, std::uint32_t y) { return x < y ? -1 : (x > y ? 1 : 0); };
        if (StudentSortOrders::groupsByLevel(order)) {
            // The direction applies to the groups alone; within a group, names go upwards in both
            // level orders.
            const int byGroup = compareGroups(a.group, b.group, order == StudentSortOrder::BacAscending);
            if (byGroup != 0) {
                return byGroup < 0;
            }
            const int byLast = compare(a.keys.last, b.keys.last);
            if (byLast != 0) {
                return byLast < 0;
            }
            return a.keys.first < b.keys.first;
        }
        const int byLast = compare(a.keys.last, b.keys.last);
        const int byFirst = compare(a.keys.first, b.keys.first);
        if (order == StudentSortOrder::NameAscending) {
            return byLast != 0 ? byLast < 0 : byFirst < 0;
        }
        // The remaining order reverses both names, so it mirrors the ascending one except among
        // equals, which keep roster order.
        return byLast != 0 ? byLast > 0 : byFirst > 0;
    });

    QList<qsizetype> out;
    out.reserve(qsizetype(entries.size()));
    for (const Entry& e : entries) {
        out.append(e.at);
    }
    return out;
}

QList<Student> apply(const PackedStudents& roster,
    const StudentListSettings& settings,
    const QString& searchText,
    const QSet<QString>& myStudentIds,
    const StudentNameKeys& keys)
{
    QList<Student> out;
    for (const qsizetype at : positions(roster, settings, searchText, myStudentIds, keys)) {
        // Full students are built only for the rows that passed, in their sorted order.
        out.append(roster.at(at));
    }
    return out;
}

} // namespace StudentListFilter
