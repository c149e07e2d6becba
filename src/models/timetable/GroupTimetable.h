#pragma once

#include <compare>
#include <functional>
#include <optional>

#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The class-group timetables of a period (one per option, study level and group
// letter), the slots that fit none of them, and the clashes inside one timetable.
namespace GroupTimetable {

// One slot of the period as the group timetables see it.
struct Entry
{
    QString id;
    std::optional<int> level; // 1 for BAC1 ... 3 for BAC3; none when unknown
    QList<int> options;
    std::optional<QString> subgroup; // "A" to "H"; none for the whole level
    int day = 1; // 1 = Monday ... 7 = Sunday
    int start = 0; // minutes after midnight
    int end = 0;

    friend bool operator==(const Entry&, const Entry&) = default;
};

// One group timetable. Ordered by option, level, then letter, the undivided group
// (no letter) before "A".
struct Group
{
    int option = 0;
    int level = 1;
    std::optional<QString> subgroup;

    friend bool operator==(const Group&, const Group&) = default;
    friend std::strong_ordering operator<=>(const Group& a, const Group& b);
};

size_t qHash(const Group& group, size_t seed = 0) noexcept;

// Slots of one day whose times overlap, directly or through one another: the span
// they cover and their ids in time order.
struct Clash
{
    int day = 1;
    int start = 0;
    int end = 0;
    QStringList ids;

    friend bool operator==(const Clash&, const Clash&) = default;
};

// "A" ... "H": there are no group letters beyond.
const QStringList& letters();

// The group letter of a slot: its class group is five characters "BAC", the level
// digit (1 to 3, equal to the course's level) and a letter among `letters`.
std::optional<QString> subgroup(const std::optional<QString>& classGroupRaw, std::optional<int> courseLevel);

// The sorted group timetables of the entries. `visibleOptions` empty keeps every
// option; `groupCount` gives the number of class groups of an option and a level.
QList<Group> groups(const QList<Entry>& entries,
    const QSet<int>& visibleOptions,
    const std::function<int(int option, int level)>& groupCount);

// The entries without a level or without an option, in their order.
QList<Entry> ungrouped(const QList<Entry>& entries);

// The clashes of the entries of one timetable, by day, then time.
QList<Clash> clashes(const QList<Entry>& entries);

// Whether the entry is in the group's timetable: same level, the group's option among
// its options and, when both have a letter, the same letter (a whole-level slot is in
// every group of its level).
bool belongsTo(const Entry& entry, const Group& group);

} // namespace GroupTimetable
