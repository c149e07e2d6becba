/*
 * Shows ungrouped students in a column and the groups as wells beside it, and turns clicks, drops
 * and buttons into selection changes or store writes. A write runs as a coroutine, which then
 * reloads the groups, rebuilds the wells and awaits the caller's callback. A click stays local: it
 * changes the selection and refreshes the cards. One map from student to group is the source from
 * which both the column and the wells are filled. The coroutines can outlive the widget, so after
 * a wait they touch members only once the ticket reports the owner alive.
 */
#include "views/grades/GroupBoardView.h"

#include <algorithm>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "models/grades/GradeComment.h"
#include "platform/AppError.h"
#include "services/grades/GradesViewModel.h"
#include "views/grades/GroupBoardCardList.h"
#include "views/grades/GroupBoardDropFrame.h"
#include "views/grades/GroupBoardStudentModel.h"
#include "views/grades/GroupBoardWellGrid.h"
#include "views/style/Colours.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/TestId.h"

namespace {

// Ctrl is tested first, so Ctrl+Shift counts as Command; Shift alone gives Shift, and Alt alone
// gives None.
GroupBoardRules::Modifier modifierOf(Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::ControlModifier) {
        return GroupBoardRules::Modifier::Command;
    }
    return modifiers & Qt::ShiftModifier ? GroupBoardRules::Modifier::Shift : GroupBoardRules::Modifier::None;
}

} // namespace

GroupBoardView::GroupBoardView(GradesViewModel& store,
    const QString& evaluationId,
    const QList<Student>& students,
    Changed onChanged,
    QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_evaluationId(evaluationId)
    , m_students(GroupBoardRules::sorted(students))
    , m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("grades.board"));
    m_failure = new FailureAlert(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The unassigned column.
    auto* column = new GroupBoardDropFrame(this);
    column->setObjectName(QStringLiteral("grades.board.unassigned"));
    column->setFixedWidth(230);
    column->setAutoFillBackground(true);
    // Starts from the column's current palette at each call and replaces only the Window colour:
    // 8% highlight while a drag hovers, the Button colour otherwise. It is called once by hand
    // below, because no hover has happened yet.
    const auto columnBackground = [column](bool hovered) {
        QPalette p = column->palette();
        p.setColor(
            QPalette::Window, hovered ? Colours::withOpacity(p.highlight().color(), 0.08) : p.color(QPalette::Button));
        column->setPalette(p);
    };
    columnBackground(false);
    column->onHover = columnBackground;
    // The task returned by the drop is discarded here. A QCoro task goes on running without its
    // handle, so the write still completes.
    column->onDrop = [this](const QStringList& texts) { dropOnUnassigned(texts); };
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(12, 8, 12, 8);
    m_unassignedTitle = TestId::set(new QLabel(column), QStringLiteral("grades.board.unassigned-title"));
    QFont caption = m_unassignedTitle->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    caption.setWeight(QFont::DemiBold);
    caption.setCapitalization(QFont::AllUppercase);
    m_unassignedTitle->setFont(caption);
    m_unassignedTitle->setStyleSheet(QStringLiteral("color: %1;").arg(Colours::secondary(palette()).name()));
    header->addWidget(m_unassignedTitle);
    header->addStretch(1);
    m_ungroup = TestId::set(
        new QPushButton(QStringLiteral("Retirer des groupes"), column), QStringLiteral("grades.board.ungroup"));
    m_ungroup->setToolTip(QStringLiteral("Remettre les étudiants sélectionnés dans « Sans groupe »"));
    connect(m_ungroup, &QPushButton::clicked, this, [this]() {
        // A QSet has no stable order, so the ids are sorted to send the same selection to the
        // store in the same order each time.
        QStringList ids(m_selection.ids.begin(), m_selection.ids.end());
        std::sort(ids.begin(), ids.end(), GroupBoardRules::textLess);
        move(ids, std::nullopt);
    });
    header->addWidget(m_ungroup);
    columnLayout->addLayout(header);
    m_unassignedModel = new GroupBoardStudentModel(this);
    // The page order matters: refresh() picks page 0 for the cards and page 1 for the sentence
    // saying that everyone is grouped.
    m_unassignedList = new QStackedWidget(column);
    auto* cards = new GroupBoardCardList(m_unassignedModel, true, column);
    cards->setObjectName(QStringLiteral("grades.board.unassigned-list"));
    cards->setContentsMargins(6, 0, 6, 0);
    connect(cards, &GroupBoardCardList::cardClicked, this, [this](const QString& id, Qt::KeyboardModifiers mods) {
        // The ids are read at the moment of the click, so the click rules get the list as it
        // stands on screen.
        click(id, m_unassignedModel->ids(), modifierOf(mods));
    });
    m_unassignedList->addWidget(cards);
    auto* allGrouped = new QLabel(QStringLiteral("Tous les étudiants sont dans un groupe."), column);
    allGrouped->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    allGrouped->setMargin(8);
    allGrouped->setWordWrap(true);
    allGrouped->setStyleSheet(QStringLiteral("color: %1;").arg(Colours::secondary(palette()).name()));
    m_unassignedList->addWidget(allGrouped);
    columnLayout->addWidget(m_unassignedList, 1);
    auto* hint = new QLabel(
        QStringLiteral("Glissez les étudiants dans un groupe. Ctrl-clic ou Maj-clic pour en sélectionner plusieurs."),
        column);
    hint->setWordWrap(true);
    hint->setMargin(10);
    QFont small = hint->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    hint->setFont(small);
    hint->setStyleSheet(QStringLiteral("color: %1;")
                            .arg(Colours::withOpacity(Colours::secondary(palette()), 0.7).name(QColor::HexArgb)));
    columnLayout->addWidget(hint);
    row->addWidget(column);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    row->addWidget(divider);

    // The grid of wells.
    m_wells = new GroupBoardWellGrid(this);
    connect(
        m_wells, &GroupBoardWellGrid::droppedOnGroup, this, [this](const QString& groupId, const QStringList& texts) {
            dropOnGroup(groupId, texts);
        });
    connect(m_wells, &GroupBoardWellGrid::droppedOnNew, this, [this](const QStringList& texts) { dropOnNew(texts); });
    connect(m_wells,
        &GroupBoardWellGrid::cardClicked,
        this,
        [this](const QString& id, const QStringList& list, Qt::KeyboardModifiers mods) {
            click(id, list, modifierOf(mods));
        });
    connect(m_wells, &GroupBoardWellGrid::removeRequested, this, &GroupBoardView::requestRemove);
    connect(m_wells, &GroupBoardWellGrid::addSelectionRequested, this, [this](const QString& groupId) {
        QStringList ids(m_selection.ids.begin(), m_selection.ids.end());
        std::sort(ids.begin(), ids.end(), GroupBoardRules::textLess);
        move(ids, groupId);
    });
    connect(m_wells, &GroupBoardWellGrid::newGroupRequested, this, [this]() {
        QStringList ids(m_selection.ids.begin(), m_selection.ids.end());
        std::sort(ids.begin(), ids.end(), GroupBoardRules::textLess);
        create(ids);
    });
    row->addWidget(m_wells, 1);

    // No group is loaded yet, so this makes just the new-group well. The store is first read when
    // the board is shown or reload() is called.
    rebuildWells();
    refresh();
}

