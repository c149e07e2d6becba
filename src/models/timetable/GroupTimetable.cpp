/*
 * Works out which class groups a set of timetable entries concerns, which entries fall in which
 * group, and which entries overlap. groups() collects distinct groups in a set, relying on the
 * hash and equality of Group, then sorts them with the comparison defined here. belongsTo() tests
 * an entry against one such group, and ungrouped() returns the entries that groups() can draw
 * nothing from for lack of a level or options.
 */
#include "models/timetable/GroupTimetable.h"

#include <algorithm>
#include <limits>

namespace GroupTimetable {

std::strong_ordering operator<=>(const Group& a, const Group& b)
{
    if (const auto c = a.option <=> b.option; c != 0) {
        return c;
    }
    if (const auto c = a.level <=> b.level; c != 0) {
        return c;
    }
    const int text = QString::compare(a.subgroup.value_or(QString()), b.subgroup.value_or(QString()));
    if (text != 0) {
        return text < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    // An absent letter and an empty one read the same but are different groups.
    return a.subgroup.has_value() <=> b.subgroup.has_value();
}

size_t qHash(const Group& group, size_t seed) noexcept
{
    return qHashMulti(seed, group.option, group.level, group.subgroup.has_value(), group.subgroup.value_or(QString()));
}

const QStringList& letters()
{
    static const QStringList all = [] {
        QStringList out;
        for (QChar c : QStringLiteral("ABCDEFGH")) {
            out.append(QString(c));
        }
        return out;
    }();
    return all;
}

// Reads the letter of a text such as "BAC2C": with course level 2 it gives "C", with level 3 or no
// level it gives nothing. The form is strict: five characters, a digit from 1 to 3 and a capital
// letter from A to H.
std::optional<QString> subgroup(const std::optional<QString>& classGroupRaw, std::optional<int> courseLevel)
{
    if (!classGroupRaw) {
        return std::nullopt;
    }
    const QString& raw = *classGroupRaw;
    if (raw.size() != 5 || !raw.startsWith(QLatin1String("BAC"))) {
        return std::nullopt;
    }
    const QChar digit = raw.at(3);
    if (digit < u'1' || digit > u'3') {
        return std::nullopt;
    }
    if (!courseLevel || *courseLevel != digit.unicode() - u'0') {
        return std::nullopt;
    }
    const QString letter(raw.at(4));
    if (!letters().contains(letter)) {
        return std::nullopt;
    }
    return letter;
}

QList<Group> groups(const QList<Entry>& entries,
    const QSet<int>& visibleOptions,
    const std::function<int(int option, int level)>& groupCount)
{
    QSet<Group> found;
    for (const Entry& entry : entries) {
        if (!entry.level) {
            continue;
        }
        const int level = *entry.level;
        for (int option : entry.options) {
            // An empty set of visible options means no filter, not that nothing is shown.
            if (!visibleOptions.isEmpty() && !visibleOptions.contains(option)) {
                continue;
            }
            const int count = groupCount(option, level);
            if (count >= 2) {
                // A count above the eight letters is capped, which keeps at(i) within the list: 3
                // gives A, B and C, 10 gives A to H.
                const int lettered = std::min<int>(count, int(letters().size()));
                for (int i = 0; i < lettered; ++i) {
                    found.insert(Group { option, level, letters().at(i) });
                }
                // An entry's own letter is added even beyond the count: with 2 groups and an entry
                // for D, the result is A, B and D. A letter already there is absorbed by the set.
                if (entry.subgroup) {
                    found.insert(Group { option, level, entry.subgroup });
                }
            } else {
                // Below two groups there is no lettering, so the entry's own letter is left aside.
                found.insert(Group { option, level, std::nullopt });
            }
        }
    }
    QList<Group> sorted(found.begin(), found.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

QList<Entry> ungrouped(const QList<Entry>& entries)
{
    QList<Entry> out;
    for (const Entry& entry : entries) {
        if (!entry.level || entry.options.isEmpty()) {
            out.append(entry);
        }
    }
    return out;
}

QList<Clash> clashes(const QList<Entry>& entries)
{
    QList<int> days;
    for (const Entry& entry : entries) {
        if (!days.contains(entry.day)) {
            days.append(entry.day);
        }
    }
    std::sort(days.begin(), days.end());

    QList<Clash> out;
    for (int day : days) {
        QList<const Entry*> ofDay;
        for (const Entry& entry : entries) {
            if (entry.day == day) {
                ofDay.append(&entry);
            }
        }
        // The sweep below needs entries by rising start. End and id settle ties, so the ids of a
        // clash come out in a steady order.
        std::stable_sort(ofDay.begin(), ofDay.end(), [](const Entry* a, const Entry* b) {
            if (a->start != b->start) {
                return a->start < b->start;
            }
            if (a->end != b->end) {
                return a->end < b->end;
            }
            return a->id < b->id;
        });
        QList<const Entry*> cluster;
        // The lowest int sends the first entry of the day into the branch that opens a cluster;
        // closing the empty one there adds nothing.
        int clusterEnd = std::numeric_limits<int>::min();
        const auto close = [&]() {
            if (cluster.size() >= 2) {
                Clash clash { day, cluster.first()->start, clusterEnd, {} };
                for (const Entry* entry : cluster) {
                    clash.start = std::min(clash.start, entry->start);
                    clash.ids.append(entry->id);
                }
                out.append(clash);
            }
            cluster.clear();
        };
        for (const Entry* entry : ofDay) {
            // Touching entries don't clash: one ending at 20 and one starting at 20 are separate.
            // Overlaps chain through the furthest end: 10–20, 15–30 and 25–40 form one clash from
            // 10 to 40, though the first and third don't meet.
            if (entry->start >= clusterEnd) {
                close();
                cluster.append(entry);
                clusterEnd = entry->end;
            } else {
                cluster.append(entry);
                clusterEnd = std::max(clusterEnd, entry->end);
            }
        }
        // The last cluster has no later entry to close it.
        close();
    }
    return out;
}

bool belongsTo(const Entry& entry, const Group& group)
{
    if (entry.level != group.level || !entry.options.contains(group.option)) {
        return false;
    }
    // Letters are compared when both sides have one. An entry without a letter thus belongs to
    // groups A and B alike, and a group without a letter takes entries of any letter.
    return !(group.subgroup && entry.subgroup) || *group.subgroup == *entry.subgroup;
}

} // namespace GroupTimetable
