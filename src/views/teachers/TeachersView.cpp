/*
 * Shows the teachers as a stack of three pages: loading, empty and list. Signals from the store,
 * the settings and the edit rights lead to refresh(), which picks the page and the visible
 * controls, then lets refreshRows() refill the model while keeping the selection by id. Creating,
 * editing and marking inactive go through TeacherSheets, while deletion and reactivation run as
 * coroutines that may outlive the view and report failures through m_failure. The search text
 * stays in the view and is passed to the store at each refill.
 */
#include "views/teachers/TeachersView.h"

#include <algorithm>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/teachers/TeachersViewModel.h"
#include "views/lists/ListDoubleClick.h"
#include "views/lists/ListWithRoomBelow.h"
#include "views/lists/RevealSelection.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/teachers/TeacherSheets.h"
#include "views/teachers/TeachersListModel.h"
#include "views/widgets/EditAccessFollowing.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/FloatingActionButton.h"
#include "views/widgets/LoadingState.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/TestId.h"

namespace {

// Written by the check box and read back in refresh(), so the setting, not the box, holds the
// choice.
const QString showInactiveKey = QStringLiteral("filter.teachers.showInactive");

} // namespace

// The order matters here: the selection model exists only once the model is set on the list, and
// the closing refresh() touches the pages, the bar and the button, so it has to come last.
TeachersView::TeachersView(TeachersViewModel& store, EditAccess& access, Settings& settings, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_access(access)
    , m_settings(settings)
    , m_failure(new FailureAlert(this))
{
    setWindowTitle(QStringLiteral("Enseignants"));
    m_stack = new QStackedLayout(this);

    m_loading = new LoadingState(QStringLiteral("Chargement des enseignants…"), this);
    m_stack->addWidget(m_loading);

    m_empty = new EmptyState(
        QStringLiteral("person.text.rectangle.fill"),
        QStringLiteral("Aucun enseignant"),
        QStringLiteral("Ajoutez votre premier enseignant pour commencer."),
        QStringLiteral("Ajouter un enseignant"),
        [this]() { requestCreate(); },
        QStringLiteral("nav.empty-state.action"),
        this);
    TestId::set(m_empty, QStringLiteral("teachers.list.empty"));
    m_stack->addWidget(m_empty);

    m_listPage = new QWidget(this);
    auto* page = new QVBoxLayout(m_listPage);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto* listHolder = new QWidget(m_listPage);
    auto* holder = new QStackedLayout(listHolder);
    // StackAll keeps both widgets shown at once. The first one added is the current one and lies
    // on top, so the "no results" text covers the list.
    holder->setStackingMode(QStackedLayout::StackAll);
    auto* list = new ListWithRoomBelow(listHolder);
    // The list's own colour reaches the frame's edge, under the room below its rows too.
    list->setBackgroundRole(QPalette::Base);
    list->setAutoFillBackground(true);
    m_list = list;
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setMouseTracking(true);
    m_model = new TeachersListModel(m_settings, m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new TeacherRowDelegate(m_list));
    TestId::set(m_list, QStringLiteral("teachers.list"));
    m_noResults = new EmptyState(QStringLiteral("magnifyingglass"),
        QStringLiteral("Aucun résultat"),
        QStringLiteral("Modifiez votre recherche."),
        QString(),
        {},
        QStringLiteral("nav.empty-state.action"),
        listHolder);
    TestId::set(m_noResults, QStringLiteral("teachers.list.no-results"));
    // Since this text lies over the list, mouse events must pass through it for the list to keep
    // its clicks and scrolling.
    m_noResults->setAttribute(Qt::WA_TransparentForMouseEvents);
    holder->addWidget(m_noResults);
    holder->addWidget(m_list);
    page->addWidget(listHolder, 1);

    m_inactiveBar = new QWidget(m_listPage);
    m_inactiveBar->setAutoFillBackground(true);
    auto* bar = new QHBoxLayout(m_inactiveBar);
    bar->setContentsMargins(12, 8, 12, 8);
    m_showInactive = new QCheckBox(QStringLiteral("Afficher les inactifs"), m_inactiveBar);
    m_showInactive->setToolTip(QStringLiteral("Afficher les enseignants marqués inactifs"));
    TestId::set(m_showInactive, QStringLiteral("teachers.list.show-inactive"));
    bar->addWidget(m_showInactive);
    bar->addStretch();
    auto* divider = new QFrame(m_listPage);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    page->addWidget(divider);
    page->addWidget(m_inactiveBar);
    connect(m_inactiveBar, &QObject::destroyed, divider, &QObject::deleteLater);
    m_stack->addWidget(m_listPage);

    m_add = new FloatingActionButton(QStringLiteral("teachers.list.add"),
        Colours::named(Colours::Named::Mint),
        QStringLiteral("Ajouter un enseignant"),
        QStringLiteral("plus"),
        16,
        m_settings,
        this);
    connect(m_add, &QAbstractButton::clicked, this, &TeachersView::requestCreate);

    // The box just stores the choice; the rows follow through the Settings::changed handler below,
    // which also reacts when the key is changed elsewhere.
    connect(m_showInactive, &QCheckBox::toggled, this, [this](bool on) { m_settings.setBool(showInactiveKey, on); });
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == showInactiveKey || key.startsWith(QStringLiteral("preferences.display."))) {
            refresh();
        }
    });
    connect(&m_store, &TeachersViewModel::teachersChanged, this, &TeachersView::refresh);
    connect(&m_store, &TeachersViewModel::deletableIdsChanged, this, &TeachersView::refresh);
    connect(&m_store, &StoreBase::loadingChanged, this, &TeachersView::refresh);
    EditAccessFollowing::refreshOnPublication(m_access, this, &TeachersView::refresh);
    // Connected after setModel(), which installs a new selection model; a connection to an earlier
    // one would be lost.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this]() {
        Q_EMIT selectionChanged(selection());
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, &TeachersView::onContextMenu);
    ListDoubleClick::install(m_list, [this]() { onDoubleClick(); });
    refresh();
}

