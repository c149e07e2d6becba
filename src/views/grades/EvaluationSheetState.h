#pragma once

#include <functional>
#include <optional>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "models/grades/CriterionGrade.h"
#include "models/grades/Evaluation.h"
#include "models/grades/EvaluationCriterion.h"
#include "models/grades/Grade.h"
#include "models/students/Student.h"
#include "services/grades/GradesViewModel.h"

// What the evaluation sheet holds of one evaluation, and the rules computed from it.
// Keys are student ids unless said otherwise. Nothing here touches a widget or the
// database: the sheet fills the state from the store and asks the rules.
struct EvaluationSheetState
{
    QList<Student> students;
    QHash<QString, QString> scores; // the text of each score cell
    // The text of each score that is stored or being saved: what Escape puts back in a
    // cell and what the statistics count, never a text still being typed.
    QHash<QString, QString> storedScores;
    QHash<QString, double> juryScores;
    QHash<QString, GradingStore::GradeAuthor> gradeAuthors;
    QHash<QString, QString> studentGroupId;
    QHash<QString, QStringList> groupMembers;
    QHash<QString, QString> groupNames;
    QHash<QString, GradeCommentsStore::GradeComments> gradeComments;
    QHash<QString, GradeCommentsStore::GradeComments> groupComments;
    QSet<QString> savedGradeIds;
    QSet<QString> commentEditingIds;
    QSet<QString> individualShown;
    QHash<QString, QString> groupDraft; // group field key → typed text
    QList<EvaluationCriterion> criteria;
    QHash<QString, QHash<QString, QString>> criterionScores; // criterion id → student id → text
    // The text of each criterion score that is stored: what Escape puts back in its cell.
    QHash<QString, QHash<QString, QString>> storedCriterionScores;
};

namespace EvaluationSheetRules {

// One stop of the Return order: a group's field or a student's own cell.
struct EntryTarget
{
    enum class Kind {
        Group,
        Member,
    };
    Kind kind = Kind::Member;
    QString id;

    bool operator==(const EntryTarget& other) const = default;
};

// Where the focus goes: a student cell (with a criterion in criteria mode), a group
// field (its key), or nowhere.
struct FocusMove
{
    std::optional<QString> studentId;
    std::optional<QString> criterionId;
    std::optional<QString> groupFieldKey;

