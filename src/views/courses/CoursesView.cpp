/*
 * Shows the courses grouped by level and runs the actions on them: create, edit, duplicate, bulk
 * changes and the periods sheet. Store, access, settings and search signals lead to refresh(),
 * which rebuilds the model's snapshot, restores the selection and picks the page to show.
 * m_selection is the reference for the selection; the list widget's own is set from it and copied
 * back only on user changes. The bulk menu's teachers and rooms are loaded separately, and
 * bulkSourcesChanged tells open menus and the owner to rebuild. Sheets come from a factory and
 * replace one another.
 */
#include "views/courses/CoursesView.h"

#include <QDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/core/AppNotifications.h"
#include "services/sync/SyncService.h"
#include "views/courses/CourseBulkMenu.h"
#include "views/courses/CourseListModel.h"
#include "views/courses/CourseRowDelegate.h"
#include "views/courses/CoursesControlBar.h"
#include "views/courses/PeriodsSheet.h"
#include "views/lists/BulkActionPresentation.h"
#include "views/lists/BulkActionState.h"
#include "views/lists/BulkMenuButtons.h"
#include "views/lists/CollapsibleGroupHeader.h"
#include "views/lists/ExpandedGroups.h"
#include "views/lists/GroupedListKeys.h"
#include "views/lists/ListWithRoomBelow.h"
#include "views/lists/RevealSelection.h"
#include "views/style/Colours.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/FloatingActionButton.h"
#include "views/widgets/LoadingState.h"
#include "views/widgets/TestId.h"

namespace {

// Stores the titles of the open groups, not the closed ones, so with nothing stored all groups
// start collapsed.
const QString expandedKey = QStringLiteral("courses.expandedLevels");

} // namespace