// Neither the groups nor the selection are touched, so the existing wells stay and only their
// contents are filled again.
void GroupBoardView::setStudents(const QList<Student>& students)
{
    m_students = GroupBoardRules::sorted(students);
    refresh();
}

// Walks the sorted students and not the map, so the result keeps board order and leaves out mapped
// ids that are not among the board's students.
QList<Student> GroupBoardView::unassigned() const
{
    QList<Student> result;
    for (const Student& student : m_students) {
        if (!m_memberOf.contains(student.id)) {
            result.append(student);
        }
    }
    return result;
}

QList<Student> GroupBoardView::members(const QString& groupId) const
{
    QList<Student> result;
    for (const Student& student : m_students) {
        // value() gives an empty string for a student without a group; contains() keeps such a
        // student from matching an empty group id.
        if (m_memberOf.value(student.id) == groupId && m_memberOf.contains(student.id)) {
            result.append(student);
        }
    }
    return result;
}

// The number is the group's position plus one, so the third id gives 3 and the numbers shift when
// an earlier group goes. An id that is not in the list gives indexOf -1, hence 0.
QString GroupBoardView::label(const QString& groupId) const
{
    const auto name = m_names.constFind(groupId);
    return GradeComment::groupLabel(name == m_names.constEnd() ? std::nullopt : std::optional<QString>(*name),
        int(m_groupIds.indexOf(groupId)) + 1);
}

void GroupBoardView::click(const QString& studentId, const QStringList& list, GroupBoardRules::Modifier modifier)
{
    setSelection(GroupBoardRules::click(m_selection, studentId, list, modifier));
}

// The arguments are taken by value because the coroutine frame must own them: a reference to the
// caller's strings could dangle after the first suspension.
QCoro::Task<> GroupBoardView::dropOnGroup(QString groupId, QStringList texts)
{
    co_await move(GroupBoardRules::droppedIds(texts, studentIds()), groupId);
}

