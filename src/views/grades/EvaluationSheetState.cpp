/*
 * Turns loaded grades into cell texts and works out, from the sheet's state, who shares a group's
 * grade, where Return goes next, what a group field writes, and the totals, tones and widths
 * shown. The functions read the state they are given and return new values; storing and saving are
 * left to the caller. displayStudents gives the order the functions taking `sorted` rely on:
 * memberIds walks it, groupValue gathers the members' texts through it, and isIndividual,
 * entryStops and groupCommit build on both. An absent criterion id stands for the plain score.
 * Member and group texts are compared by ScoreText::comparisonForm, not character by character.
 */
#include "views/grades/EvaluationSheetState.h"

#include <algorithm>

#include "models/common/FrenchCollation.h"
#include "models/common/TextRules.h"
#include "models/grades/GroupGrade.h"
#include "models/grades/ScoreEntry.h"
#include "models/grades/ScoreText.h"
#include "views/grades/GradeGridModel.h"

namespace EvaluationSheetRules {

namespace {

// An absent value and a text of nothing but spaces or newlines count alike, so a cell the user
// emptied behaves like one that was never filled.
bool isBlank(const std::optional<QString>& text)
{
    return !text || TextRules::trimSpaceAndNewlines(*text).isEmpty();
}

// The maximum of the criterion, when it is one of the evaluation's.
std::optional<double> criterionMaximum(const EvaluationSheetState& state, const std::optional<QString>& criterionId)
{
    // Without a criterion, or with an id that is not in the list, there is no maximum, and
    // groupCommit hands that absence on to ScoreEntry::read.
    if (criterionId) {
        for (const EvaluationCriterion& criterion : state.criteria) {
            if (criterion.id == *criterionId) {
                return criterion.maxScore;
            }
        }
    }
    return std::nullopt;
}

} // namespace

// Keyed by student: insert replaces, so if a student has two grades the later one in the list
// wins.
QHash<QString, QString> scoreTexts(const QList<Grade>& grades)
{
    QHash<QString, QString> texts;
    for (const Grade& grade : grades) {
        texts.insert(grade.studentId, ScoreText::shortest(grade.score));
    }
    return texts;
}

QHash<QString, QString> scoreTextsAtMostTwoDecimals(const QList<Grade>& grades)
{
    QHash<QString, QString> texts;
    for (const Grade& grade : grades) {
        texts.insert(grade.studentId, ScoreText::atMostTwoDecimals(grade.score));
    }
    return texts;
}

// The inner table of a criterion is created by its first grade, so a criterion without grades has
// no entry at all; memberValue reads that as an absent value.
QHash<QString, QHash<QString, QString>> criterionTexts(const QList<CriterionGrade>& grades)
{
    QHash<QString, QHash<QString, QString>> texts;
    for (const CriterionGrade& grade : grades) {
        texts[grade.criterionId].insert(grade.studentId, ScoreText::atMostTwoDecimals(grade.score));
    }
    return texts;
}

QSet<QString> gradedStudentIds(const QList<Grade>& grades)
{
    QSet<QString> ids;
    for (const Grade& grade : grades) {
        ids.insert(grade.studentId);
    }
    return ids;
}

// Walks the loaded students rather than the stored texts, so a score kept for a student who is not
// in the list does not count.
QList<double> gradedScores(const EvaluationSheetState& state)
{
    QList<double> graded;
    for (const Student& student : state.students) {
        const auto it = state.storedScores.constFind(student.id);
        if (it == state.storedScores.constEnd()) {
            continue;
        }
        // A text that does not read as a number is left out, not counted as 0, which would pull
        // the average down.
        if (const ScoreEntry::Reading reading = ScoreEntry::read(*it); reading.kind == ScoreEntry::Kind::Number) {
            graded.append(reading.value);
        }
    }
    return graded;
}

std::optional<double> classAverage(const QList<double>& graded)
{
    // An empty list has no average; going on would divide 0 by 0. Otherwise 12, 15 and 9 give 36 /
    // 3 = 12.
    if (graded.isEmpty()) {
        return std::nullopt;
    }
    double sum = 0.0;
    for (const double value : graded) {
        sum += value;
    }
    return sum / static_cast<double>(graded.size());
}

QList<Student> displayStudents(const EvaluationSheetState& state)
{
    // By name in the French order, then (stably) group by group in the order of the
    // groups' ids, which only keeps each group's students together.
    QList<Student> sorted = state.students;
    FrenchCollation::sortBy(sorted, [](const Student& s) {
        return QStringList { s.lastName, s.effectiveFirstName() };
    });
    // A student without a group gets an empty string from value(), which compares below any
    // non-empty id, so ungrouped students come first. entryStops needs each group in one unbroken
    // run.
    std::stable_sort(sorted.begin(), sorted.end(), [&state](const Student& a, const Student& b) {
        return state.studentGroupId.value(a.id).compare(state.studentGroupId.value(b.id)) < 0;
    });
    return sorted;
}

// Several students share a group id, so ids are gathered once each before numbering: the ids "c",
// "a", "a" give a = 1 and c = 2. The numbers are not stored and shift when a group gains its first
// member or loses its last.
QHash<QString, int> groupDisplayNumbers(const EvaluationSheetState& state)
{
    QStringList used;
    for (const QString& groupId : state.studentGroupId) {
        if (!used.contains(groupId)) {
            used.append(groupId);
        }
    }
    // A hash yields its values in no fixed order; without the sort the same groups could get other
    // numbers from one call to the next.
    std::sort(used.begin(), used.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    QHash<QString, int> numbers;
    for (int i = 0; i < used.size(); ++i) {
        numbers.insert(used[i], i + 1);
    }
    return numbers;
}

// The order inside each member list follows the hash and is unspecified. Where order matters,
// memberIds is used instead.
QHash<QString, QStringList> invertMapping(const QHash<QString, QString>& studentGroupId)
{
    QHash<QString, QStringList> members;
    for (auto it = studentGroupId.constBegin(); it != studentGroupId.constEnd(); ++it) {
        members[it.value()].append(it.key());
    }
    return members;
}

// The single absent id lets callers loop over fields the same way in both modes. In criteria mode
// without criteria the list is empty, so isIndividual finds no difference and takeGroupGradeWrites
// writes nothing.
QList<std::optional<QString>> gradeFields(const EvaluationSheetState& state, EvaluationMode mode)
{
    QList<std::optional<QString>> fields;
    if (mode == EvaluationMode::Multi) {
        for (const EvaluationCriterion& criterion : state.criteria) {
            fields.append(criterion.id);
        }
        return fields;
    }
    fields.append(std::nullopt);
    return fields;
}

// Keeps the order of `sorted`; a student mapped to the group but missing from that list is left
// out.
QStringList memberIds(const EvaluationSheetState& state, const QList<Student>& sorted, const QString& groupId)
{
    QStringList ids;
    for (const Student& student : sorted) {
        const auto it = state.studentGroupId.constFind(student.id);
        if (it != state.studentGroupId.constEnd() && *it == groupId) {
            ids.append(student.id);
        }
    }
    return ids;
}

// Looks entries up with constFind so that a missing entry stays distinct from a cell holding an
// empty text; a plain value() would merge the two.
std::optional<QString> memberValue(
    const EvaluationSheetState& state, const std::optional<QString>& criterionId, const QString& studentId)
{
    if (criterionId) {
        const auto column = state.criterionScores.constFind(*criterionId);
        if (column == state.criterionScores.constEnd()) {
            return std::nullopt;
        }
        const auto it = column->constFind(studentId);
        return it == column->constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    const auto it = state.scores.constFind(studentId);
    return it == state.scores.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

// Worked out again at each call from the members' cells, absent ones included, since the state
// stores no value for a group. GroupGrade::groupValue settles which one they share.
std::optional<QString> groupValue(const EvaluationSheetState& state,
    const QList<Student>& sorted,
    const QString& groupId,
    const std::optional<QString>& criterionId)
{
    QList<std::optional<QString>> values;
    for (const QString& member : memberIds(state, sorted, groupId)) {
        values.append(memberValue(state, criterionId, member));
    }
    return GroupGrade::groupValue(values);
}

// Gives for example "g1|score" or "g1|c2". groupCommit splits the key at its first bar and takes
// "score" as the plain score, so a group id must hold no bar and no criterion may have the id
// "score".
QString groupFieldKey(const QString& groupId, const std::optional<QString>& criterionId)
{
    return groupId + QLatin1Char('|') + criterionId.value_or(QStringLiteral("score"));
}

QString groupValueShown(const EvaluationSheetState& state,
    const QList<Student>& sorted,
    const QString& groupId,
    const std::optional<QString>& criterionId)
{
    // A draft wins even when it is empty; otherwise a field the user has just cleared would show
    // the old value again.
    const auto draft = state.groupDraft.constFind(groupFieldKey(groupId, criterionId));
    if (draft != state.groupDraft.constEnd()) {
        return *draft;
    }
    return groupValue(state, sorted, groupId, criterionId).value_or(QString());
}

bool followsGroup(const std::optional<QString>& memberValue, const std::optional<QString>& groupValue)
{
    // A blank member follows so that a group write fills it, and where the group has no value
    // there is nothing to differ from.
    if (isBlank(memberValue) || !groupValue) {
        return true;
    }
    return ScoreText::comparisonForm(*memberValue) == ScoreText::comparisonForm(*groupValue);
}

bool isIndividual(
    const EvaluationSheetState& state, const QList<Student>& sorted, EvaluationMode mode, const QString& studentId)
{
    // A student outside any group is not individual here; entryStops gives such students their own
    // stop by a separate test.
    const auto group = state.studentGroupId.constFind(studentId);
    if (group == state.studentGroupId.constEnd()) {
        return false;
    }
    // One differing field is enough. Both sides must hold something: a member not graded yet does
    // not count as differing.
    for (const auto& field : gradeFields(state, mode)) {
        const auto mine = memberValue(state, field, studentId);
        const auto theirs = groupValue(state, sorted, *group, field);
        if (!isBlank(mine) && !isBlank(theirs)
            && ScoreText::comparisonForm(*mine) != ScoreText::comparisonForm(*theirs)) {
            return true;
        }
    }
    return false;
}

bool groupHasIndividual(
    const EvaluationSheetState& state, const QList<Student>& sorted, EvaluationMode mode, const QString& groupId)
{
    for (const QString& member : memberIds(state, sorted, groupId)) {
        // A student opened by hand counts even with the group's value. That lookup comes first
        // because isIndividual gathers the group's value again for each field.
        if (state.individualShown.contains(member) || isIndividual(state, sorted, mode, member)) {
            return true;
        }
    }
    return false;
}

QList<EntryTarget> entryStops(
    const EvaluationSheetState& state, const QList<Student>& sorted, EvaluationMode mode, bool mayGrade)
{
    QList<EntryTarget> stops;
    if (!mayGrade) {
        return stops;
    }
    std::optional<QString> previousGroup;
    for (const Student& student : sorted) {
        const auto it = state.studentGroupId.constFind(student.id);
        const std::optional<QString> group
            = it == state.studentGroupId.constEnd() ? std::nullopt : std::optional<QString>(*it);
        // Comparing with the previous student's group gives one group stop, placed before the
        // group's first member. With A ungrouped, then B and C in g1 and only C differing, the
        // stops are A, g1, C.
        if (group && group != previousGroup) {
            stops.append({ EntryTarget::Kind::Group, *group });
        }
        // Members who simply follow their group are passed over, as the group's field already
        // writes for them.
        if (!group || state.individualShown.contains(student.id) || isIndividual(state, sorted, mode, student.id)) {
            stops.append({ EntryTarget::Kind::Member, student.id });
        }
        previousGroup = group;
    }
    return stops;
}

FocusMove focusNext(const QList<EntryTarget>& stops, const EntryTarget& left, const std::optional<QString>& field)
{
    const auto at = std::find(stops.begin(), stops.end(), left);
    // The first test must come first: past the end there is no next element to look at.
    if (at == stops.end() || at + 1 == stops.end()) {
        return {};
    }
    const EntryTarget& next = *(at + 1);
    FocusMove move;
    // The field is carried over, so in criteria mode Return goes down the same column whether the
    // next stop is a group or a student.
    if (next.kind == EntryTarget::Kind::Member) {
        move.studentId = next.id;
        move.criterionId = field;
    } else {
        move.groupFieldKey = groupFieldKey(next.id, field);
    }
    return move;
}

// With maxima 5 and 10 and the texts "4" and "11", the sum is 15, anyText is true and withinBounds
// is false: a number above its maximum still counts in the sum. A text that does not parse sets
// anyText but adds nothing.
CriteriaTotal criteriaTotal(const EvaluationSheetState& state, const QString& studentId)
{
    CriteriaTotal total;
    for (const EvaluationCriterion& criterion : state.criteria) {
        const QString text = memberValue(state, criterion.id, studentId).value_or(QString());
        if (!text.isEmpty()) {
            total.anyText = true;
        }
        if (const auto value = ScoreText::parse(text)) {
            total.sum += *value;
            if (ScoreEntry::isAboveMaximum(*value, criterion.maxScore)) {
                total.withinBounds = false;
            }
        }
    }
    return total;
}

std::optional<double> groupCriteriaTotal(
    const EvaluationSheetState& state, const QList<Student>& sorted, const QString& groupId)
{
    std::optional<double> total;
    for (const EvaluationCriterion& criterion : state.criteria) {
        // Reads what the field shows, drafts included, so the total follows the typing before
        // anything is saved.
        if (const auto value = ScoreText::parse(groupValueShown(state, sorted, groupId, criterion.id))) {
            // The total starts at the first readable number, which keeps "nothing entered" apart
            // from a real total of 0.
            total = total.value_or(0.0) + *value;
        }
    }
    return total;
}

ScoreTone scoreTone(const QString& text, double maxScore)
{
    const auto value = ScoreText::parse(text);
    // Written as a negated comparison so that a NaN maximum is turned away too.
    if (!value || !(maxScore > 0.0)) {
        return ScoreTone::Neutral;
    }
    // Must come before the ratio, which would be above 1 here and give the Good tone.
    if (ScoreEntry::isAboveMaximum(*value, maxScore)) {
        return ScoreTone::Poor;
    }
    const double ratio = *value / maxScore;
    // Out of 20, 14 gives 0.7 and is Good, 10 gives 0.5 and is Fair, 9 gives 0.45 and is Poor.
    if (ratio >= 0.7) {
        return ScoreTone::Good;
    }
    return ratio >= 0.5 ? ScoreTone::Fair : ScoreTone::Poor;
}

std::optional<double> juryBlend(double jury, const QString& typed, double maxScore)
{
    if (!(maxScore > 0.0)) {
        return std::nullopt;
    }
    const double value = ScoreText::parse(typed).value_or(0.0);
    // With a jury score of 16 and 15 typed out of 30: (0.8 × 0.3 + 0.5 × 0.7) × 20 = 11.8. While
    // the typed text does not read, the jury's share alone gives 4.8.
    return ((jury / 20.0) * 0.3 + (value / maxScore) * 0.7) * 20.0;
}

bool isAboveMaximum(const QString& text, double maxScore)
{
    const auto value = ScoreText::parse(text);
    return value && ScoreEntry::isAboveMaximum(*value, maxScore);
}

std::optional<GroupCommit> groupCommit(
    const EvaluationSheetState& state, const QList<Student>& sorted, const QString& key, const QString& typed)
{
    const int bar = static_cast<int>(key.indexOf(QLatin1Char('|')));
    // Turns away a key without a bar (indexOf gives -1), with an empty group id, or with nothing
    // after the bar.
    if (bar <= 0 || bar == key.size() - 1) {
        return std::nullopt;
    }
    const QString groupId = key.left(bar);
    const QString field = key.mid(bar + 1);
    const std::optional<QString> criterionId
        = field == QStringLiteral("score") ? std::nullopt : std::optional<QString>(field);

    // The value comes from the members' cells, not from groupValueShown: the draft may be the very
    // text being committed, and would then always look unchanged.
    const std::optional<QString> current = groupValue(state, sorted, groupId, criterionId);
    const QString text = TextRules::trimSpaceAndNewlines(typed);
    QStringList targets;
    for (const QString& member : memberIds(state, sorted, groupId)) {
        // Only members who follow the group are written, so a student's own differing grade
        // survives. If the group's value is 12 and the members hold 12, nothing and 15, typing 14
        // writes to the first two.
        if (followsGroup(memberValue(state, criterionId, member), current)) {
            targets.append(member);
        }
    }
    const auto typedForm = ScoreText::comparisonForm(text);
    const auto currentForm = current ? ScoreText::comparisonForm(*current) : std::nullopt;
    // The value has not changed, so members who already have it need no write. Confirming 12 again
    // in that group only fills the blank member.
    if (typedForm == currentForm) {
        if (text.isEmpty()) {
            return std::nullopt;
        }
        QStringList empty;
        for (const QString& member : targets) {
            if (isBlank(memberValue(state, criterionId, member))) {
                empty.append(member);
            }
        }
        if (empty.isEmpty()) {
            return std::nullopt;
        }
        targets = empty;
    }
    GroupCommit commit { groupId, criterionId, targets, std::nullopt };
    // An empty text leaves the value absent, which asks for a deletion. A text that cannot be read
    // has to stop here, or it would be taken for that deletion.
    if (!text.isEmpty()) {
        const ScoreEntry::Reading reading = ScoreEntry::read(text, criterionMaximum(state, criterionId));
        if (reading.kind != ScoreEntry::Kind::Number) {
            return std::nullopt; // not a number, or above its criterion's maximum
        }
        commit.value = reading.value;
    }
    if (commit.targets.isEmpty()) {
        return std::nullopt;
    }
    return commit;
}

QList<QPair<std::optional<QString>, double>> takeGroupGradeWrites(const EvaluationSheetState& state,
    const QList<Student>& sorted,
    EvaluationMode mode,
    const QString& studentId,
    const QString& groupId)
{
    QList<QPair<std::optional<QString>, double>> writes;
    for (const auto& field : gradeFields(state, mode)) {
        const auto mine = memberValue(state, field, studentId);
        const auto theirs = groupValue(state, sorted, groupId, field);
        // A blank member already follows the group, and a blank group has no number to give, so a
        // member's grade is not erased this way.
        if (isBlank(mine) || isBlank(theirs)
            || ScoreText::comparisonForm(*mine) == ScoreText::comparisonForm(*theirs)) {
            continue;
        }
        if (const auto value = ScoreText::parse(TextRules::trimSpaceAndNewlines(*theirs))) {
            writes.append({ field, *value });
        }
    }
    return writes;
}

QHash<QString, QString> protectFocusedScore(QHash<QString, QString> fresh,
    const QHash<QString, QString>& current,
    const QHash<QString, QString>& before,
    const std::optional<QString>& focusedStudentId,
    const QSet<QString>& excluding)
{
    // When the focused student was one of those written, the fresh text is the one to show.
    if (!focusedStudentId || excluding.contains(*focusedStudentId)) {
        return fresh;
    }
    const auto now = current.constFind(*focusedStudentId);
    // Say the cell held "12" at launch: if it now holds "13", the user typed it and it is kept; if
    // it still holds "12", the fresh text wins whatever it is. A cell absent from `before` counts
    // as empty.
    if (now != current.constEnd() && *now != before.value(*focusedStudentId)) {
        fresh.insert(*focusedStudentId, *now);
    }
    return fresh;
}

QHash<QString, QHash<QString, QString>> protectFocusedCriterion(QHash<QString, QHash<QString, QString>> fresh,
    const QHash<QString, QHash<QString, QString>>& current,
    const QHash<QString, QHash<QString, QString>>& before,
    const std::optional<QPair<QString, QString>>& focusedCell,
    const QSet<QString>& excluding)
{
    if (!focusedCell || excluding.contains(focusedCell->second)) {
        return fresh;
    }
    const auto column = current.constFind(focusedCell->first);
    if (column == current.constEnd()) {
        return fresh;
    }
    const auto now = column->constFind(focusedCell->second);
    if (now != column->constEnd() && *now != before.value(focusedCell->first).value(focusedCell->second)) {
        // operator[] makes the criterion's column when the reload brought none, so the typed text
        // is not lost.
        fresh[focusedCell->first].insert(focusedCell->second, *now);
    }
    return fresh;
}

int criteriaGridWidth(int criterionCount, int criterionWidth)
{
    // Three columns of 80 need 240 + 150 + 60 + 7 × 6 = 492.
    return criterionWidth * criterionCount + 150 + 60 + (criterionCount + 4) * 6;
}

int criterionColumnWidth(const QList<EvaluationCriterion>& criteria, const std::function<int(const QString&)>& advance)
{
    if (criteria.isEmpty()) {
        return 60;
    }
    int widest = 0;
    for (const EvaluationCriterion& criterion : criteria) {
        const int whole = advance(criterion.name);
        // A name measuring 100 asks for 58, about half of it, as it can take two lines; one
        // measuring 12 asks for 12, since half plus 8 would exceed the name itself. Longer words,
        // title lines or the label below can raise this.
        int need = std::min(whole / 2 + 8, whole);
        for (const QString& word : criterion.name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            need = std::max(need, advance(word));
        }
        // The lines of the title as the header writes them (a short name stays on one).
        for (const QString& line : GradeGridModel::criterionTitle(criterion.name).split(QLatin1Char('\n'))) {
            need = std::max(need, advance(line));
        }
        need = std::max(
            need, advance(QStringLiteral("(") + ScoreText::display(criterion.maxScore) + QStringLiteral(" pts)")));
        widest = std::max(widest, need);
    }
    // A largest need of 40 gives 46, raised to 60; 90 gives 96; 130 gives 136, cut to 120.
    return std::clamp(widest + 6, 60, 120);
}

} // namespace EvaluationSheetRules
