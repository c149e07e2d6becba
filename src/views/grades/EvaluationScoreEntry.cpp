/*
 * Turns what is typed in the grade grid into writes to the store, then brings the sheet back in
 * line with what was stored. Leaving a cell leads to one of three paths (group field, criterion
 * score, single score); each checks the right to grade, then starts a coroutine nobody waits for.
 * The shared state holds typed texts beside stored ones: cancelling copies the stored text back,
 * and a successful save updates it. After a wait, a coroutine must check that this object still
 * exists and that the sheet still shows the same evaluation before it touches that state.
 */
#include "views/grades/EvaluationScoreEntry.h"

#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "models/grades/ScoreEntry.h"
#include "services/core/LoadGuard.h"
#include "services/core/PendingWrites.h"
#include "services/grades/GradesViewModel.h"
#include "views/grades/EvaluationCommentsSection.h"
#include "views/grades/EvaluationSheetFacts.h"
#include "views/grades/EvaluationSheetReloads.h"
#include "views/grades/GradeGridModel.h"
#include "views/grades/GradeGridView.h"
#include "views/grades/SheetTaskCounter.h"
#include "views/grades/SheetWrites.h"
#include "views/widgets/TestId.h"

using namespace EvaluationSheetRules;
using ColumnKind = GradeGridModel::ColumnKind;
using RowKind = GradeGridModel::RowKind;

namespace {

// The title of a failed save of a typed score: a blank text was a deletion.
QString failureTitle(const GradingStore::TypedScoreResult& result)
{
    return result.outcome == GradingStore::TypedScoreResult::Outcome::Deleted ? QStringLiteral("Note non supprimée")
                                                                              : QStringLiteral("Note non enregistrée");
}

} // namespace

// As a child of the sheet, this object goes when the sheet goes. The comments section is held by
// reference and must live as long.
EvaluationScoreEntry::EvaluationScoreEntry(
    const EvaluationSheetParts& parts, EvaluationCommentsSection& comments, QWidget& sheet)
    : QObject(&sheet)
    , m_parts(parts)
    , m_comments(comments)
    , m_sheet(sheet)
{
}

void EvaluationScoreEntry::onCellEntered(const QModelIndex& index)
{
    if (m_parts.model.rowKind(index.row()) != RowKind::Student) {
        return;
    }
    const QString student = m_parts.model.rowId(index.row());
    // Only the first entry into a grouped student's row does anything: it marks the row in
    // individualShown and redraws. A student without a group is left alone, and a second entry
    // finds the mark.
    if (m_parts.state.studentGroupId.contains(student) && !m_parts.state.individualShown.contains(student)) {
        m_parts.state.individualShown.insert(student);
        m_parts.model.refreshValues();
    }
}

void EvaluationScoreEntry::onCellLeft(const QModelIndex& index)
{
    if (!index.isValid()) {
        return;
    }
    const QString id = m_parts.model.rowId(index.row());
    const std::optional<QString> criterion = m_parts.model.criterionAt(index.column());
    // A group header is tested first because its id is a group's, not a student's, and it can have
    // a criterion column too. A Score cell is saved only when the model is not multi; otherwise
    // leaving it writes nothing.
    if (m_parts.model.rowKind(index.row()) == RowKind::GroupHeader) {
        commitGroupField(groupFieldKey(id, criterion));
    } else if (criterion) {
        saveCriterionScore(*criterion, id);
    } else if (m_parts.model.columnKind(index.column()) == ColumnKind::Score && !m_parts.model.isMulti()) {
        saveScore(id);
    }
}

void EvaluationScoreEntry::onCellCancelled(const QModelIndex& index)
{
    if (!index.isValid()) {
        return;
    }
    const QString id = m_parts.model.rowId(index.row());
    const std::optional<QString> criterion = m_parts.model.criterionAt(index.column());
    if (m_parts.model.rowKind(index.row()) == RowKind::GroupHeader) {
        m_parts.state.groupDraft.remove(groupFieldKey(id, criterion)); // the group's value shows again
    } else if (criterion) {
        // What is stored, whatever the cell showed when it was entered (a refused text).
        m_parts.state.criterionScores[*criterion].insert(
            id, m_parts.state.storedCriterionScores.value(*criterion).value(id));
    } else {
        // What is stored (or being saved), whatever the cell showed when it was entered.
        m_parts.state.scores.insert(id, m_parts.state.storedScores.value(id));
    }
    m_parts.reloads.refreshGridValues();
}

