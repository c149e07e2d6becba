/*
 * Keeps the group headers in step with the sheet's state and carries renames and removals to the
 * grades store through coroutines. A header's signals lead to commitRename or
 * onRemoveGroupRequested, which start runRename and removeGroup without waiting for them.
 * finishGrouping sorts out the empty groups: plain ones go straight to deleteGroups, the others
 * only after a question. m_renamingGroupId and m_renameText say which header shows its name field
 * and with what text, and refreshHeaders brings them to the screen. The section can be destroyed
 * during an await, so the coroutines check their ticket before they touch a member again.
 */
#include "views/grades/EvaluationGroupsSection.h"

#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>

#include "models/grades/GradeComment.h"
#include "services/core/LoadGuard.h"
#include "services/grades/GradesViewModel.h"
#include "views/grades/EvaluationCommentsSection.h"
#include "views/grades/EvaluationSheetFacts.h"
#include "views/grades/EvaluationSheetReloads.h"
#include "views/grades/EvaluationSheetState.h"
#include "views/grades/GradeGridModel.h"
#include "views/grades/GradeGridView.h"
#include "views/grades/GroupColor.h"
#include "views/grades/GroupGradingHeader.h"
#include "views/grades/SheetTaskCounter.h"
#include "views/grades/SheetWrites.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/MessageBoxes.h"

using namespace EvaluationSheetRules;

namespace {

// A task that completes at once, so that the board's callback still returns something to await
// when the section is gone. The co_return is what makes this a coroutine.
QCoro::Task<> nothingToDo()
{
    co_return;
}

} // namespace

EvaluationGroupsSection::EvaluationGroupsSection(const EvaluationSheetParts& parts,
    EvaluationCommentsSection& comments,
    FailureAlert& failure,
    BoardMaker boardMaker,
    QWidget& boardPage,
    QWidget& sheet)
    : QObject(&sheet)
    , m_parts(parts)
    , m_comments(comments)
    , m_failure(failure)
    , m_boardMaker(std::move(boardMaker))
    , m_boardPage(boardPage)
    , m_sheet(sheet)
{
}

// The lambdas copy the id because they outlive this call. The header enters m_groupHeaders before
// the last refresh, since that refresh is what gives it its number, label, colour and rights.
void EvaluationGroupsSection::makeHeader(int row, const QString& id)
{
    auto* header = new GroupGradingHeader({ id }, m_comments.makeGroupBubble(id));
    connect(header, &GroupGradingHeader::renameRequested, this, [this, id]() {
        // The field opens with the stored name, empty when the group has none. Both members must
        // be set before the refresh, which copies them into the header's inputs.
        m_renameText = m_parts.state.groupNames.value(id);
        m_renamingGroupId = id;
        refreshHeaders();
    });
    connect(header, &GroupGradingHeader::renameCommitted, this, [this, id](const QString& text) {
        commitRename(id, text);
    });
    connect(header, &GroupGradingHeader::renameCancelled, this, [this]() {
        // Once the id is cleared, a commit that still arrives from this field, on loss of focus
        // for instance, is ignored by commitRename.
        m_renamingGroupId.reset();
        refreshHeaders();
    });
    connect(header, &GroupGradingHeader::removeRequested, this, [this, id]() { onRemoveGroupRequested(id); });
    connect(header, &GroupGradingHeader::hoveredChanged, this, [this, id](bool hovered) {
        m_comments.setGroupHovered(id, hovered);
        refreshHeaders();
    });
    m_groupHeaders.insert(id, header);
    m_parts.grid.setIndexWidget(m_parts.model.index(row, 0), header);
    refreshHeaders();
}

void EvaluationGroupsSection::forgetHeaders()
{
    m_groupHeaders.clear();
}

// Drops the mode, the rename and the pending question's list without emitting groupingModeChanged.
// The headers are left to forgetHeaders.
void EvaluationGroupsSection::reset()
{
    m_groupingMode = false;
    m_renamingGroupId.reset();
    m_emptyGroupsToConfirm.clear();
    if (m_board) {
        delete m_board;
    }
}

void EvaluationGroupsSection::commitPendingRename()
{
    if (m_renamingGroupId) {
        // The text comes from the live field; if the header has been destroyed, m_renameText, the
        // text the field was opened with, stands in for it.
        const auto header = m_groupHeaders.value(*m_renamingGroupId);
        commitRename(*m_renamingGroupId, header ? header->renameField()->text() : m_renameText);
    }
}