QCoro::Task<> GroupBoardView::dropOnUnassigned(QStringList texts)
{
    co_await move(GroupBoardRules::droppedIds(texts, studentIds()), std::nullopt);
}

QCoro::Task<> GroupBoardView::dropOnNew(QStringList texts)
{
    co_await create(GroupBoardRules::droppedIds(texts, studentIds()));
}

// No group id means taking the students out of their groups. The write is followed by a reload
// whether it succeeded or threw, so the board goes back to what the store holds.
QCoro::Task<> GroupBoardView::move(QStringList studentIds, std::optional<QString> groupId)
{
    // An empty list ends here, before any write, and leaves the selection as it was.
    if (studentIds.isEmpty()) {
        co_return;
    }
    const LoadGuard::Ticket ticket = m_guard.begin(this);
    // Both pointers are copied into the coroutine frame before the wait, so using them later does
    // not go through the board. The alert is a child of the board, which is why it is used only
    // while the owner is alive.
    GradesViewModel* store = &m_store;
    FailureAlert* failure = m_failure;
    try {
        co_await store->groups().moveStudents(studentIds, m_evaluationId, groupId);
    } catch (const std::exception& error) {
        if (ticket.ownerAlive()) {
            failure->report(QStringLiteral("Groupe non modifié : ") + AppError::messageOf(error));
        }
    }
    // Asked again outside the handler, since the success path has not checked yet and the lines
    // below use members. The reload also has to stand here because C++ forbids co_await inside a
    // catch block.
    if (!ticket.ownerAlive()) {
        co_return;
    }
    // Empties the set of ids but keeps the last clicked card, which the click rules receive with
    // the next click.
    setSelection({ {}, m_selection.lastClicked });
    co_await afterChange();
}

// Unlike move(), an empty list goes through: pressing the new-group button with nothing selected
// creates a group without members.
QCoro::Task<> GroupBoardView::create(QStringList studentIds)
{
    const LoadGuard::Ticket ticket = m_guard.begin(this);
    GradesViewModel* store = &m_store;
    FailureAlert* failure = m_failure;
    try {
        co_await store->groups().createGroup(m_evaluationId, studentIds);
    } catch (const std::exception& error) {
        if (ticket.ownerAlive()) {
            failure->report(QStringLiteral("Groupe non créé : ") + AppError::messageOf(error));
        }
    }
    if (!ticket.ownerAlive()) {
        co_return;
    }
    setSelection({ {}, m_selection.lastClicked });
    co_await afterChange();
}

void GroupBoardView::requestRemove(const QString& groupId)
{
    // Only a stored name or comment calls for a question, since deleting the group would lose it.
    // Members alone do not, as they return to the unassigned column.
    if (!m_names.contains(groupId) && !m_commented.contains(groupId)) {
        removeGroup(groupId);
        return;
    }
    MessageBoxes::Request request;
    request.title = QStringLiteral("Supprimer ce groupe ?");
    request.message = QStringLiteral("Son nom et son commentaire (partagé et privé) seront supprimés. Ses membres "
                                     "reviennent dans « Sans groupe ».");
    request.buttons = {
        { QStringLiteral("Supprimer"), QMessageBox::DestructiveRole },
        { QStringLiteral("Annuler"), QMessageBox::RejectRole },
    };
    // The group id is copied into the callback, because the answer arrives after this call has
    // returned and the caller's reference may be gone by then.
    QMessageBox* box = MessageBoxes::open(this, request, [this, groupId](QMessageBox::ButtonRole role) {
        if (role == QMessageBox::DestructiveRole) {
            removeGroup(groupId);
        }
    });
    // The buttons are known only by their role, so the destructive one gets the confirm name and
    // the other the cancel name.
    if (box) {
        for (QAbstractButton* button : box->buttons()) {
            const bool confirm = box->buttonRole(button) == QMessageBox::DestructiveRole;
            button->setObjectName(confirm ? QStringLiteral("grades.board.remove-confirm.confirm")
                                          : QStringLiteral("grades.board.remove-confirm.cancel"));
        }
    }
}

// Takes its own copy of the id, as the well that supplied it is destroyed when the reload rebuilds
// the grid. The selection is left alone, so the former members stay selected if they were.
QCoro::Task<> GroupBoardView::removeGroup(QString groupId)
{
    const LoadGuard::Ticket ticket = m_guard.begin(this);
    GradesViewModel* store = &m_store;
    FailureAlert* failure = m_failure;
    try {
        co_await store->groups().deleteGroup(groupId);
    } catch (const std::exception& error) {
        if (ticket.ownerAlive()) {
            failure->report(QStringLiteral("Groupe non supprimé : ") + AppError::messageOf(error));
        }
    }
    if (!ticket.ownerAlive()) {
        co_return;
    }
    co_await afterChange();
}