void EvaluationScoreEntry::onContextMenu(const QPoint& position)
{
    const QModelIndex index = m_parts.grid.indexAt(position);
    // The menu sets a student's own grade against the group's, so it needs a student row, a known
    // evaluation, the right to grade and, below, a group.
    if (!index.isValid() || m_parts.model.rowKind(index.row()) != RowKind::Student || !m_parts.facts.current()
        || !m_parts.facts.mayGrade()) {
        return;
    }
    const QString student = m_parts.model.rowId(index.row());
    const QString group = m_parts.state.studentGroupId.value(student);
    if (group.isEmpty()) {
        return;
    }
    auto* menu = new QMenu(&m_sheet);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto evaluation = m_parts.facts.current();
    // Either test is enough: a row marked in individualShown is offered the way back to the
    // group's grade even when isIndividual says no.
    if (isIndividual(m_parts.state, m_parts.model.sorted(), evaluation->mode, student)
        || m_parts.state.individualShown.contains(student)) {
        QAction* take = menu->addAction(QStringLiteral("Reprendre la note du groupe"));
        take->setObjectName(TestId::id({ QStringLiteral("grades.eval.take-group-grade"), student }));
        connect(take, &QAction::triggered, this, [this, student, group]() { takeGroupGrade(student, group); });
    } else {
        QAction* own = menu->addAction(QStringLiteral("Note individuelle…"));
        own->setObjectName(TestId::id({ QStringLiteral("grades.eval.individual-grade"), student }));
        connect(own, &QAction::triggered, this, [this, student]() { showIndividual(student); });
    }
    // runSaveScore adds a student here once a save has succeeded and removes them after a
    // deletion, so a score still being saved for the first time does not bring up this action.
    if (m_parts.state.savedGradeIds.contains(student)) {
        QAction* comment = menu->addAction(QStringLiteral("Commentaire personnel…"));
        comment->setObjectName(TestId::id({ QStringLiteral("grades.eval.personal-comment"), student }));
        connect(comment, &QAction::triggered, this, [this, student]() { m_comments.requestPersonalComment(student); });
    }
    // The position is in the viewport's coordinates, as indexAt() expects, and must be mapped from
    // there. popup() returns at once, which is why the menu is on the heap and deletes itself on
    // closing.
    menu->popup(m_parts.grid.viewport()->mapToGlobal(position));
}

void EvaluationScoreEntry::saveScore(const QString& studentId)
{
    const auto evaluation = m_parts.facts.current();
    if (!evaluation || !m_parts.facts.mayGrade()) {
        return; // the typed text stays in the cell
    }
    const QString typed = m_parts.state.scores.value(studentId);
    // The statistics count the value being saved from now on, read as the store reads it;
    // a failed write reloads the sheet, which puts back what is stored.
    switch (ScoreEntry::read(typed).kind) {
    case ScoreEntry::Kind::Number:
    case ScoreEntry::Kind::AboveMaximum:
        m_parts.state.storedScores.insert(studentId, typed);
        m_parts.state.gradeAuthors.remove(studentId); // the new grade's author is known once reloaded
        m_parts.reloads.refreshGridValues();
        break;
    // Only the stored text goes now; savedGradeIds and the author stay until runSaveScore learns
    // that the deletion succeeded.
    case ScoreEntry::Kind::Blank:
        m_parts.state.storedScores.remove(studentId);
        m_parts.reloads.refreshGridValues();
        break;
    case ScoreEntry::Kind::Unreadable:
        break;
    }
    runSaveScore(m_parts.model.context().evaluation.id, studentId, typed, SheetWrites::authorId());
}