bool TeachersView::canCreate() const
{
    return m_access.canEditShared(QStringLiteral("teachers"));
}

// Refills the rows without a full refresh(), because the choice of page depends on whether the
// store has teachers, not on the search. A search without a match stays on the list page, under
// the "no results" text.
void TeachersView::setSearchText(const QString& text)
{
    if (m_search != text) {
        m_search = text;
        refreshRows();
    }
}

// The ids come in the selection model's order, which need not be the order of the rows.
QStringList TeachersView::selection() const
{
    QStringList ids;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows()) {
        ids.append(index.data(TeachersListModel::IdRole).toString());
    }
    return ids;
}

// Replaces the whole selection. Ids without a row are skipped, so { a, x } with x not listed
// selects a alone, and an empty list clears the selection.
void TeachersView::setSelection(const QStringList& ids)
{
    QItemSelection wanted;
    for (const QString& id : ids) {
        const int row = m_model->rowOf(id);
        if (row >= 0) {
            wanted.select(m_model->index(row), m_model->index(row));
        }
    }
    m_list->selectionModel()->select(wanted, QItemSelectionModel::ClearAndSelect);
    revealSelection(m_list);
}

void TeachersView::refresh()
{
    const bool hasTeachers = !m_store.teachers().isEmpty();
    // The loading page is for a first load: with teachers already held, a reload leaves the list
    // in place. Loading with 0 teachers shows the loading page, loading with 5 shows the list, and
    // 0 without loading shows the empty page.
    if (m_store.isLoading() && !hasTeachers) {
        m_stack->setCurrentWidget(m_loading);
    } else if (hasTeachers) {
        m_stack->setCurrentWidget(m_listPage);
    } else {
        m_stack->setCurrentWidget(m_empty);
    }
    if (m_empty->actionButton()) {
        m_empty->actionButton()->setVisible(canCreate());
    }
    // Looks through teachers() rather than the filtered rows, so a search that hides the inactive
    // teachers does not take the bar away.
    const bool anyInactive = std::any_of(
        m_store.teachers().begin(), m_store.teachers().end(), [](const Teacher& t) { return t.isInactive(); });
    m_inactiveBar->setVisible(anyInactive);
    {
        // Without the blocker, setChecked() would emit toggled, write the setting back and could
        // start another refresh from within this one.
        const QSignalBlocker blocker(m_showInactive);
        m_showInactive->setChecked(m_settings.boolValue(showInactiveKey, false));
    }
    m_add->setVisible(!m_store.isLoading() && canCreate());
    // Comes after the visibility changes above, since the position depends on the bar and the room
    // under the rows on the button.
    placeAddButton();
    refreshRows();
}