// Pushes the whole state into each living header instead of tracking what changed, so it can be
// called after any change of names, rights, hover or renaming.
void EvaluationGroupsSection::refreshHeaders()
{
    const QHash<QString, int> numbers = groupDisplayNumbers(m_parts.state);
    const bool remove = m_parts.facts.current().has_value() && m_parts.facts.mayGrade();
    const bool rename = m_parts.facts.current().has_value() && m_parts.facts.mayEditGroups();
    for (auto it = m_groupHeaders.constBegin(); it != m_groupHeaders.constEnd(); ++it) {
        // The hash holds QPointers: a header destroyed along with the grid's widgets leaves a null
        // entry here until forgetHeaders is called.
        if (!*it) {
            continue;
        }
        GroupGradingHeader::Inputs inputs;
        inputs.groupId = it.key();
        // A group without a display number falls back to 1, for its label and its colour alike.
        inputs.number = numbers.value(it.key(), 1);
        const auto name = m_parts.state.groupNames.constFind(it.key());
        inputs.label = GradeComment::groupLabel(
            name == m_parts.state.groupNames.constEnd() ? std::nullopt : std::optional<QString>(*name), inputs.number);
        inputs.colour = GroupColor::colour(inputs.number, m_sheet.palette());
        inputs.mayRemove = remove;
        inputs.mayRename = rename;
        // An empty optional equals no id, so outside a rename no header shows its field.
        inputs.renaming = m_renamingGroupId == it.key();
        inputs.renameText = m_renameText;
        (*it)->setInputs(inputs);
        if ((*it)->bubble()) {
            m_comments.fillGroupBubble((*it)->bubble(), it.key());
        }
    }
}

// An existing board is deleted first, so switching on twice makes a new board rather than a second
// one. Listeners are told last, when the board is already in place or gone.
void EvaluationGroupsSection::setGroupingMode(bool on)
{
    m_groupingMode = on;
    if (m_board) {
        delete m_board;
    }
    if (on && m_parts.facts.mayGrade() && m_boardMaker) {
        // The board may call back after the section is destroyed, hence the QPointer. The lambda
        // hands on a task instead of being a coroutine itself, so its capture is not needed once
        // it has returned.
        QPointer<EvaluationGroupsSection> self(this);
        m_board = m_boardMaker(m_parts.facts.evaluationId(), m_parts.state.students, [self]() -> QCoro::Task<> {
            return self ? self->m_parts.reloads.reloadGroupMapping() : nothingToDo();
        });
        if (m_board) {
            m_board->setParent(&m_boardPage);
            m_boardPage.layout()->addWidget(m_board);
            m_board->show();
        }
    }
    Q_EMIT groupingModeChanged();
}

// Leaves grouping mode at once when no empty group needs a question; otherwise the board stays up
// and the answer decides.
QCoro::Task<> EvaluationGroupsSection::finishGrouping()
{
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    SheetTaskCounter::Scope scope(&m_parts.tasks);
    const QString evaluationId = m_parts.facts.evaluationId();
    GradesViewModel* store = &m_parts.store;
    const QStringList ids = co_await store->groups().groupIds(evaluationId);
    // Another evaluation may have been shown during the await; its state must not be compared with
    // the group ids of the first.
    if (!alive.ownerAlive() || m_parts.facts.evaluationId() != evaluationId) {
        co_return;
    }
    // The groups that have at least one student.
    QSet<QString> used;
    for (const QString& group : m_parts.state.studentGroupId) {
        used.insert(group);
    }
    QStringList toConfirm;
    QStringList toDelete;
    for (const QString& id : ids) {
        if (used.contains(id)) {
            continue;
        }
        // With A holding students, B empty but named and C empty with neither name nor comment, A
        // is skipped, B waits for the question and C is deleted right away.
        const auto comment = m_parts.state.groupComments.constFind(id);
        const bool commented
            = comment != m_parts.state.groupComments.constEnd() && (comment->shared || comment->privateText);
        if (m_parts.state.groupNames.contains(id) || commented) {
            toConfirm.append(id);
        } else {
            toDelete.append(id);
        }
    }
    co_await deleteGroups(toDelete, false);
    if (!alive.ownerAlive() || m_parts.facts.evaluationId() != evaluationId) {
        co_return;
    }
    if (!toConfirm.isEmpty()) {
        askToDeleteEmptyGroups(toConfirm);
        co_return;
    }
    setGroupingMode(false);
    co_await m_parts.reloads.reloadGroupMapping();
}

// Deletes one group after the other; a failure is reported and the next group is still tried. The
// list is taken by value because the coroutine can outlive the caller's own list.
QCoro::Task<> EvaluationGroupsSection::deleteGroups(QStringList groupIds, bool endGrouping)
{
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    SheetTaskCounter::Scope scope(&m_parts.tasks);
    GradesViewModel* store = &m_parts.store;
    for (const QString& id : groupIds) {
        const std::exception_ptr error = (co_await SheetWrites::failureOf(store->groups().deleteGroup(id))).error;
        if (!alive.ownerAlive()) {
            co_return;
        }
        if (error) {
            co_await m_parts.reloads.report(error, QStringLiteral("Groupe non supprimé"));
            if (!alive.ownerAlive()) {
                co_return;
            }
        }
    }
    // finishGrouping passes false since it may still have a question to ask; the answer to that
    // question passes true.
    if (endGrouping) {
        setGroupingMode(false);
        co_await m_parts.reloads.reloadGroupMapping();
    }
}