QCoro::Task<> GroupBoardView::afterChange()
{
    const LoadGuard::Ticket ticket = m_guard.begin(this);
    co_await reload();
    if (ticket.ownerAlive() && m_onChanged) {
        // The callable is copied into this frame first. If it is a coroutine lambda, its captures
        // live in the callable, and they must survive even when the board and its member are
        // destroyed during the wait.
        Changed onChanged = m_onChanged;
        co_await onChanged();
    }
}

QCoro::Task<> GroupBoardView::reload()
{
    // Each read lands as soon as it arrives; overlapping reloads each land in turn.
    const LoadGuard::Ticket ticket = m_guard.begin(this);
    // Set before the first wait, so showing the board again during a load does not start a second
    // one.
    m_loaded = true;
    GradesViewModel* store = &m_store;
    // The copy stays valid for the later reads without reaching into the widget.
    const QString evaluationId = m_evaluationId;
    const QStringList ids = co_await store->groups().groupIds(evaluationId);
    if (!ticket.ownerAlive()) {
        co_return;
    }
    // From here until rebuildWells() below, the ids can be newer than the wells. A click during
    // the next waits calls refresh() in that state, so the grid has to cope with ids that have no
    // well yet.
    m_groupIds = ids;
    const QHash<QString, QString> mapping = co_await store->groups().groupMappingForEvaluation(evaluationId);
    if (!ticket.ownerAlive()) {
        co_return;
    }
    m_memberOf = mapping;
    try {
        const QHash<QString, QString> names = co_await store->groups().groupNames(evaluationId);
        if (!ticket.ownerAlive()) {
            co_return;
        }
        m_names = names;
    } catch (const std::exception&) {
        if (!ticket.ownerAlive()) {
            co_return;
        }
        // The names keep their previous value.
    }
    QSet<QString> commented;
    try {
        const QHash<QString, GradeCommentsStore::GradeComments> comments
            = co_await store->comments().groupComments(evaluationId);
        for (auto it = comments.constBegin(); it != comments.constEnd(); ++it) {
            // Either text is enough to count as commented; an entry with neither set does not make
            // the removal ask.
            if (it->shared || it->privateText) {
                commented.insert(it.key());
            }
        }
    } catch (const std::exception&) {
        commented.clear();
    }
    if (!ticket.ownerAlive()) {
        co_return;
    }
    m_commented = commented;
    // The labels need the new ids and names, so the wells are rebuilt after both are stored. New
    // wells start with empty models, so refresh() has to follow to fill them.
    rebuildWells();
    refresh();
}

void GroupBoardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first showing triggers the load. A reload that was already started, for instance by a
    // change, has set the flag and is not repeated.
    if (!m_loaded) {
        reload();
    }
}

void GroupBoardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The number of columns depends on the available width, so the wells are placed anew at each
    // resize.
    m_wells->layoutWells();
}

void GroupBoardView::rebuildWells()
{
    m_wells->rebuild(m_groupIds, [this](const QString& groupId) { return label(groupId); });
}

// Derives everything visible from the students, the map and the selection, without reading the
// store or making wells. Call it after changing any of these three.
void GroupBoardView::refresh()
{
    const QList<Student> loose = unassigned();
    m_unassignedTitle->setText(QStringLiteral("Sans groupe (%1)").arg(loose.size()));
    m_unassignedModel->setStudents(loose);
    m_unassignedModel->setSelection(m_selection.ids);
    m_unassignedList->setCurrentIndex(loose.isEmpty() ? 1 : 0);
    // The button appears as soon as one selected student has a group. With one grouped and two
    // loose students selected it shows, and move() then receives all three ids.
    const bool anyGrouped = std::any_of(
        m_selection.ids.begin(), m_selection.ids.end(), [this](const QString& id) { return m_memberOf.contains(id); });
    m_ungroup->setVisible(anyGrouped);
    m_wells->refresh(
        m_groupIds, [this](const QString& groupId) { return members(groupId); }, m_selection.ids, m_memberOf);
}

// Selection changes inside the board go through here, so that the column and the wells, which each
// hold a copy of the set, stay in step.
void GroupBoardView::setSelection(const GroupBoardRules::Selection& selection)
{
    m_selection = selection;
    refresh();
}

// Gives the drop handlers the ids of the board's own students, to be matched with the dropped
// texts.
QSet<QString> GroupBoardView::studentIds() const
{
    QSet<QString> ids;
    for (const Student& student : m_students) {
        ids.insert(student.id);
    }
    return ids;
}