void TeachersView::refreshRows()
{
    // Read before the rows change, because the selection is put back by id and not by row number.
    const QStringList before = selection();
    const QList<Teacher> rows = m_store.visibleTeachers(m_search);
    QStringList ids;
    for (const Teacher& t : rows) {
        ids.append(t.id);
    }
    {
        // Silences the steps in between, so that listeners get at most one selectionChanged, sent
        // below when the ids differ. With a and b selected and b filtered out, they receive { a }
        // once.
        const QSignalBlocker blocker(m_list->selectionModel());
        m_model->setRows(rows, m_store.currentTeacherId());
        setSelection(before); // the hidden ones leave the selection
    }
    m_visibleIds = ids;
    m_noResults->setVisible(rows.isEmpty());
    const QStringList after = selection();
    if (after != before) {
        Q_EMIT selectionChanged(after);
    }
}

// The search is dropped only when it hides the new teacher. searchCleared lets the owner of the
// search field follow. A teacher still without a row after that leaves nothing selected.
void TeachersView::showCreated(const QString& teacherId)
{
    if (!m_search.isEmpty() && !m_visibleIds.contains(teacherId)) {
        m_search.clear();
        refreshRows();
        Q_EMIT searchCleared();
    }
    setSelection({ teacherId });
}

void TeachersView::requestCreate()
{
    // Asked again here because the method is public and can be called while the buttons are
    // hidden.
    if (!canCreate()) {
        return;
    }
    // The form calls back later, when the view may be gone; the QPointer is then null and the
    // callback does nothing.
    TeacherSheets::openForm(
        this, std::nullopt, m_store, m_access, m_settings, [self = QPointer<TeachersView>(this)](const Teacher& t) {
            if (self) {
                self->showCreated(t.id);
            }
        });
}

void TeachersView::openEdit(const Teacher& teacher)
{
    TeacherSheets::openForm(this, teacher, m_store, m_access, m_settings);
}

// Acts on a selection of exactly one row, so a double click that leaves several rows selected
// opens nothing. The right is asked for this very teacher.
void TeachersView::onDoubleClick()
{
    const QStringList ids = selection();
    if (ids.size() != 1) {
        return;
    }
    const int row = m_model->rowOf(ids.first());
    if (row >= 0 && m_access.canEditShared(QStringLiteral("teachers"), ids.first())) {
        openEdit(m_model->rows().at(row));
    }
}

// Returns null for an id without a row or without the right to edit, so callers must test the
// result. Otherwise the menu belongs to `parent`.
QMenu* TeachersView::contextMenuFor(const QString& teacherId, QWidget* parent)
{
    const int row = m_model->rowOf(teacherId);
    if (row < 0 || !m_access.canEditShared(QStringLiteral("teachers"), teacherId)) {
        return nullptr;
    }
    // A copy, which the actions capture in turn: they fire later, when the rows may have been
    // replaced.
    const Teacher teacher = m_model->rows().at(row);
    const bool deletable = m_store.deletableIds().contains(teacher.id);
    const std::optional<QString> me = m_access.context().me;
    const std::optional<QString> mine = m_store.currentTeacherId();
    auto* menu = new QMenu(parent);
    // Captures by reference, which holds because it is called only before this function returns;
    // the actions themselves capture by value.
    auto add = [&](const QString& icon, const QString& text, const QString& prefix, auto action) {
        QAction* item = menu->addAction(Icons::icon(icon), text);
        item->setObjectName(TestId::id({ prefix, teacher.id }));
        connect(item, &QAction::triggered, this, action);
        return item;
    };
    add(QStringLiteral("pencil"), QStringLiteral("Modifier"), QStringLiteral("teachers.list.edit"), [this, teacher]() {
        openEdit(teacher);
    });
    menu->addSeparator();
    // An active teacher who can be deleted gets "Supprimer" and no "Marquer inactif…". One who
    // cannot gets "Marquer inactif…", unless the id is `me` or `mine`, which leaves "Modifier"
    // alone. An inactive one gets "Réactiver", plus "Supprimer" if deletable.
    if (teacher.isInactive()) {
        add(QStringLiteral("arrow.uturn.backward"),
            QStringLiteral("Réactiver"),
            QStringLiteral("teachers.list.reactivate"),
            [this, teacher]() { reactivateTeacher(teacher); });
    } else if (!deletable && (!me || *me != teacher.id) && (!mine || *mine != teacher.id)) {
        add(QStringLiteral("person.crop.circle.badge.xmark"),
            QStringLiteral("Marquer inactif…"),
            QStringLiteral("teachers.list.mark-inactive"),
            [this, teacher]() { TeacherSheets::openMarkInactive(this, teacher, m_store, m_access, m_settings); });
    }
    if (deletable) {
        add(QStringLiteral("trash"),
            QStringLiteral("Supprimer"),
            QStringLiteral("teachers.list.delete"),
            [this, teacher]() { confirmDeletion(teacher); });
    }
    return menu;
}