// A QCoro task starts at once and runs on after its handle is dropped, so saveScore need not keep
// it. The parameters are values because references to the caller's strings could dangle after the
// first wait.
QCoro::Task<> EvaluationScoreEntry::runSaveScore(
    QString evaluationId, QString studentId, QString typed, std::optional<QString> author)
{
    using Outcome = GradingStore::TypedScoreResult::Outcome;
    // What is needed from the sheet is taken before the wait, since this object and m_sheet may be
    // gone afterwards. The QPointer becomes null if the window is destroyed too.
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    const QPointer<QWidget> window(m_sheet.window());
    SheetTaskCounter::Scope scope(&m_parts.tasks);
    GradesViewModel* store = &m_parts.store;
    const GradingStore::TypedScoreResult result
        = co_await store->grading().saveTypedScore(evaluationId, std::nullopt, studentId, typed, author);
    // The owner is tested first because m_parts may be read only while this object lives; the
    // second test catches a sheet that has moved to another evaluation. In both cases the state no
    // longer belongs to this save, so a failure is reported in the window and a success needs
    // nothing more.
    if (!alive.ownerAlive() || m_parts.facts.evaluationId() != evaluationId) {
        if (result.failure) {
            SheetWrites::reportElsewhere(window, SheetWrites::failureText(failureTitle(result), result.failure));
        }
        co_return;
    }
    switch (result.outcome) {
    case Outcome::RefusedUnreadable:
    case Outcome::RefusedAboveMaximum:
        co_return; // not a number: nothing is written, nothing is said
    case Outcome::Saved:
        // Saved says what was attempted, and failure whether it went wrong, so it is tested before
        // the state is changed.
        if (result.failure) {
            // The reload shows what is stored again, in every cell.
            co_await m_parts.reloads.report(result.failure, QStringLiteral("Note non enregistrée"));
            co_return;
        }
        m_parts.state.storedScores.insert(studentId, typed);
        m_parts.state.savedGradeIds.insert(studentId);
        m_parts.reloads.refreshGridValues();
        break;
    case Outcome::Deleted:
        if (result.failure) {
            co_await m_parts.reloads.report(result.failure, QStringLiteral("Note non supprimée"));
            co_return;
        }
        m_parts.state.storedScores.remove(studentId);
        m_parts.state.savedGradeIds.remove(studentId);
        m_parts.state.gradeAuthors.remove(studentId);
        m_parts.reloads.refreshGridValues();
        break;
    }
    // Reached only after a save or deletion that succeeded. Nothing uses this object after the
    // wait, so no further check follows it.
    co_await m_parts.reloads.reloadComments();
}

void EvaluationScoreEntry::saveCriterionScore(const QString& criterionId, const QString& studentId)
{
    const auto evaluation = m_parts.facts.current();
    if (!evaluation || !m_parts.facts.mayGrade()) {
        return;
    }
    // Unlike saveScore, this leaves the stored texts alone until the write has succeeded. A cell
    // without an entry gives an empty text here, and value() adds none to the maps, as operator[]
    // would.
    runSaveCriterion(*evaluation,
        criterionId,
        studentId,
        m_parts.state.criterionScores.value(criterionId).value(studentId),
        SheetWrites::authorId());
}

QCoro::Task<> EvaluationScoreEntry::runSaveCriterion(
    Evaluation evaluation, QString criterionId, QString studentId, QString typed, std::optional<QString> author)
{
    using Outcome = GradingStore::TypedScoreResult::Outcome;
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    const QPointer<QWidget> window(m_sheet.window());
    SheetTaskCounter::Scope scope(&m_parts.tasks);
    GradesViewModel* store = &m_parts.store;
    const GradingStore::TypedScoreResult result
        = co_await store->grading().saveTypedScore(evaluation.id, criterionId, studentId, typed, author);
    if (!alive.ownerAlive() || m_parts.facts.evaluationId() != evaluation.id) {
        if (result.failure) {
            SheetWrites::reportElsewhere(window, SheetWrites::failureText(failureTitle(result), result.failure));
        }
        co_return;
    }
    if (result.outcome == Outcome::RefusedUnreadable || result.outcome == Outcome::RefusedAboveMaximum) {
        co_return; // above its maximum: the cell and the total keep their warnings
    }
    if (result.failure) {
        // The reload shows what is stored again, in every cell, and the totals built on it.
        co_await m_parts.reloads.report(result.failure, failureTitle(result));
        co_return;
    }
    // Refusals and failures have returned above, so an outcome other than Deleted is a completed
    // save.
    if (result.outcome == Outcome::Deleted) {
        m_parts.state.storedCriterionScores[criterionId].remove(studentId);
    } else {
        m_parts.state.storedCriterionScores[criterionId].insert(studentId, typed);
    }
    co_await m_parts.reloads.refreshScores(evaluation);
}