    bool isNowhere() const { return !studentId && !groupFieldKey; }
};

// --- number texts of the loads
QHash<QString, QString> scoreTexts(const QList<Grade>& grades);
QHash<QString, QString> scoreTextsAtMostTwoDecimals(const QList<Grade>& grades);
QHash<QString, QHash<QString, QString>> criterionTexts(const QList<CriterionGrade>& grades);
QSet<QString> gradedStudentIds(const QList<Grade>& grades);

// --- statistics
// The stored (or being saved) scores of the loaded students, each read as a save reads
// it (order unspecified).
QList<double> gradedScores(const EvaluationSheetState& state);
std::optional<double> classAverage(const QList<double>& graded);

// --- order and groups
// Ungrouped students first, then by group id, last name and effective first name,
// each compared as plain text.
QList<Student> displayStudents(const EvaluationSheetState& state);
// Groups with members, numbered 1..n in ascending id order.
QHash<QString, int> groupDisplayNumbers(const EvaluationSheetState& state);
QHash<QString, QStringList> invertMapping(const QHash<QString, QString>& studentGroupId);

// The grade fields: the criterion ids in criteria mode, else one absent id.
QList<std::optional<QString>> gradeFields(const EvaluationSheetState& state, EvaluationMode mode);
QStringList memberIds(const EvaluationSheetState& state, const QList<Student>& sorted, const QString& groupId);
std::optional<QString> memberValue(
    const EvaluationSheetState& state, const std::optional<QString>& criterionId, const QString& studentId);
std::optional<QString> groupValue(const EvaluationSheetState& state,
    const QList<Student>& sorted,
    const QString& groupId,
    const std::optional<QString>& criterionId);
QString groupFieldKey(const QString& groupId, const std::optional<QString>& criterionId);
QString groupValueShown(const EvaluationSheetState& state,
    const QList<Student>& sorted,
    const QString& groupId,
    const std::optional<QString>& criterionId);
// The member's value is blank, the group has none, or both compare equal.
bool followsGroup(const std::optional<QString>& memberValue, const std::optional<QString>& groupValue);
bool isIndividual(
    const EvaluationSheetState& state, const QList<Student>& sorted, EvaluationMode mode, const QString& studentId);
bool groupHasIndividual(
    const EvaluationSheetState& state, const QList<Student>& sorted, EvaluationMode mode, const QString& groupId);

// --- entry
// The Return order over the sorted students (empty without the right to grade).
QList<EntryTarget> entryStops(
    const EvaluationSheetState& state, const QList<Student>& sorted, EvaluationMode mode, bool mayGrade);
// The stop after `left`; nowhere when it is the last one or not a stop.
FocusMove focusNext(const QList<EntryTarget>& stops, const EntryTarget& left, const std::optional<QString>& field);

// Criteria mode: the sum of the student's criterion texts that read (others count 0),
// whether any text is non-empty, and whether every number stays within its maximum.
struct CriteriaTotal
{
    double sum = 0.0;
    bool anyText = false;
    bool withinBounds = true;
};
CriteriaTotal criteriaTotal(const EvaluationSheetState& state, const QString& studentId);
// The group's header total: none when no criterion field shows a readable text.
std::optional<double> groupCriteriaTotal(
    const EvaluationSheetState& state, const QList<Student>& sorted, const QString& groupId);

// The share of the maximum that colours a score; none when the text does not read or
// the maximum is not above 0 (no ratio then: the neutral colour).
enum class ScoreTone {
    Neutral,
    Good,
    Fair,
    Poor,
};
ScoreTone scoreTone(const QString& text, double maxScore);
// ((jury ÷ 20) × 0.3 + (typed ÷ maximum) × 0.7) × 20, typed 0 when it does not read;
// none when the maximum is not above 0.
std::optional<double> juryBlend(double jury, const QString& typed, double maxScore);
bool isAboveMaximum(const QString& text, double maxScore);

// --- writes of a group field
struct GroupCommit
{
    QString groupId;
    std::optional<QString> criterionId;
    QStringList targets; // in member order
    std::optional<double> value; // none: the targets' values are deleted
};
// What a group field's typed text writes, or nothing to do. `key` is the field's key.
std::optional<GroupCommit> groupCommit(
    const EvaluationSheetState& state, const QList<Student>& sorted, const QString& key, const QString& typed);
// The fields where a member differs from its group, with the group's number to write.
QList<QPair<std::optional<QString>, double>> takeGroupGradeWrites(const EvaluationSheetState& state,
    const QList<Student>& sorted,
    EvaluationMode mode,
    const QString& studentId,
    const QString& groupId);

// After a group write: fresh texts, except the focused cell the user changed since
// the writes were launched (when it was not one of their targets).
QHash<QString, QString> protectFocusedScore(QHash<QString, QString> fresh,
    const QHash<QString, QString>& current,
    const QHash<QString, QString>& before,
    const std::optional<QString>& focusedStudentId,
    const QSet<QString>& excluding);
QHash<QString, QHash<QString, QString>> protectFocusedCriterion(QHash<QString, QHash<QString, QString>> fresh,
    const QHash<QString, QHash<QString, QString>>& current,
    const QHash<QString, QHash<QString, QString>>& before,
    const std::optional<QPair<QString, QString>>& focusedCell, // criterion id, student id
    const QSet<QString>& excluding);

// The width a criteria grid needs: w × n + 150 + 60 + (n + 4) × 6.
int criteriaGridWidth(int criterionCount, int criterionWidth);
// The width of every criterion column, `advance` measuring a text in the header's font:
// each criterion needs the larger of its widest word, the label "(max pts)" and half
// its name plus 8 (its whole name when shorter); the largest need plus 6, raised to 60
// and cut to 120. 60 without criteria.
int criterionColumnWidth(const QList<EvaluationCriterion>& criteria, const std::function<int(const QString&)>& advance);

} // namespace EvaluationSheetRules