void EvaluationGroupsSection::askToDeleteEmptyGroups(const QStringList& groupIds)
{
    m_emptyGroupsToConfirm = groupIds;
    MessageBoxes::Request request;
    request.title = QStringLiteral("Supprimer les groupes vides ?");
    request.message
        = QStringLiteral("Des groupes sans membres ont un nom ou un commentaire : ils seront supprimés avec eux.");
    request.buttons = { { QStringLiteral("Supprimer"), QMessageBox::DestructiveRole },
        { QStringLiteral("Rester sur le tableau"), QMessageBox::RejectRole } };
    QMessageBox* box = MessageBoxes::open(&m_sheet, request, [this](QMessageBox::ButtonRole role) {
        // The list is taken and cleared before the deletion starts. As reset also clears it, an
        // answer given after a reset deletes no group.
        const QStringList list = m_emptyGroupsToConfirm;
        m_emptyGroupsToConfirm.clear();
        if (role == QMessageBox::DestructiveRole) {
            deleteGroups(list, true);
        }
    });
    if (box) {
        box->buttons().at(0)->setObjectName(QStringLiteral("grades.eval.empty-groups-confirm.confirm"));
        box->buttons().at(1)->setObjectName(QStringLiteral("grades.eval.empty-groups-confirm.cancel"));
    }
}

// A comment entry brings a question first, whereas a group with only a name is removed without
// one.
void EvaluationGroupsSection::onRemoveGroupRequested(const QString& groupId)
{
    if (!m_parts.state.groupComments.contains(groupId)) {
        removeGroup(groupId);
        return;
    }
    MessageBoxes::Request request;
    request.title = QStringLiteral("Supprimer le groupe et son commentaire ?");
    request.message = QStringLiteral("Le commentaire du groupe (partagé et privé) sera supprimé.");
    request.buttons = { { QStringLiteral("Supprimer"), QMessageBox::DestructiveRole },
        { QStringLiteral("Annuler"), QMessageBox::RejectRole } };
    QMessageBox* box = MessageBoxes::open(&m_sheet, request, [this, groupId](QMessageBox::ButtonRole role) {
        if (role == QMessageBox::DestructiveRole) {
            removeGroup(groupId);
        }
    });
    if (box) {
        box->buttons().at(0)->setObjectName(QStringLiteral("grades.eval.group-delete-confirm.confirm"));
        box->buttons().at(1)->setObjectName(QStringLiteral("grades.eval.group-delete-confirm.cancel"));
    }
}

QCoro::Task<> EvaluationGroupsSection::removeGroup(QString groupId)
{
    // Rights are read again here because the question may be answered long after the header
    // offered the removal.
    if (!m_parts.facts.current() || !m_parts.facts.mayGrade()) {
        co_return;
    }
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    SheetTaskCounter::Scope scope(&m_parts.tasks);
    GradesViewModel* store = &m_parts.store;
    const std::exception_ptr error = (co_await SheetWrites::failureOf(store->groups().deleteGroup(groupId))).error;
    if (!alive.ownerAlive()) {
        co_return;
    }
    if (error) {
        co_await m_parts.reloads.report(error, QStringLiteral("Groupe non supprimé"));
        if (!alive.ownerAlive()) {
            co_return;
        }
    }
    // The mapping is reloaded after a failure too, so the sheet shows what the store really holds.
    co_await m_parts.reloads.reloadGroupMapping();
}

// Closes the field at once, before the store has answered; runRename opens it again if the write
// fails.
void EvaluationGroupsSection::commitRename(const QString& groupId, const QString& text)
{
    if (m_renamingGroupId != groupId) {
        return; // Return then the loss of focus: one commit
    }
    m_renamingGroupId.reset();
    const std::optional<QString> name = GradeComment::normalizedName(text);
    const auto stored = m_parts.state.groupNames.constFind(groupId);
    // The stored name goes through the same normalization as the typed one, so a difference of
    // form alone causes no write.
    const std::optional<QString> old = GradeComment::normalizedName(
        stored == m_parts.state.groupNames.constEnd() ? std::nullopt : std::optional<QString>(*stored));
    refreshHeaders();
    if (name == old) {
        return;
    }
    runRename(groupId, name);
}

// Writes the name, or removes it when there is none. Both arguments are copies, as commitRename
// returns without awaiting.
QCoro::Task<> EvaluationGroupsSection::runRename(QString groupId, std::optional<QString> name)
{
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    SheetTaskCounter::Scope scope(&m_parts.tasks);
    GradesViewModel* store = &m_parts.store;
    const std::exception_ptr error
        = (co_await SheetWrites::failureOf(store->groups().setGroupName(groupId, name))).error;
    if (!alive.ownerAlive()) {
        co_return;
    }
    if (error) {
        m_failure.setMessage(SheetWrites::failureText(QStringLiteral("Nom du groupe non enregistré"), error));
        // Puts the refused name back into the field so that it need not be typed again; a refused
        // removal reopens the field empty.
        m_renameText = name.value_or(QString());
        m_renamingGroupId = groupId;
    } else if (name) {
        // The local state is changed right away so that the refresh below shows the new name
        // without waiting for the reload.
        m_parts.state.groupNames.insert(groupId, *name);
    } else {
        m_parts.state.groupNames.remove(groupId);
    }
    refreshHeaders();
    co_await m_parts.reloads.reloadComments();
}
