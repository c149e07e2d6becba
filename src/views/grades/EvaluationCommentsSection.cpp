/*
 * Runs the comment bubbles of a grading sheet, for students and for groups. The sheet's state
 * supplies the texts, which the fill methods turn into inputs for a bubble; the bubble's editor
 * calls back into a save coroutine, which writes through the store and then reloads the comments.
 * Bubbles are kept by id as weak pointers, because their widgets can disappear independently of
 * this object. Hovered rows and a pending request to edit are held here, so that a bubble made
 * later still receives them.
 */
#include "views/grades/EvaluationCommentsSection.h"

#include <QFrame>

#include "services/core/LoadGuard.h"
#include "services/grades/GradesViewModel.h"
#include "views/grades/EvaluationSheetFacts.h"
#include "views/grades/EvaluationSheetReloads.h"
#include "views/grades/EvaluationSheetState.h"
#include "views/grades/GradeCommentBubble.h"
#include "views/grades/GradeGridModel.h"
#include "views/grades/GradeGridView.h"
#include "views/grades/SheetTaskCounter.h"

using RowKind = GradeGridModel::RowKind;

namespace {

// Shown in place of editing as long as the student has no saved grade.
const QString kBlocked = QStringLiteral("Saisissez d'abord une note : le commentaire est enregistré avec elle.");

// Gathers the texts for one id; without an entry both stay unset. The editor opens on the private
// text if there is one, else on the shared text, else empty: with shared "Bien" and private
// "Revoir", it edits "Revoir" as private.
GradeCommentBubble::Inputs bubbleInputs(
    const QString& prefix, const QString& key, const QHash<QString, GradeCommentsStore::GradeComments>& comments)
{
    GradeCommentBubble::Inputs inputs;
    inputs.idPrefix = prefix;
    inputs.idKey = key;
    const auto it = comments.constFind(key);
    if (it != comments.constEnd()) {
        inputs.shared = it->shared;
        inputs.privateText = it->privateText;
    }
    inputs.editText = inputs.privateText.value_or(inputs.shared.value_or(QString()));
    inputs.editPrivate = inputs.privateText.has_value();
    return inputs;
}

} // namespace

EvaluationCommentsSection::EvaluationCommentsSection(const EvaluationSheetParts& parts, QObject* parent)
    : QObject(parent)
    , m_parts(parts)
{
}

void EvaluationCommentsSection::closePopovers()
{
    for (const auto* bubbles : { &m_studentBubbles, &m_groupBubbles }) {
        for (const QPointer<GradeCommentBubble>& bubble : *bubbles) {
            if (bubble && bubble->popover() && bubble->popover()->isVisible()) {
                bubble->popover()->hide();
            }
        }
    }
}

GradeCommentBubble* EvaluationCommentsSection::makeStudentBubble(const QString& studentId)
{
    // The evaluation is read when the user saves, not when the bubble is made.
    auto* bubble = new GradeCommentBubble({}, [this, studentId](QString text, bool isPrivate) {
        return saveGradeComment(m_parts.facts.evaluationId(), studentId, std::move(text), isPrivate);
    });
    connect(bubble, &GradeCommentBubble::ended, this, [this, studentId]() {
        // Clears the request only if it is still for this student, so that an editor closing late
        // does not cancel a request made for another.
        if (m_personalEditRequest == studentId) {
            m_personalEditRequest.reset();
            refreshBubbles();
        }
    });
    connect(bubble, &GradeCommentBubble::editingChanged, this, [this, studentId](bool editing) {
        if (editing) {
            m_parts.state.commentEditingIds.insert(studentId);
        } else {
            m_parts.state.commentEditingIds.remove(studentId);
        }
        // The blocked reason depends on the ids being edited, so the bubbles are filled again.
        // Group bubbles have no such reason and skip this step.
        refreshBubbles();
    });
    fillStudentBubble(bubble, studentId);
    // Takes the place of an earlier bubble for the same student, which from then on gets no more
    // updates from here.
    m_studentBubbles.insert(studentId, bubble);
    return bubble;
}

GradeCommentBubble* EvaluationCommentsSection::makeGroupBubble(const QString& groupId)
{
    auto* bubble = new GradeCommentBubble({}, [this, groupId](QString text, bool isPrivate) {
        return saveGroupComment(groupId, std::move(text), isPrivate);
    });
    connect(bubble, &GradeCommentBubble::editingChanged, this, [this, groupId](bool editing) {
        if (editing) {
            m_parts.state.commentEditingIds.insert(groupId);
        } else {
            m_parts.state.commentEditingIds.remove(groupId);
        }
    });
    fillGroupBubble(bubble, groupId);
    m_groupBubbles.insert(groupId, bubble);
    return bubble;
}

void EvaluationCommentsSection::fillStudentBubble(GradeCommentBubble* bubble, const QString& studentId)
{
    GradeCommentBubble::Inputs inputs
        = bubbleInputs(QStringLiteral("grades.eval.comment"), studentId, m_parts.state.gradeComments);
    inputs.isEditable = m_parts.facts.mayGrade();
    // A comment needs a saved grade, but an editor that is already open is not blocked, even if
    // the grade is no longer among the saved ones.
    if (!m_parts.state.savedGradeIds.contains(studentId) && !m_parts.state.commentEditingIds.contains(studentId)) {
        inputs.blockedReason = kBlocked;
    }
    inputs.rowHovered = m_hoveredRowId == studentId;
    inputs.startEditing = m_personalEditRequest == studentId;
    bubble->setInputs(inputs);
}