CoursesView::CoursesView(
    CoursesViewModel& store, CourseSheetFactory courseSheet, std::function<bool()> synchronised, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_courseSheet(std::move(courseSheet))
    , m_synchronised(std::move(synchronised))
    , m_bulk(new BulkActionState(this))
{
    // A default answer of "not synchronised" keeps the callable valid, since calling an empty
    // std::function throws.
    if (!m_synchronised) {
        m_synchronised = []() { return false; };
    }
    setObjectName(QStringLiteral("courses.list"));
    setWindowTitle(QStringLiteral("Cours & Périodes"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new CoursesControlBar(store, this);
    column->addWidget(m_bar);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack, 1);
    m_loading = new LoadingState(QStringLiteral("Chargement des cours…"), m_stack);
    m_stack->addWidget(m_loading);
    m_emptyHolder = new QWidget(m_stack);
    // This layout holds at most one widget, the empty state that refresh() replaces.
    new QVBoxLayout(m_emptyHolder);
    m_emptyHolder->layout()->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_emptyHolder);

    m_list = TestId::set(new ListWithRoomBelow(m_stack), QStringLiteral("courses.list.view"));
    m_model = new CourseListModel(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new CourseRowDelegate(store.settings(), m_list));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setUniformItemSizes(false);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    m_list->installEventFilter(this);
    GroupedListKeys::install(m_list);
    m_stack->addWidget(m_list);
    // A child of the viewport, so it lies over the empty list. No layout manages it there, which
    // is why refresh() and resizeEvent() size it by hand.
    m_noResults = new EmptyState(QStringLiteral("magnifyingglass"),
        QStringLiteral("Aucun résultat"),
        QStringLiteral("Modifiez votre recherche ou le filtre de période."),
        {},
        {},
        QStringLiteral("nav.empty-state.action"),
        m_list->viewport());
    m_noResults->setObjectName(QStringLiteral("courses.list.no-results"));
    m_noResults->hide();

    m_fab = new FloatingActionButton(QStringLiteral("courses.list.add"),
        Colours::named(Colours::Named::Green),
        QStringLiteral("Ajouter un cours"),
        QStringLiteral("plus"),
        16,
        store.settings(),
        this);
    connect(m_fab, &QAbstractButton::clicked, this, &CoursesView::openCreateSheet);

    // m_linkSheet is read at the time of the request, so setLinkSheet() may come after
    // construction. Without a sheet the request gets a null dialog.
    attachBulkActionPresentation(*m_bulk, this, [this](const BulkActionState::LinkRequest& request, QWidget* parent) {
        return m_linkSheet ? m_linkSheet(request, parent) : nullptr;
    });

    connect(
        m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CoursesView::onListSelectionChanged);
    connect(m_list, &QListView::doubleClicked, this, &CoursesView::onPrimaryAction);
    connect(m_list, &QListView::customContextMenuRequested, this, &CoursesView::showContextMenu);
    connect(m_bar, &CoursesControlBar::periodsRequested, this, &CoursesView::openPeriodsSheet);
    connect(m_bar, &CoursesControlBar::searchTextChanged, this, &CoursesView::refresh);
    for (auto signal : { &CoursesViewModel::coursesChanged,
             &CoursesViewModel::teamsChanged,
             &CoursesViewModel::periodsChanged,
             &CoursesViewModel::teachingUnitsChanged,
             &CoursesViewModel::localOnlyCourseIdsChanged }) {
        connect(&store, signal, this, &CoursesView::refresh);
    }
    connect(&store, &StoreBase::loadingChanged, this, &CoursesView::refresh);
    // The bulk menu follows the courses and their teams; the teachers and rooms it offers
    // are read again.
    for (auto signal : { &CoursesViewModel::coursesChanged, &CoursesViewModel::teamsChanged }) {
        connect(&store, signal, this, [this]() {
            Q_EMIT bulkSourcesChanged();
            // A hidden view skips the load, as showEvent() loads the same sources when it is shown
            // again.
            if (isVisible()) {
                loadMenuSources();
            }
        });
    }
    connect(&store, &CoursesViewModel::localOnlyCourseIdsChanged, this, &CoursesView::bulkSourcesChanged);
    connect(&store.access(), &EditAccess::snapshotChanged, this, &CoursesView::bulkSourcesChanged);
    connect(&store.access(), &EditAccess::snapshotChanged, this, &CoursesView::refresh);
    connect(&store.access(), &EditAccess::contextChanged, this, &CoursesView::refresh);
    // Three kinds of settings change what the rows show: the list's filters and sorting, the open
    // groups and the general preferences.
    connect(&store.settings(), &Settings::changed, this, [this](const QString& key) {
        if (key.startsWith(QLatin1String("filter.courses.")) || key == expandedKey
            || key.startsWith(QLatin1String("preferences."))) {
            refresh();
        }
    });
    // The connection is kept so that placeInWindow() can cut it. Otherwise a create command would
    // arrive twice in a window, once from here and once through the section.
    m_createCommand = connect(
        &AppNotifications::shared(), &AppNotifications::quillbrookCreateCourse, this, &CoursesView::onCreateRequested);
    refresh();
}

void CoursesView::placeInWindow()
{
    m_bar->hideSearch();
    disconnect(m_createCommand);
}

void CoursesView::setSearchText(const QString& text)
{
    m_bar->setSearchText(text);
}

// Brings the whole view in line with the store, the access rights and the settings. The order
// matters: snapshot first, then headers and selection, which refer to its rows, then the page, and
// last the floating button.
void CoursesView::refresh()
{
    const QString search = m_bar->searchText();
    const bool searching = !search.isEmpty();
    const QList<Course> visible = m_store.visibleCourses(search);
    const QSet<QString> expanded = ExpandedGroups::decode(m_store.settings().stringValue(expandedKey, QString()));

    CourseListModel::Snapshot snapshot;
    // While a search is on, all groups are open so that no match is hidden; otherwise a group is
    // collapsed unless its title is stored as expanded.
    for (const auto& section : m_store.groupedByLevel(visible)) {
        snapshot.groups.append(
            { section.level, section.title, section.items, !searching && !expanded.contains(section.title) });
    }
    snapshot.periods = m_store.periods();
    snapshot.teacherNames = m_store.teacherNamesByCourseId();
    snapshot.avatars = m_store.teacherAvatarsByCourseId();
    snapshot.teacherNamesLoaded = m_store.teacherNamesLoaded();
    snapshot.localOnly = m_store.localOnlyCourseIds();
    snapshot.ended = m_store.access().endedCourseIds();
    // Changing the model and selecting rows again both make the list report selection changes.
    // Without this flag onListSelectionChanged() would overwrite m_selection with a half-restored
    // set.
    m_updatingSelection = true;
    m_model->setSnapshot(snapshot);
    placeHeaders();

    // The selection keeps only the rows on screen.
    const QStringList shown = m_model->shownIds();
    // With a and b selected and only a and c shown, a stays selected and b is dropped.
    const QSet<QString> kept = m_selection & QSet<QString>(shown.begin(), shown.end());
    for (const QString& id : kept) {
        m_list->selectionModel()->select(m_model->index(m_model->rowOf(id)), QItemSelectionModel::Select);
    }
    m_updatingSelection = false;
    // Listeners hear of a refresh only if it removed something from the selection.
    if (kept != m_selection) {
        m_selection = kept;
        Q_EMIT selectionChanged();
    }

    const bool canCreate = m_store.access().canEditShared(QStringLiteral("courses"));
    // The loading page appears only while there is nothing to show; a reload with courses present
    // leaves the list in place.
    if (m_store.isLoading() && m_store.courses().isEmpty()) {
        m_stack->setCurrentWidget(m_loading);
    } else if (m_store.courses().isEmpty()) {
        // The empty state is made anew because its button depends on the right to create. A layout
        // item does not own its widget, so both are deleted; on the first pass there is no item.
        QLayoutItem* old = m_emptyHolder->layout()->takeAt(0);
        if (old) {
            delete old->widget();
            delete old;
        }
        auto* empty = new EmptyState(QStringLiteral("book.closed.fill"),
            QStringLiteral("Aucun cours"),
            QStringLiteral("Ajoutez votre premier cours pour commencer."),
            canCreate ? QStringLiteral("Ajouter un cours") : QString(),
            canCreate ? std::function<void()>([this]() { openCreateSheet(); }) : std::function<void()>(),
            QStringLiteral("nav.empty-state.action"),
            m_emptyHolder);
        empty->setObjectName(QStringLiteral("courses.list.empty"));
        m_emptyHolder->layout()->addWidget(empty);
        m_stack->setCurrentWidget(m_emptyHolder);
    } else {
        m_stack->setCurrentWidget(m_list);
    }
    // Separates the two kinds of empty: courses exist but none passes the search and filters. With
    // no courses at all, another page is current and this stays hidden.
    m_noResults->setVisible(m_stack->currentWidget() == m_list && visible.isEmpty());
    m_noResults->resize(m_list->viewport()->size());
    m_fab->setVisible(!m_store.isLoading() && canCreate);
    placeFab();
}

// Gives each header row of the current model its widget, so it has to run after every new
// snapshot.
void CoursesView::placeHeaders()
{
    const bool searching = !m_bar->searchText().isEmpty();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row);
        if (!index.data(CourseListModel::IsHeaderRole).toBool()) {
            continue;
        }
        const QString title = index.data(CourseListModel::TitleRole).toString();
        auto* header = new CollapsibleGroupHeader(index.data(CourseListModel::TestIdRole).toString(),
            title,
            index.data(CourseListModel::CountLabelRole).toString(),
            index.data(CourseListModel::CollapsedRole).toBool(),
            searching);
        header->leaveKeyboardToList();
        // The click only stores the toggled title. The settings signal then calls refresh(), which
        // opens or closes the group.
        connect(header, &CollapsibleGroupHeader::toggleRequested, this, [this, title]() {
            Settings& settings = m_store.settings();
            settings.setString(
                expandedKey, ExpandedGroups::toggled(settings.stringValue(expandedKey, QString()), title));
        });
        // The list's viewport takes ownership of the header, which is why it is created without a
        // parent.
        m_list->setIndexWidget(index, header);
    }
}

