/*
 * Computes what the course list shows from borrowed tables and the user's choices. visible filters
 * first, then sorts the remaining courses by a text chosen by the sort key, and finally moves
 * ended courses to the end when only personal courses are shown. Grouping by level and picker
 * labels are separate steps that work on a list already made. Nothing is kept between calls except
 * constant tables.
 */
#include "models/courses/CourseListing.h"

#include <algorithm>

#include "models/common/FrenchCollation.h"

namespace CourseListing {

namespace {

// Serves both directions, rawText and sortKeyFromRaw, so the two stay each other's inverse. A new
// sort key needs an entry here and in allSortKeys, as well as a case in label and sortText.
const QList<std::pair<SortKey, QString>>& sortTexts()
{
    static const QList<std::pair<SortKey, QString>> texts {
        { SortKey::Name, QStringLiteral("name") },
        { SortKey::Unit, QStringLiteral("unit") },
        { SortKey::Type, QStringLiteral("type") },
        { SortKey::Teacher, QStringLiteral("teacher") },
    };
    return texts;
}

// Each key is reduced to a text so that one collation serves them all. Types therefore sort by
// their displayed label, not by enumerator order. A course without a known unit or teacher name
// gets an empty text. The units and teacher tables are dereferenced only for their own key, and
// must be non-null then.
QString sortText(const Course& course, SortKey key, const Inputs& inputs)
{
    switch (key) {
    case SortKey::Unit:
        if (course.teachingUnitId) {
            const auto it = inputs.unitsById->constFind(*course.teachingUnitId);
            if (it != inputs.unitsById->constEnd()) {
                return it->name;
            }
        }
        return {};
    case SortKey::Type:
        return label(course.type);
    case SortKey::Teacher:
        return inputs.teacherNamesByCourseId->value(course.id);
    case SortKey::Name:
        break;
    }
    return course.name;
}

} // namespace

QString rawText(SortKey key)
{
    for (const auto& [k, text] : sortTexts()) {
        if (k == key) {
            return text;
        }
    }
    return {};
}

std::optional<SortKey> sortKeyFromRaw(const QString& text)
{
    for (const auto& [k, t] : sortTexts()) {
        // The comparison is exact and case-sensitive: "name" gives SortKey::Name, "Name" gives
        // none.
        if (t == text) {
            return k;
        }
    }
    return std::nullopt;
}

QString label(SortKey key)
{
    switch (key) {
    case SortKey::Name:
        return QStringLiteral("Nom");
    case SortKey::Unit:
        return QStringLiteral("UE");
    case SortKey::Type:
        return QStringLiteral("Type");
    case SortKey::Teacher:
        return QStringLiteral("Enseignant·e");
    }
    return {};
}

const QList<SortKey>& allSortKeys()
{
    static const QList<SortKey> keys { SortKey::Name, SortKey::Unit, SortKey::Type, SortKey::Teacher };
    return keys;
}

QList<Course> visible(const Inputs& inputs, const Choices& choices, const QString& searchText)
{
    // A chosen option that is not among the shown ones is ignored instead of emptying the list.
    // With shownOptions {1, 2}, branch 3 filters nothing; with {3} or an empty set, it does
    // filter.
    const bool optionFilter
        = choices.branch >= 1 && (inputs.shownOptions.isEmpty() || inputs.shownOptions.contains(int(choices.branch)));
    QList<Course> kept;
    kept.reserve(inputs.courses->size());
    for (const Course& course : *inputs.courses) {
        // An absent period compares unequal to any text, so a course without a period is dropped
        // as soon as a period is chosen.
        if (!choices.periodId.isEmpty() && course.periodId != choices.periodId) {
            continue;
        }
        if (choices.type && course.type != *choices.type) {
            continue;
        }
        if (optionFilter) {
            const auto it = inputs.branchesByCourseId->constFind(course.id);
            // A course with no branch rows counts as open to every option and stays in the list.
            if (it != inputs.branchesByCourseId->constEnd() && !it->isEmpty()) {
                const bool offered = std::any_of(
                    it->begin(), it->end(), [&](const CourseBranch& row) { return row.branchId == choices.branch; });
                if (!offered) {
                    continue;
                }
            }
        }
        if (choices.myOnly && !inputs.personalCourseIds.contains(course.id)) {
            continue;
        }
        // The search text is not trimmed, so a trailing space must match too. A match in either
        // the name or the code is enough.
        if (!searchText.isEmpty() && !course.name.contains(searchText, Qt::CaseInsensitive)
            && !course.code.contains(searchText, Qt::CaseInsensitive)) {
            continue;
        }
        kept.append(course);
    }

    // Sort keys are computed once per course, then compared with the French collation.
    struct Keyed
    {
        QCollatorSortKey key;
        // Position in kept, which must not change until the sorted list has been built from it.
        qsizetype index;
    };
    QList<Keyed> keyed;
    keyed.reserve(kept.size());
    for (qsizetype i = 0; i < kept.size(); ++i) {
        keyed.append({ FrenchCollation::sortKey(sortText(kept.at(i), choices.sortKey, inputs)), i });
    }
    // Descending order swaps the operands instead of negating the result, since negation would
    // make equal keys come before each other and break the ordering std::stable_sort requires.
    // Equal keys keep their input order in both directions: courses given in name order stay so
    // within one type.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        return choices.ascending ? a.key.compare(b.key) < 0 : b.key.compare(a.key) < 0;
    });
    QList<Course> sorted;
    sorted.reserve(kept.size());
    for (const Keyed& k : keyed) {
        sorted.append(kept.at(k.index));
    }
    // Done after the sort, so ended courses come last in descending order too, and each part stays
    // sorted.
    return choices.myOnly ? endedLast(sorted, inputs.endedCourseIds) : sorted;
}