void EvaluationCommentsSection::fillGroupBubble(GradeCommentBubble* bubble, const QString& groupId)
{
    GradeCommentBubble::Inputs inputs
        = bubbleInputs(QStringLiteral("grades.eval.group-comment"), groupId, m_parts.state.groupComments);
    inputs.isEditable = m_parts.facts.mayEditGroups();
    inputs.rowHovered = m_hoveredGroupId == groupId;
    bubble->setInputs(inputs);
}

void EvaluationCommentsSection::refreshBubbles()
{
    for (auto it = m_studentBubbles.constBegin(); it != m_studentBubbles.constEnd(); ++it) {
        if (*it) {
            fillStudentBubble(*it, it.key());
        }
    }
}

// Drops the pointers without deleting the widgets, which are not owned through these tables.
void EvaluationCommentsSection::forgetBubbles()
{
    m_studentBubbles.clear();
    m_groupBubbles.clear();
}

void EvaluationCommentsSection::reset()
{
    m_personalEditRequest.reset();
}

// A student's row also marks the student's group as hovered, while a group header marks the group
// alone; a negative row clears both. The bubbles get just the hover flag, without a full refill.
void EvaluationCommentsSection::onHoveredRowChanged(int row)
{
    if (row < 0) {
        m_hoveredRowId.reset();
        m_hoveredGroupId.reset();
    } else if (m_parts.model.rowKind(row) == RowKind::GroupHeader) {
        m_hoveredRowId.reset();
        m_hoveredGroupId = m_parts.model.rowId(row);
    } else {
        m_hoveredRowId = m_parts.model.rowId(row);
        const QString group = m_parts.state.studentGroupId.value(*m_hoveredRowId);
        // A student without a group yields an empty id, which must become unset rather than match
        // a group.
        m_hoveredGroupId = group.isEmpty() ? std::nullopt : std::optional<QString>(group);
    }
    for (auto it = m_studentBubbles.constBegin(); it != m_studentBubbles.constEnd(); ++it) {
        if (*it) {
            (*it)->setRowHovered(m_hoveredRowId == it.key());
        }
    }
    for (auto it = m_groupBubbles.constBegin(); it != m_groupBubbles.constEnd(); ++it) {
        if (*it) {
            (*it)->setRowHovered(m_hoveredGroupId == it.key());
        }
    }
}

void EvaluationCommentsSection::setGroupHovered(const QString& groupId, bool hovered)
{
    if (hovered) {
        m_hoveredGroupId = groupId;
    } else if (m_hoveredGroupId == groupId) {
        m_hoveredGroupId.reset();
    }
}

void EvaluationCommentsSection::requestPersonalComment(const QString& studentId)
{
    // Recorded before the row is scrolled to, so that a bubble created by ensureRowWidgets() finds
    // the request in its first fill. The final refresh serves a bubble that already existed.
    m_personalEditRequest = studentId;
    const int row = m_parts.model.rowOfStudent(studentId);
    if (row >= 0) {
        m_parts.grid.scrollTo(m_parts.model.index(row, 0), QAbstractItemView::PositionAtCenter);
        m_parts.grid.ensureRowWidgets();
    }
    refreshBubbles();
}

// Parameters are taken by value so that they survive the suspensions.
QCoro::Task<> EvaluationCommentsSection::saveGradeComment(
    QString evaluationId, QString studentId, QString text, bool isPrivate)
{
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    SheetTaskCounter::Scope scope(&m_parts.tasks);
    // Notes, before the first wait, what the state held when saving began. A shared "Bien" with no
    // private text gives "Bien" and false; with a private text the shared one is not passed on,
    // and the flag is true.
    std::optional<QString> editedShared;
    bool openedOnPrivate = false;
    const auto it = m_parts.state.gradeComments.constFind(studentId);
    if (it != m_parts.state.gradeComments.constEnd()) {
        openedOnPrivate = it->privateText.has_value();
        editedShared = openedOnPrivate ? std::nullopt : it->shared;
    }
    GradesViewModel* store = &m_parts.store;
    // A failure goes back to the editor, which shows it and keeps the draft.
    co_await store->comments().setGradeComment(evaluationId, studentId, text, isPrivate, editedShared, openedOnPrivate);
    // The owner is tested first, because m_parts is gone with it. If the sheet has moved to
    // another evaluation meanwhile, the reload is skipped.
    if (!alive.ownerAlive() || m_parts.facts.evaluationId() != evaluationId) {
        co_return;
    }
    co_await m_parts.reloads.reloadComments();
}

// Follows the same steps as saveGradeComment(), but the comment is identified by its group alone,
// so no evaluation is carried through the wait. An exception from the store leaves the coroutine
// before the reload.
QCoro::Task<> EvaluationCommentsSection::saveGroupComment(QString groupId, QString text, bool isPrivate)
{
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    SheetTaskCounter::Scope scope(&m_parts.tasks);
    std::optional<QString> editedShared;
    bool openedOnPrivate = false;
    const auto it = m_parts.state.groupComments.constFind(groupId);
    if (it != m_parts.state.groupComments.constEnd()) {
        openedOnPrivate = it->privateText.has_value();
        editedShared = openedOnPrivate ? std::nullopt : it->shared;
    }
    GradesViewModel* store = &m_parts.store;
    co_await store->comments().setGroupComment(groupId, text, isPrivate, editedShared, openedOnPrivate);
    if (!alive.ownerAlive()) {
        co_return;
    }
    co_await m_parts.reloads.reloadComments();
}