void CoursesView::select(const QSet<QString>& ids)
{
    // A course selected from elsewhere opens its group.
    if (m_bar->searchText().isEmpty()) {
        QSet<QString> expanded = ExpandedGroups::decode(m_store.settings().stringValue(expandedKey, QString()));
        const QSet<QString> before = expanded;
        for (const auto& section : m_store.groupedByLevel(m_store.visibleCourses(QString()))) {
            for (const Course& course : section.items) {
                if (ids.contains(course.id)) {
                    expanded.insert(section.title);
                }
            }
        }
        // This must come before refresh(), which drops selected ids whose rows are not shown.
        // Groups already open stay open, and nothing is written if none was added.
        if (expanded != before) {
            m_store.settings().setString(expandedKey, ExpandedGroups::encode(expanded));
        }
    }
    m_selection = ids;
    refresh();
    revealSelection(m_list);
    Q_EMIT selectionChanged();
}

// Takes over a selection made by the user; changes that refresh() itself makes are ignored.
void CoursesView::onListSelectionChanged()
{
    if (m_updatingSelection) {
        return;
    }
    QSet<QString> ids;
    for (const QModelIndex& index : m_list->selectionModel()->selectedIndexes()) {
        ids.insert(index.data(CourseListModel::IdRole).toString());
    }
    if (ids != m_selection) {
        m_selection = ids;
        Q_EMIT selectionChanged();
    }
}