void TeachersView::onContextMenu(const QPoint& position)
{
    const QModelIndex index = m_list->indexAt(position);
    if (!index.isValid()) {
        return;
    }
    QMenu* menu = contextMenuFor(index.data(TeachersListModel::IdRole).toString(), this);
    if (menu) {
        // Each right click builds a new menu owned by the view; without this they would pile up
        // until the view is destroyed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // A scroll area reports this position in its viewport's coordinates, so it is mapped from
        // there and not from the list's frame.
        menu->popup(m_list->viewport()->mapToGlobal(position));
    }
}

void TeachersView::confirmDeletion(const Teacher& teacher)
{
    const QString name = Teacher::formatDisplayName(teacher.firstName, teacher.lastName, std::nullopt, m_settings);
    MessageBoxes::open(this,
        { QStringLiteral("Supprimer « ") + name + QStringLiteral(" » ?"),
            QStringLiteral("Il n'a ni cours, ni notes, ni alertes : rien d'autre n'est supprimé."),
            { { QStringLiteral("Supprimer"),
                  QMessageBox::DestructiveRole,
                  QStringLiteral("teachers.list.delete-confirm.confirm") },
                { QStringLiteral("Annuler"),
                    QMessageBox::RejectRole,
                    QStringLiteral("teachers.list.delete-confirm.cancel") } },
            QMessageBox::Warning },
        [this, teacher](QMessageBox::ButtonRole role) {
            // The right is asked again at the answer, as it may have been withdrawn while the box
            // was open.
            if (role == QMessageBox::DestructiveRole
                && m_access.canEditShared(QStringLiteral("teachers"), teacher.id)) {
                runDeletion(teacher, LoadGuard::watch(this));
            }
        });
}

void TeachersView::reactivateTeacher(const Teacher& teacher)
{
    runReactivation(teacher, LoadGuard::watch(this));
}

// Takes the teacher by value, because a reference could dangle once the coroutine is suspended.
// Success does nothing here: the rows change when the store signals it. After the wait, m_failure
// may be touched only if the ticket says the view is still alive.
QCoro::Task<> TeachersView::runDeletion(Teacher teacher, LoadGuard::Ticket ticket)
{
    try {
        co_await m_store.deleteTeacher(teacher);
    } catch (const std::exception& error) {
        if (ticket.ownerAlive()) {
            m_failure->report(AppError::messageOf(error));
        }
    }
}

QCoro::Task<> TeachersView::runReactivation(Teacher teacher, LoadGuard::Ticket ticket)
{
    // Taken before the wait, so that the last step does not reach through a view that may have
    // been destroyed meanwhile.
    EditAccess& access = m_access;
    try {
        co_await m_store.reactivate(teacher);
    } catch (const std::exception& error) {
        if (ticket.ownerAlive()) {
            m_failure->report(AppError::messageOf(error));
        }
        // A failed reactivation leaves the rights as they are; they are read again only after a
        // success, even if the view has gone.
        co_return;
    }
    co_await access.refresh();
}

void TeachersView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // isVisible() is false for the bar until the view itself is shown, so a position computed
    // earlier ignored the bar's height.
    placeAddButton();
    m_store.loadTeachers();
}

void TeachersView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeAddButton();
}

// Puts the button in the bottom right corner, above the bar when that is visible. In a 400 × 600
// view with a 56 × 56 button and a bar 40 high, it goes to x = 344, y = 504, or y = 544 without
// the bar. No layout manages the button, so its size is set here too.
void TeachersView::placeAddButton()
{
    const QSize size = m_add->sizeHint();
    m_add->resize(size);
    m_add->move(
        width() - size.width(), height() - size.height() - (m_inactiveBar->isVisible() ? m_inactiveBar->height() : 0));
    // The button is a sibling of the stacked pages and has to be kept above them.
    m_add->raise();
    // The last row can scroll above the button.
    static_cast<ListWithRoomBelow*>(m_list)->setRoomBelow(m_add->isHidden() ? 0 : size.height());
}