void EvaluationScoreEntry::commitGroupField(const QString& key)
{
    // Without a draft nothing was typed in the field, and nothing is written. An empty draft does
    // count and goes on to groupCommit.
    const auto draft = m_parts.state.groupDraft.constFind(key);
    if (draft == m_parts.state.groupDraft.constEnd()) {
        return;
    }
    // Copied before remove(), which invalidates the iterator.
    const QString typed = *draft;
    m_parts.state.groupDraft.remove(key); // the field shows the group value again, whatever happens next
    const auto evaluation = m_parts.facts.current();
    if (!evaluation || !m_parts.facts.mayGrade()) {
        m_parts.reloads.refreshGridValues();
        return;
    }
    // groupCommit works out the members to write to, the criterion if there is one, and the value,
    // absent for a deletion. The grid is refreshed before the result is tested, so the field is
    // redrawn even when there is nothing to write.
    const auto commit = groupCommit(m_parts.state, m_parts.model.sorted(), key, typed);
    m_parts.reloads.refreshGridValues();
    if (!commit) {
        return;
    }
    // Both score maps are copied at the call, as they stand once groupCommit has run, and are
    // handed to reloadGrades at the end.
    runGroupWrites(*evaluation, *commit, SheetWrites::authorId(), m_parts.state.scores, m_parts.state.criterionScores);
}

QCoro::Task<> EvaluationScoreEntry::runGroupWrites(Evaluation evaluation,
    GroupCommit commit,
    std::optional<QString> author,
    QHash<QString, QString> beforeScores,
    QHash<QString, QHash<QString, QString>> beforeCriteria)
{
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    const QPointer<QWidget> window(m_sheet.window());
    SheetTaskCounter::Scope scope(&m_parts.tasks);
    GradesViewModel* store = &m_parts.store;
    // The failure is kept for after the loop because C++ allows no co_await inside a catch block,
    // and reporting it has to wait.
    std::exception_ptr error;
    // One write per member, one after the other; the screen keeps running meanwhile, and
    // the end of the run waits for the last member.
    PendingWrites::Hold pending = PendingWrites::shared().hold();
    // The loop does not ask whether the sheet is still there: once begun, the group's writes go on
    // even if it closes or shows another evaluation. They therefore use only the coroutine's own
    // copies and the store pointer, not m_parts.
    for (const QString& member : commit.targets) {
        try {
            if (commit.criterionId && commit.value) {
                co_await store->grading().upsertCriterionGrade(
                    *commit.criterionId, member, *commit.value, evaluation.id, author);
            } else if (commit.criterionId) {
                co_await store->grading().deleteCriterionGrade(*commit.criterionId, member, evaluation.id);
            } else if (commit.value) {
                co_await store->grading().upsertGrade(evaluation.id, member, *commit.value, author);
            } else {
                co_await store->grading().deleteGrade(evaluation.id, member);
            }
        } catch (...) {
            error = std::current_exception();
        }
        // The first failure ends the run and undoes nothing: with three members and a failure on
        // the second, the first keeps the new grade and the third is not tried.
        if (error) {
            break;
        }
    }
    pending.release();
    const QString title = commit.value ? QStringLiteral("Note non enregistrée") : QStringLiteral("Note non supprimée");
    if (!alive.ownerAlive() || m_parts.facts.evaluationId() != evaluation.id) {
        if (error) {
            SheetWrites::reportElsewhere(window, SheetWrites::failureText(title, error));
        }
        co_return;
    }
    if (error) {
        co_await m_parts.reloads.report(error, title);
        // report() has waited, so the checks made before it may no longer hold.
        if (!alive.ownerAlive() || m_parts.facts.evaluationId() != evaluation.id) {
            co_return;
        }
    }
    // A failed run comes here too, because the members before the failure were written and must be
    // read back.
    const QStringList& targets = commit.targets;
    co_await m_parts.reloads.reloadGrades(beforeScores, beforeCriteria, QSet<QString>(targets.begin(), targets.end()));
}