// Opens the edit sheet on a double click or Enter. It needs exactly one selected course, still
// visible under the current search, and the right to edit that very course.
void CoursesView::onPrimaryAction()
{
    if (m_selection.size() != 1) {
        return;
    }
    const QString id = *m_selection.begin();
    for (const Course& course : m_store.visibleCourses(m_bar->searchText())) {
        if (course.id == id && m_store.access().canEditShared(QStringLiteral("courses"), id)) {
            openEditSheet(course);
        }
    }
}

// Catches Return and the keypad's Enter on the list. The key is consumed even when no sheet opens,
// so the list does not handle it as well.
bool CoursesView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            onPrimaryAction();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CoursesView::showContextMenu(const QPoint& at)
{
    // Works on a copy: with a and b selected, a right click on c acts on c alone, while one on a,
    // or on a blank spot, acts on both. m_selection is not touched here.
    QSet<QString> ids = m_selection;
    const QModelIndex under = m_list->indexAt(at);
    const QString underId = under.data(CourseListModel::IdRole).toString();
    if (!underId.isEmpty() && !ids.contains(underId)) {
        ids = { underId };
    }
    if (ids.isEmpty()) {
        return;
    }
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("courses.bulk"));
    populateBulkMenu(menu, ids, BulkMenuPart::All, true);
    if (menu.isEmpty()) {
        return;
    }
    // While it is open, the menu follows what it reads.
    connect(this, &CoursesView::bulkSourcesChanged, &menu, [this, &menu, ids]() {
        BulkMenuButtons::repopulate(
            menu, [this, ids](QMenu& again) { populateBulkMenu(again, ids, BulkMenuPart::All, true); });
    });
    menu.exec(m_list->viewport()->mapToGlobal(at));
}

// Shared by the context menu and the summary buttons; only the context menu asks for the entries
// that edit or duplicate a single course.
void CoursesView::populateBulkMenu(QMenu& menu, const QSet<QString>& ids, BulkMenuPart part, bool withSingleEntries)
{
    CourseBulkMenu::Inputs inputs;
    inputs.ids = ids;
    inputs.part = part;
    if (withSingleEntries) {
        inputs.onEdit = [this](const Course& course) { openEditSheet(course); };
        inputs.onDuplicate = [this](const Course& course) { duplicate(course); };
    }
    inputs.teachers = m_teachers;
    inputs.rooms = m_rooms;
    // Asked on each filling, so a change of sync mode shows the next time the menu is built.
    inputs.synchronised = m_synchronised ? m_synchronised() : false;
    CourseBulkMenu::populate(&menu, m_store, *m_bulk, inputs);
}

