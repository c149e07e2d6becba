/*
 * Gathers the grade sheet of one evaluation and hands it over as a table to copy or as a CSV, XLSX
 * or PDF file. make looks the evaluation up and returns closures that keep a copy of it; when one
 * runs, rows reads the students, scores, jury grades, criteria and comments in turn, and the copy
 * or export is built from that result. Scores become text in rows, so the formats receive the same
 * wording. refreshComments runs apart from this path, for the presence set that make consults
 * before offering the comments toggle.
 */
#include "app/share/EvaluationShareProvider.h"

#include <algorithm>
#include <cmath>

#include <QSet>

#include "models/grades/CriterionGrade.h"
#include "models/grades/Grade.h"
#include "models/grades/GradeComment.h"
#include "models/grades/JuryGrade.h"
#include "platform/Settings.h"
#include "services/courses/CoursesViewModel.h"
#include "services/exports/ExportPDFs.h"
#include "services/exports/ExportService.h"
#include "services/grades/GradeCommentsStore.h"
#include "services/grades/GradeGroupsStore.h"
#include "services/grades/GradesViewModel.h"
#include "services/grades/GradingStore.h"
#include "views/widgets/Dates.h"

namespace EvaluationShareProvider {

namespace {

using Comments = GradeCommentsStore::GradeComments;

// The private text, " | " and the shared text when both are there; else either.
std::optional<QString> joined(const std::optional<Comments>& comments)
{
    if (!comments) {
        return std::nullopt;
    }
    // The private text comes first: "Revoir" and "Bien" give "Revoir | Bien".
    const bool hasPrivate = comments->privateText.has_value();
    const bool hasShared = comments->shared.has_value();
    if (hasPrivate && hasShared) {
        return *comments->privateText + QStringLiteral(" | ") + *comments->shared;
    }
    if (hasPrivate) {
        return comments->privateText;
    }
    return comments->shared;
}

bool isWhole(double value)
{
    // The bound stays under 2^53, about 9.007e15, up to which a double holds every integer
    // exactly, so the callers' cast to qint64 loses nothing. NaN and infinity are not whole and
    // take the callers' decimal branch.
    return std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 9.0e15;
}

QString courseName(const MainShareContext& context, const QString& courseId)
{
    for (const Course& course : context.grades->courses()) {
        if (course.id == courseId) {
            return course.name;
        }
    }
    // An unknown course gives an empty name, which make leaves out of the detail.
    return {};
}

QString teacherText(const MainShareContext& context, const QString& courseId)
{
    // The courses store may be absent here, unlike the grades store, which evaluationOf has
    // checked before make creates its closures.
    return context.courses ? context.courses->teacherNamesByCourseId().value(courseId) : QString();
}

QCoro::Task<std::optional<ShareTable>> copyTable(MainShareContext context, Evaluation evaluation)
{
    // rows reads the comments as well; they are kept out by the empty last argument, not by a
    // lighter read.
    const Rows found = co_await rows(context, evaluation);
    // A copy never carries comments.
    co_return ExportService::evaluationTable(evaluation,
        found.students,
        found.scores,
        found.juryScores,
        found.criteria,
        found.criterionScores,
        std::nullopt);
}

QCoro::Task<ShareOutput> makeExport(MainShareContext context, ExportFormat format, Evaluation evaluation)
{
    const QString course = courseName(context, evaluation.courseId);
    const QString teachers = teacherText(context, evaluation.courseId);
    const Rows found = co_await rows(context, evaluation);
    // Only a stored false leaves the comments out.
    std::optional<QHash<QString, QString>> comments;
    // The kind is tested first so that a missing key or a value of another type counts as no
    // choice, and value_or then keeps the comments.
    const std::optional<bool> wanted = context.settings->kind(MainShare::kIncludeComments) == Settings::Kind::Bool
        ? context.settings->boolValue(MainShare::kIncludeComments)
        : std::nullopt;
    // When no student has a comment the optional stays empty, so the sheet is built as if comments
    // had not been asked for.
    if (wanted.value_or(true) && !found.comments.isEmpty()) {
        comments = found.comments;
    }
    // An evaluation named "Jury blanc 1" gives "notes_Jury_blanc_1".
    QString name = QStringLiteral("notes_") + evaluation.name;
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    if (format == ExportFormat::Pdf) {
        const QByteArray pdf = ExportService::evaluationPDF(evaluation,
            course,
            teachers,
            found.students,
            found.scores,
            found.juryScores,
            found.criteria,
            found.criterionScores,
            comments);
        co_return ShareOutput::file(ExportDocument { pdf }, name, format);
    }
    // The PDF case has already returned, so document gets an empty third argument, which the two
    // table formats do not read.
    const ShareTable table = ExportService::evaluationTable(
        evaluation, found.students, found.scores, found.juryScores, found.criteria, found.criterionScores, comments);
    co_return ShareOutput::file(MainShare::document(format, table, {}), name, format);
}

// A comment read that fails leaves that part out.
QCoro::Task<QHash<QString, Comments>> gradeCommentsOrNone(GradeCommentsStore* store, QString evaluationId)
{
    // The read is awaited inside the try because its exception surfaces at co_await; returning the
    // task unawaited would let it escape. The scores can then still be exported without the
    // personal comments.
    try {
        co_return co_await store->gradeComments(evaluationId);
    } catch (...) {
        co_return QHash<QString, Comments> {};
    }
}

QCoro::Task<QHash<QString, Comments>> groupCommentsOrNone(GradeCommentsStore* store, QString evaluationId)
{
    // Kept separate from the personal read so that either can fail alone: an empty hash here drops
    // only the group texts.
    try {
        co_return co_await store->groupComments(evaluationId);
    } catch (...) {
        co_return QHash<QString, Comments> {};
    }
}

QCoro::Task<QHash<QString, QString>> groupNamesOrNone(GradeGroupsStore* store, QString evaluationId)
{
    // Without names, groupLabel is left with the group's number alone.
    try {
        co_return co_await store->groupNames(evaluationId);
    } catch (...) {
        co_return QHash<QString, QString> {};
    }
}

std::optional<Evaluation> evaluationOf(const MainShareContext& context, const std::optional<QString>& id)
{
    // make relies on this check of the grades store: past it, context.grades is dereferenced
    // without another test.
    if (!id || !context.grades) {
        return std::nullopt;
    }
    for (const Evaluation& evaluation : context.grades->evaluations()) {
        if (evaluation.id == *id) {
            return evaluation;
        }
    }
    // An id whose evaluation is not in the loaded list counts as no selection.
    return std::nullopt;
}

} // namespace

QString scoreText(double value)
{
    if (isWhole(value)) {
        return QString::number(qint64(value));
    }
    // The shortest form has just the digits needed to read the same double back, so 12.1 stays
    // "12.1".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString criterionScoreText(double value)
{
    // The test is on the exact value, before rounding: 4 gives "4", but 3.999 goes to the last
    // line and becomes "4.00".
    if (isWhole(value)) {
        return QString::number(qint64(value));
    }
    return QString::number(value, 'f', 2);
}

QCoro::Task<Rows> rows(MainShareContext context, Evaluation evaluation)
{
    GradesViewModel* grades = context.grades;
    GradingStore& grading = grades->grading();
    Rows out;
    // The option filter applies to the students alone; the grades are read for the whole
    // evaluation and keyed by student id.
    out.students = co_await grading.studentsForEvaluation(evaluation, context.optionFilter());
    for (const Grade& grade : co_await grading.gradesForEvaluation(evaluation.id)) {
        out.scores.insert(grade.studentId, scoreText(grade.score));
    }
    // Other evaluations leave the jury scores empty. These are kept as numbers, unlike the scores
    // above.
    if (evaluation.evalType == EvalType::Formal && evaluation.jurySessionId) {
        for (const JuryGrade& jury :
            co_await grading.juryGradesForSession(*evaluation.jurySessionId, evaluation.courseId)) {
            out.juryScores.insert(jury.studentId, jury.score);
        }
    }
    if (evaluation.mode == EvaluationMode::Multi) {
        out.criteria = co_await grading.loadCriteria(evaluation.id);
        for (const CriterionGrade& grade : co_await grading.criterionGradesForEvaluation(evaluation.id)) {
            out.criterionScores[grade.studentId].insert(grade.criterionId, criterionScoreText(grade.score));
        }
    }
    const QHash<QString, Comments> personal = co_await gradeCommentsOrNone(&grades->comments(), evaluation.id);
    const QHash<QString, Comments> groupTexts = co_await groupCommentsOrNone(&grades->comments(), evaluation.id);
    const QHash<QString, QString> mapping = co_await grades->groups().groupMappingForEvaluation(evaluation.id);
    const QHash<QString, QString> names = co_await groupNamesOrNone(&grades->groups(), evaluation.id);

    // Groups are numbered from 1 in the order of their ids.
    QStringList groupIds = QSet<QString>(mapping.cbegin(), mapping.cend()).values();
    // Several students can share a group, so the set removes repeats, and sorting makes the
    // numbering independent of hash order: ids g7 and g2 give number 1 to g2 and 2 to g7.
    std::sort(groupIds.begin(), groupIds.end());
    for (const Student& student : out.students) {
        // The scores must be filled by now: a student without one is passed over, even with a
        // comment.
        if (!out.scores.contains(student.id)) {
            continue;
        }
        std::optional<QString> label;
        std::optional<QString> groupText;
        const auto group = mapping.constFind(student.id);
        if (group != mapping.constEnd()) {
            // groupIds was built from the values of this same mapping, so indexOf finds the id and
            // the number is at least 1.
            const int number = int(groupIds.indexOf(*group)) + 1;
            const auto name = names.constFind(*group);
            label = GradeComment::groupLabel(
                name != names.constEnd() ? std::optional<QString>(*name) : std::nullopt, number);
            const auto texts = groupTexts.constFind(*group);
            if (texts != groupTexts.constEnd()) {
                groupText = joined(*texts);
            }
        }
        const auto mine = personal.constFind(student.id);
        const std::optional<QString> personalText
            = mine != personal.constEnd() ? joined(*mine) : std::optional<QString>();
        // The label goes along only with a group text, so a group without a comment puts no lone
        // label before the personal text.
        const QString comment = GradeComment::display(groupText ? label : std::nullopt, groupText, personalText);
        // Skipping empty results lets makeExport take an empty hash to mean that there is no
        // comment at all.
        if (!comment.isEmpty()) {
            out.comments.insert(student.id, comment);
        }
    }
    co_return out;
}

ShareProvider make(const MainShareContext& context, const MainShareState& state)
{
    const std::optional<Evaluation> evaluation = evaluationOf(context, state.selections.evaluationId);
    if (!evaluation) {
        return ShareProvider::unavailable(
            QStringLiteral("evaluation|"), QStringLiteral("Ouvrez une évaluation pour l'exporter"));
    }
    ShareProvider provider;
    provider.key = QStringLiteral("evaluation|") + evaluation->id;
    provider.title = QStringLiteral("Évaluation — ") + evaluation->name;
    QStringList detail;
    const QString course = courseName(context, evaluation->courseId);
    if (!course.isEmpty()) {
        detail.append(course);
    }
    if (evaluation->date && !evaluation->date->isEmpty()) {
        detail.append(Dates::formattedDate(*evaluation->date, Dates::Style::Medium));
    }
    provider.detail = detail.join(QStringLiteral(" · "));
    // The toggle carries the settings key that makeExport reads when the export runs.
    if (context.grades->comments().commentedEvaluationIds().contains(evaluation->id)) {
        provider.toggle = ShareToggle { QStringLiteral("Inclure les commentaires"), MainShare::kIncludeComments, true };
    }
    provider.formats = MainShare::formats();
    const MainShareContext captured = context;
    // The closures keep the evaluation as it is now, name and mode included, while its scores are
    // read when they run.
    const Evaluation chosen = *evaluation;
    provider.copyTable = [captured, chosen]() { return copyTable(captured, chosen); };
    // The scope is ignored, as this offer sets none.
    provider.make = [captured, chosen](
                        ExportFormat format, std::optional<QString>) { return makeExport(captured, format, chosen); };
    return provider;
}

QCoro::Task<> refreshComments(MainShareContext context, QString evaluationId)
{
    // Without a grades store there is no presence set to refresh, so the task ends at once.
    if (context.grades) {
        co_await context.grades->comments().refreshCommentPresence(std::move(evaluationId));
    }
}

} // namespace EvaluationShareProvider