std::optional<StudyLevel> levelOf(const Course& course, const QHash<QString, TeachingUnit>& unitsById)
{
    if (!course.teachingUnitId) {
        return std::nullopt;
    }
    const auto it = unitsById.constFind(*course.teachingUnitId);
    // None covers three cases: no unit id, an id missing from the table, and a unit that has no
    // level itself.
    return it == unitsById.constEnd() ? std::nullopt : it->studyLevel;
}

QList<StudyLevels::Section<Course>> groupedByLevel(
    const QList<Course>& courses, const QHash<QString, TeachingUnit>& unitsById)
{
    // One pass: each course's unit is looked up once and the course copied once.
    const QList<StudyLevel>& levels = StudyLevels::all();
    QList<QList<Course>> parts(levels.size() + 1); // the levels' parts, then "Autres"
    for (const Course& course : courses) {
        const std::optional<StudyLevel> level = levelOf(course, unitsById);
        // The level's position in levels is also its slot in parts, and the extra last slot takes
        // courses without a level. With three levels, the slots are 0 to 2 and slot 3 is "Autres".
        // StudyLevels::all() has to contain every level a unit can carry, because indexOf gives -1
        // for one it lacks.
        parts[level ? levels.indexOf(*level) : levels.size()].append(course);
    }
    QList<StudyLevels::Section<Course>> sections;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts.at(i).isEmpty()) {
            continue;
        }
        if (i < levels.size()) {
            // The part is moved out, which is fine because each slot is visited once and its
            // emptiness was tested before.
            sections.append({ levels.at(i), StudyLevels::sectionTitle(levels.at(i)), std::move(parts[i]) });
        } else {
            sections.append({ std::nullopt, QStringLiteral("Autres"), std::move(parts[i]) });
        }
    }
    return sections;
}

QList<Course> endedLast(const QList<Course>& courses, const QSet<QString>& ended)
{
    if (ended.isEmpty()) {
        return courses;
    }
    QList<Course> first;
    QList<Course> last;
    for (const Course& course : courses) {
        (ended.contains(course.id) ? last : first).append(course);
    }
    first.append(last);
    return first;
}

QHash<QString, QString> pickerLabels(const QList<Course>& offered)
{
    // Used for both counting and lookup, so the two passes agree on what the same name is:
    // "Anglais I" and " anglais i " share one key with count 2.
    const auto nameKey = [](const Course& course) { return course.name.trimmed().toCaseFolded(); };
    QHash<QString, int> counts;
    for (const Course& course : offered) {
        ++counts[nameKey(course)];
    }
    QHash<QString, QString> labels;
    labels.reserve(offered.size());
    for (const Course& course : offered) {
        // Counting has to be complete before this pass, or the first of two namesakes would get no
        // code. A repeated name whose code is blank is shown alone, without a dangling separator.
        const bool repeated = counts.value(nameKey(course)) > 1 && !course.code.trimmed().isEmpty();
        labels.insert(course.id, repeated ? course.name + QStringLiteral(" · ") + course.code : course.name);
    }
    return labels;
}

} // namespace CourseListing