QList<QWidget*> CoursesView::bulkButtons(const QSet<QString>& ids, BulkMenuPart part, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    populateBulkMenu(*menu, ids, part, false);
    return BulkMenuButtons::fromMenu(menu, parent);
}

// The course is taken by value because the coroutine goes on after the caller has returned; a
// reference could dangle across the await.
QCoro::Task<> CoursesView::duplicate(Course course)
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    try {
        const Course copy = co_await m_store.writes().duplicateCourse(course);
        // The view may have gone during the await, so the ticket is tested before any member is
        // used; the error path does the same.
        if (!ticket) {
            co_return;
        }
        // Selecting first opens the copy's group. The sheet receives the copy itself, so it opens
        // even if a filter keeps the new row out of the list.
        select({ copy.id });
        openEditSheet(copy);
    } catch (const std::exception& error) {
        if (ticket) {
            m_bulk->setMessage(QStringLiteral("La duplication a échoué : ") + AppError::messageOf(error));
        }
    }
}

// Shows one sheet at a time, closing the previous one first. open() returns at once, so the dialog
// deletes itself on closing. A null dialog from a factory is ignored.
void CoursesView::openSheet(QDialog* dialog)
{
    if (!dialog) {
        return;
    }
    if (m_sheet) {
        m_sheet->close();
    }
    m_sheet = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}

void CoursesView::openCreateSheet()
{
    if (m_courseSheet) {
        openSheet(m_courseSheet(std::nullopt, this));
    }
}

void CoursesView::openEditSheet(const Course& course)
{
    if (m_courseSheet) {
        openSheet(m_courseSheet(course, this));
    }
}

void CoursesView::openPeriodsSheet()
{
    openSheet(new PeriodsSheet(m_store, this));
}

void CoursesView::onCreateRequested()
{
    // A command from outside can arrive when the button is hidden, so the right to create is
    // tested here too.
    if (m_store.access().canEditShared(QStringLiteral("courses"))) {
        openCreateSheet();
    }
}

// Loads teachers, then rooms, and stores both only once both are there, so a menu never mixes new
// teachers with old rooms. The ticket is tested after each await, before any member is used.
QCoro::Task<> CoursesView::loadMenuSources()
{
    const LoadGuard::Ticket ticket = m_menuLoads.begin(this);
    QList<Teacher> teachers = co_await m_store.writes().loadAllTeachers();
    if (!ticket) {
        co_return;
    }
    RoomChoices rooms = co_await m_store.bulk().loadRoomChoices();
    if (!ticket) {
        co_return;
    }
    m_teachers = teachers;
    m_rooms = rooms;
    // Lets an open context menu and the owner's buttons rebuild with the new lists. Nothing here
    // reloads on this signal, so it does not loop.
    Q_EMIT bulkSourcesChanged();
}

void CoursesView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    loadMenuSources();
}

void CoursesView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_noResults->resize(m_list->viewport()->size());
    // A list laid out from top to bottom lays its rows out again only when its height
    // changes: narrowed alone, it would keep its rows at their old width.
    if (event->size().width() != event->oldSize().width()) {
        m_list->doItemsLayout();
    }
    placeFab();
}

// Places the button in the bottom right corner: in a view of 900 by 600 with a hint of 80 by 80,
// its top left corner is at 820, 520. It is raised because it overlaps the stack.
void CoursesView::placeFab()
{
    const QSize hint = m_fab->sizeHint();
    m_fab->resize(hint);
    m_fab->move(width() - hint.width(), height() - hint.height());
    m_fab->raise();
    // The last rows can scroll above the button.
    m_list->setRoomBelow(m_fab->isHidden() ? 0 : hint.height());
}