void EvaluationScoreEntry::showIndividual(const QString& studentId)
{
    m_parts.state.individualShown.insert(studentId);
    m_parts.reloads.refreshGridValues();
    // The editor opens on a later turn of the event loop, once the menu's handler has returned.
    // With this object as context, the timer does nothing if the object is destroyed first. A
    // multi evaluation opens at its first criterion; one without criteria, or a single score,
    // passes no criterion.
    QTimer::singleShot(0, this, [this, studentId]() {
        const std::optional<QString> first = m_parts.model.isMulti() && !m_parts.state.criteria.isEmpty()
            ? std::optional<QString>(m_parts.state.criteria.first().id)
            : std::nullopt;
        m_parts.grid.setFocus(Qt::OtherFocusReason);
        m_parts.grid.editCell(m_parts.model.studentCell(studentId, first));
    });
}

void EvaluationScoreEntry::takeGroupGrade(const QString& studentId, const QString& groupId)
{
    const auto evaluation = m_parts.facts.current();
    if (!evaluation || !m_parts.facts.mayGrade()) {
        return;
    }
    m_parts.state.individualShown.remove(studentId);
    // Each pair is a criterion id, or none for the evaluation's own grade, with the value to
    // write. They are worked out before the coroutine starts, so later changes to the state do not
    // alter them.
    const auto writes
        = takeGroupGradeWrites(m_parts.state, m_parts.model.sorted(), evaluation->mode, studentId, groupId);
    m_parts.reloads.refreshGridValues();
    runTakeGroupGrade(
        *evaluation, studentId, writes, SheetWrites::authorId(), m_parts.state.scores, m_parts.state.criterionScores);
}

QCoro::Task<> EvaluationScoreEntry::runTakeGroupGrade(Evaluation evaluation,
    QString studentId,
    QList<QPair<std::optional<QString>, double>> writes,
    std::optional<QString> author,
    QHash<QString, QString> beforeScores,
    QHash<QString, QHash<QString, QString>> beforeCriteria)
{
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    const QPointer<QWidget> window(m_sheet.window());
    SheetTaskCounter::Scope scope(&m_parts.tasks);
    GradesViewModel* store = &m_parts.store;
    std::exception_ptr error;
    // These are upserts only: taking the group's grade deletes nothing. An empty list goes
    // straight to the reload; with criteria A, B and C and a failure on B, A stays written and C
    // is not tried.
    for (const auto& [field, value] : writes) {
        try {
            if (field) {
                co_await store->grading().upsertCriterionGrade(*field, studentId, value, evaluation.id, author);
            } else {
                co_await store->grading().upsertGrade(evaluation.id, studentId, value, author);
            }
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            break;
        }
    }
    if (!alive.ownerAlive() || m_parts.facts.evaluationId() != evaluation.id) {
        if (error) {
            SheetWrites::reportElsewhere(
                window, SheetWrites::failureText(QStringLiteral("Note non enregistrée"), error));
        }
        co_return;
    }
    if (error) {
        co_await m_parts.reloads.report(error, QStringLiteral("Note non enregistrée"));
        if (!alive.ownerAlive() || m_parts.facts.evaluationId() != evaluation.id) {
            co_return;
        }
    }
    co_await m_parts.reloads.reloadGrades(beforeScores, beforeCriteria, { studentId });
}
