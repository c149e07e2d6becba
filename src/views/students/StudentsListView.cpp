/*
 * Puts the students list together and links it to the store, the settings and the forms. Store
 * changes reach refreshContent, which picks the page; model resets reach onModelReset, which
 * restores the selection. The chosen ids live in m_selection, not in the view, because a reset
 * empties the view's own selection, and m_applyingSelection keeps that restoring from being taken
 * for a user's choice. Creating, editing and duplicating run as coroutines that hold guarded
 * pointers, since the view or the form may go while the store works.
 */
#include "views/students/StudentsListView.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "models/programme/BranchCatalog.h"
#include "models/programme/ClassGroupRules.h"
#include "models/students/StudentListFilter.h"
#include "platform/AppError.h"
#include "platform/Settings.h"
#include "services/core/AppNotifications.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/students/StudentBulkStore.h"
#include "services/students/StudentRecordsStore.h"
#include "services/students/StudentsViewModel.h"
#include "views/lists/BulkActionPresentation.h"
#include "views/lists/BulkActionState.h"
#include "views/lists/BulkMenuButtons.h"
#include "views/lists/BulkText.h"
#include "views/lists/GroupedListKeys.h"
#include "views/lists/RevealSelection.h"
#include "views/students/StudentBulkMenu.h"
#include "views/students/StudentFormDialog.h"
#include "views/students/StudentListModel.h"
#include "views/students/StudentListToolbar.h"
#include "views/students/StudentRowDelegate.h"
#include "views/style/Colours.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/FloatingActionButton.h"
#include "views/widgets/LoadingState.h"
#include "views/widgets/TestId.h"

namespace {

// The add button's margin around its circle.
constexpr int kAddInset = 16;

const QString kLastBranch = QStringLiteral("students.form.lastBranch");
const QString kLastClassGroup = QStringLiteral("students.form.lastClassGroup");
const QString kAdminOnly = QStringLiteral("Modification réservée à l'administration — rien n'a été enregistré.");

// The values are indexes into m_stack, so they must keep the order in which the constructor adds
// the pages.
enum Page {
    LoadingPage,
    EmptyPage,
    ListPage,
};

// Stores what openForm offers for the next new student. A missing branch is written as 0 and a
// missing group as an empty text, so an earlier choice does not linger.
void rememberChoices(Settings& settings, const StudentDraft& draft)
{
    settings.setInt(kLastBranch, draft.branch ? draft.branch->number : 0);
    settings.setString(kLastClassGroup, draft.classGroup ? draft.classGroup->rawValue() : QString());
}

} // namespace

// Builds the widgets first and connects them afterwards, then draws once by hand, as no signal has
// come yet. The model must be set on the list before the connections to modelReset and to the
// selection model.
StudentsListView::StudentsListView(
    StudentsViewModel& students, Settings& settings, ActiveOptions& options, Access access, QWidget* parent)
    : QWidget(parent)
    , m_students(students)
    , m_settings(settings)
    , m_options(options)
    , m_access(std::move(access))
    , m_bulk(new BulkActionState(this))
    , m_model(new StudentListModel(students, settings, this))
    , m_delegate(new StudentRowDelegate(this))
{
    TestId::set(this, QStringLiteral("students"));
    m_failure = new FailureAlert(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolbar = new StudentListToolbar(m_students, m_settings, m_access.currentTeacherId, this);
    layout->addWidget(m_toolbar);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    m_stack = new QStackedWidget(this);
    m_stack->addWidget(new LoadingState(QStringLiteral("Chargement des étudiants…"), m_stack));
    m_stack->addWidget(new EmptyState(
        QStringLiteral("person.2.fill"),
        QStringLiteral("Aucun étudiant"),
        QStringLiteral("Ajoutez des étudiants pour commencer."),
        QStringLiteral("Ajouter un étudiant"),
        [this]() { openCreateForm(); },
        QStringLiteral("nav.empty-state.action"),
        m_stack));

    auto* page = new QWidget(m_stack);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    m_list = new QListView(page);
    TestId::set(m_list, QStringLiteral("students.list"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Headers and students share the list and the delegate sizes rows by index, so the view may
    // not take one row's height for all.
    m_list->setUniformItemSizes(false);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setFrameShape(QFrame::NoFrame);
    // Without tracking, the view would report entered rows only while a mouse button is held, and
    // the cursor below would not follow.
    m_list->setMouseTracking(true);
    // The pointing hand over what takes a click: every student row, and a header
    // unless a search leaves it nothing to fold.
    connect(m_list, &QAbstractItemView::entered, this, [this](const QModelIndex& index) {
        const bool clickable = index.isValid()
            && (!index.data(StudentListModel::IsHeaderRole).toBool()
                || !index.data(StudentListModel::SearchingRole).toBool());
        m_list->viewport()->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    });
    connect(m_list, &QAbstractItemView::viewportEntered, this, [this]() {
        m_list->viewport()->setCursor(Qt::ArrowCursor);
    });
    // Rows take the view's width; they never scroll sideways.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    pageLayout->addWidget(m_list, 1);
    // Lies on the viewport over the rows and belongs to no layout, so refreshContent and
    // resizeEvent give it its size.
    m_noResult = new EmptyState(QStringLiteral("magnifyingglass"),
        QStringLiteral("Aucun résultat"),
        QStringLiteral("Modifiez votre recherche ou le filtre de promotion."),
        QString(),
        {},
        QStringLiteral("nav.empty-state.action"),
        m_list->viewport());
    m_noResult->hide();
    auto* bottomLine = new QFrame(page);
    bottomLine->setFrameShape(QFrame::HLine);
    bottomLine->setFrameShadow(QFrame::Sunken);
    pageLayout->addWidget(bottomLine);
    auto* bottom = new QWidget(page);
    m_bottomBar = bottom;
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(12, 8, 12, 8);
    m_hideArchived = new QCheckBox(QStringLiteral("Masquer les archivés"), bottom);
    TestId::set(m_hideArchived, QStringLiteral("students.list.hide-archived"));
    m_hideArchived->setToolTip(QStringLiteral("Masquer les archivés"));
    m_hideArchived->setChecked(m_settings.boolValue(StudentListSettings::archivedKey(), false));
    // Writing the setting comes back through Settings::changed, which sets the box to the value it
    // already has; that raises no further `toggled`, so the round ends there.
    connect(m_hideArchived, &QCheckBox::toggled, this, [this](bool on) {
        m_settings.setBool(StudentListSettings::archivedKey(), on);
    });
    bottomLayout->addWidget(m_hideArchived);
    m_leftOut = new QLabel(bottom);
    TestId::set(m_leftOut, QStringLiteral("students.list.left-out"));
    m_leftOut->setToolTip(
        QStringLiteral("Ces fiches enregistrées ne peuvent pas être lues ; les autres étudiants sont affichés."));
    m_leftOut->hide();
    bottomLayout->addWidget(m_leftOut);
    bottomLayout->addStretch();
    pageLayout->addWidget(bottom);
    m_stack->addWidget(page);
    layout->addWidget(m_stack, 1);

    m_add = new FloatingActionButton(QStringLiteral("students.list.add"),
        Colours::named(Colours::Named::Indigo),
        QStringLiteral("Ajouter un étudiant"),
        QStringLiteral("plus"),
        kAddInset,
        m_settings,
        this);
    connect(m_add, &FloatingActionButton::clicked, this, &StudentsListView::openCreateForm);
    // The button floats over the bottom bar's free end, never over the rows (their counts).
    // Its size holds a margin of `kAddInset` on each side, which may spill over the list.
    bottom->setMinimumHeight(m_add->sizeHint().height() - kAddInset);

    // m_linkSheet is looked up at each request, so it may be set after the constructor. Without
    // one the request gets a null result.
    attachBulkActionPresentation(*m_bulk, this, [this](const BulkActionState::LinkRequest& request, QWidget* parent) {
        return m_linkSheet ? m_linkSheet(request, parent) : nullptr;
    });

    // Connected after setModel on purpose: direct connections run in the order they were made, so
    // the view clears its selection before onModelReset puts it back.
    connect(m_model, &QAbstractItemModel::modelReset, this, &StudentsListView::onModelReset);
    connect(m_model, &StudentListModel::shownStudentIdsChanged, this, &StudentsListView::onShownStudentIdsChanged);
    // The chosen students stay on screen through the store's reloads.
    connect(this, &StudentsListView::selectionChanged, m_model, &StudentListModel::setKeptStudents);
    // setModel gives the list a new selection model, so a later change of model would leave this
    // connection on the old one.
    connect(m_list->selectionModel(),
        &QItemSelectionModel::selectionChanged,
        this,
        &StudentsListView::onListSelectionChanged);
    connect(m_list, &QListView::activated, this, &StudentsListView::onActivated);
    connect(m_list, &QListView::clicked, this, &StudentsListView::onClicked);
    // The keys get three functions: whether a row is a header that can fold, whether it is folded
    // now, and how to switch it. A search rules out folding here, as it does for the pointing
    // hand.
    GroupedListKeys::install(m_list,
        { [](const QModelIndex& index) {
             return index.data(StudentListModel::IsHeaderRole).toBool()
                 && !index.data(StudentListModel::SearchingRole).toBool();
         },
            [](const QModelIndex& index) { return index.data(StudentListModel::CollapsedRole).toBool(); },
            [this](const QModelIndex& index) { m_model->toggleSection(index.row()); } });
    connect(m_list, &QListView::customContextMenuRequested, this, &StudentsListView::onContextMenu);
    connect(&m_students, &StudentsViewModel::loadingChanged, this, &StudentsListView::refreshContent);
    connect(&m_students, &StudentsViewModel::studentsChanged, this, &StudentsListView::refreshContent);
    connect(&m_students, &StudentsViewModel::leftOutCountChanged, this, &StudentsListView::refreshContent);
    // The archived setting can also change outside the check box, as when a form asks to open a
    // student, so the box follows it. The filters button is refreshed for any key.
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == StudentListSettings::archivedKey()) {
            m_hideArchived->setChecked(m_settings.boolValue(key, false));
        }
        m_toolbar->refreshFiltersButton();
    });
    connect(&AppNotifications::shared(),
        &AppNotifications::quillbrookCreateStudent,
        this,
        &StudentsListView::onCreateRequested);
    refreshContent();
    m_toolbar->refreshFiltersButton();
}

StudentsListView::~StudentsListView() = default;

StudentFormDialog* StudentsListView::form() const
{
    return m_form.data();
}

// Chooses the page and brings the left-out count, the add button and the "no result" notice in
// line with it. It only reads state, so it can be called after any change, as often as needed.
void StudentsListView::refreshContent()
{
    const bool loading = m_students.isLoading();
    // Only a first load, with nothing to show yet, takes the loading page; a reload leaves the
    // present rows on screen.
    if (loading && m_students.students().isEmpty()) {
        m_stack->setCurrentIndex(LoadingPage);
    } else if (m_students.students().isEmpty() && m_students.leftOutCount() == 0) {
        // Only with no student and no left-out record. With 0 students and 2 records left out the
        // list page is shown instead, as the notice about them stands in its bottom bar.
        m_stack->setCurrentIndex(EmptyPage);
        // The cast relies on the constructor having added an EmptyState at this index.
        auto* empty = static_cast<EmptyState*>(m_stack->widget(EmptyPage));
        if (empty->actionButton()) {
            empty->actionButton()->setVisible(m_access.canEditStudents(std::nullopt));
        }
    } else {
        m_stack->setCurrentIndex(ListPage);
    }
    const int leftOut = m_students.leftOutCount();
    m_leftOut->setText(leftOut == 1 ? QStringLiteral("1 fiche illisible laissée de côté")
                                    : QStringLiteral("%1 fiches illisibles laissées de côté").arg(leftOut));
    m_leftOut->setVisible(leftOut > 0);
    m_add->setVisible(!loading && m_access.canEditStudents(std::nullopt));
    // Students exist but the model shows none of them: the search or the filters removed them all.
    m_noResult->setVisible(m_model->visibleCount() == 0 && !m_students.students().isEmpty());
    m_noResult->resize(m_list->viewport()->size());
    placeAddButton();
}

void StudentsListView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeAddButton();
    m_noResult->resize(m_list->viewport()->size());
}

void StudentsListView::placeAddButton()
{
    // In a view 600 high, with a button 72 high and a bar 56 high at the bottom, centring gives
    // 571 - 36 = 535 and the limit is 600 - 72 = 528, so the button's top is 528. While the bar is
    // not visible, the limit alone is used.
    const QSize size = m_add->sizeHint();
    m_add->resize(size);
    // The bar sits inside the stacked page, so its place has to be mapped into this view, where
    // the button is positioned.
    const QRect bar(m_bottomBar->mapTo(this, QPoint(0, 0)), m_bottomBar->size());
    // Centred on the bar, without its margin leaving the screen.
    const int top = m_bottomBar->isVisible() ? std::min(bar.center().y() - size.height() / 2, height() - size.height())
                                             : height() - size.height();
    m_add->move(width() - size.width(), top);
    // The button overlaps the stack, its sibling, and must stay on top to be seen and clicked.
    m_add->raise();
}

// --- selection ---

void StudentsListView::setSelection(const QSet<QString>& ids)
{
    // An unchanged selection ends here, so a listener that hands the same ids back does not start
    // a loop.
    if (ids == m_selection) {
        return;
    }
    // Set before the sections open: if that resets the model, onModelReset already restores the
    // new choice.
    m_selection = ids;
    m_model->expandSectionsOf(ids);
    // Called directly as well, because the rows may all be there already and no reset may come.
    onModelReset();
    revealSelection(m_list);
    Q_EMIT selectionChanged(m_selection);
}

void StudentsListView::showCreated(const QString& studentId)
{
    // Every section is open during a search: a student it does not show does not match.
    if (!m_model->searchText().isEmpty() && m_model->shownAmong({ studentId }).isEmpty()) {
        // setSearchText emits nothing by itself, so the signal tells whoever holds the search text
        // that it was emptied.
        setSearchText(QString());
        Q_EMIT searchCleared();
    }
    // Selected, which opens its section.
    setSelection({ studentId });
}

void StudentsListView::setSearchText(const QString& text)
{
    // Compared before the model takes the new text; afterwards the two would always look equal.
    const bool newSearch = text != m_model->searchText();
    m_model->setSearchText(text);
    refreshContent();
    if (newSearch) {
        // A new search shows its first results, not the place of the last one.
        m_list->scrollToTop();
    }
}

void StudentsListView::onModelReset()
{
    // A reset clears the view's selection: put back the chosen students still shown.
    m_applyingSelection = true;
    // One range per run of neighbouring rows.
    QItemSelection selection;
    // Runs are found by comparing neighbours, so the rows are expected in ascending order. Rows 2,
    // 3, 4 and 7 give the ranges 2 to 4 and 7 to 7. Chosen students without a row add nothing, yet
    // stay in m_selection.
    const QList<int> rows = m_model->rowsOf(m_selection);
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype last = i;
        while (last + 1 < rows.size() && rows[last + 1] == rows[last] + 1) {
            ++last;
        }
        selection.select(m_model->index(rows[i]), m_model->index(rows[last]));
        i = last + 1;
    }
    // One call replaces the whole selection, so the view does not pass through half-restored
    // states. With no rows it simply clears.
    m_list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_applyingSelection = false;
    refreshContent();
}

// Drops from the selection the students the model no longer shows, and tells listeners only if
// some went. m_selection is updated before the signal, so a listener that comes back here sees the
// new set.
void StudentsListView::onShownStudentIdsChanged()
{
    const QSet<QString> kept = m_model->shownAmong(m_selection);
    if (kept != m_selection) {
        m_selection = kept;
        Q_EMIT selectionChanged(m_selection);
    }
}

void StudentsListView::onListSelectionChanged()
{
    // A selected row's tint depends on how many are selected: all of them repaint.
    m_list->viewport()->update();
    // While onModelReset restores the rows, the view knows only the students with a row; reading
    // it now would lose the others.
    if (m_applyingSelection) {
        return;
    }
    QSet<QString> ids;
    for (const QModelIndex& index : m_list->selectionModel()->selectedIndexes()) {
        ids.insert(index.data(StudentListModel::IdRole).toString());
    }
    // A change in the view that gives the same ids is not announced again.
    if (ids != m_selection) {
        m_selection = ids;
        Q_EMIT selectionChanged(m_selection);
    }
}

void StudentsListView::onClicked(const QModelIndex& index)
{
    if (index.data(StudentListModel::IsHeaderRole).toBool()) {
        m_model->toggleSection(index.row());
    }
}

// Opens the edit form for the only chosen student. With several chosen, it would not be clear
// which one is meant, so nothing happens.
void StudentsListView::onActivated(const QModelIndex& index)
{
    if (index.data(StudentListModel::IsHeaderRole).toBool() || m_selection.size() != 1) {
        return;
    }
    const QString id = *m_selection.begin();
    // The student is looked up again by id: one that is no longer visible, is archived or may not
    // be edited by this user opens no form.
    if (const std::optional<Student> s = m_model->visibleStudent(id);
        s && !s->isArchived && m_access.canEditStudents(s->id)) {
        // A copy: the form outlives any refresh of the list.
        const Student student = *s;
        openEditForm(student);
    }
}

// --- bulk menu ---

std::unique_ptr<QMenu> StudentsListView::bulkMenu(const QSet<QString>& ids)
{
    // The caller owns the menu. The parent is no second owner: a QObject deleted first takes
    // itself off its parent's list.
    auto menu = std::make_unique<QMenu>(this);
    StudentBulkMenu::Inputs in;
    in.ids = ids;
    in.bulk = m_bulk;
    in.store = &m_students;
    in.options = &m_options;
    in.onEdit = [this](const Student& s) { openEditForm(s); };
    in.onDuplicate = [this](const Student& s) { duplicate(s); };
    in.canEditStudents = m_access.canEditStudents;
    // The connection state is read once, when the menu is built, while the edit right is passed on
    // as a function to ask per student.
    in.synchronised = m_access.synchronised();
    StudentBulkMenu::populate(*menu, in);
    return menu;
}

QList<QWidget*> StudentsListView::bulkButtons(const QSet<QString>& ids, BulkMenuPart part, QWidget* parent)
{
    // The menu belongs to `parent` and so outlives this call. No edit or duplicate callback is
    // given here, unlike in bulkMenu.
    auto* menu = new QMenu(parent);
    StudentBulkMenu::Inputs in;
    in.ids = ids;
    in.bulk = m_bulk;
    in.store = &m_students;
    in.options = &m_options;
    in.part = part;
    in.canEditStudents = m_access.canEditStudents;
    in.synchronised = m_access.synchronised();
    StudentBulkMenu::populate(*menu, in);
    return BulkMenuButtons::fromMenu(menu, parent);
}

void StudentsListView::onContextMenu(const QPoint& position)
{
    const QModelIndex index = m_list->indexAt(position);
    if (!index.isValid() || index.data(StudentListModel::IsHeaderRole).toBool()) {
        return;
    }
    const QString id = index.data(StudentListModel::IdRole).toString();
    // On a chosen row the menu acts on the whole choice, elsewhere on that row alone: with a and b
    // chosen, b gives both and c gives only c.
    const QSet<QString> ids = m_selection.contains(id) ? m_selection : QSet<QString> { id };
    std::unique_ptr<QMenu> menu = bulkMenu(ids);
    if (!menu->isEmpty()) {
        // The position is in the viewport's coordinates, as indexAt expects, and exec wants global
        // ones. It returns when the menu closes, and only then is the menu deleted.
        menu->exec(m_list->viewport()->mapToGlobal(position));
    }
}

// --- the form ---

void StudentsListView::onCreateRequested()
{
    // The request is sent application-wide, so a view that is not on screen leaves it alone.
    if (isVisible() && m_access.canEditStudents(std::nullopt)) {
        openCreateForm();
    }
}

void StudentsListView::openCreateForm()
{
    openForm(std::nullopt);
}

void StudentsListView::openEditForm(const Student& student)
{
    openForm(student);
}

// Opens the form for a new student, or for `editing` when given. It gathers the functions the form
// calls, fills the draft, connects the form's signals and returns at once; the saving happens
// later, in save or enroll.
void StudentsListView::openForm(std::optional<Student> editing)
{
    // One form at a time: an earlier one goes even if it declines to close.
    if (m_form) {
        m_form->close();
        m_form->deleteLater();
    }
    StudentFormServices services;
    // The functions below capture the store and the options, not the view, so those two have to
    // live as long as the form.
    StudentsViewModel* store = &m_students;
    services.proposeCode
        = [store](QString last, QString first) { return store->recordStore().generateCode(last, first); };
    services.findExisting = [store](QString code, QString last, QString first, std::optional<QString> excluding) {
        return store->bulkStore().findExisting(code, last, first, excluding);
    };
    services.groupCounts = [store](std::optional<Branch> branch) {
        return store->years().groupCounts(
            store->viewedYearId(), branch ? std::optional<int>(branch->number) : std::nullopt);
    };
    ActiveOptions* options = &m_options;
    services.offeredOptions = [options](std::optional<Branch> including) { return options->offered(including); };
    services.optionLabel = [](int number) { return BranchCatalog::current().info(number).label; };
    services.optionColour = [](int number) { return BranchCatalog::current().info(number).color; };
    services.hasYear = m_students.viewedYearId().has_value();
    const auto viewed = m_students.years().viewingYear();
    services.viewedYearLabel = viewed ? viewed->label : QStringLiteral("cette année");
    services.offline = !m_access.synchronised();
    // The list import is offered only for a new student, and only when a sheet for it has been
    // set.
    services.offersListImport = !editing && m_listImport;

    StudentDraft draft;
    if (editing) {
        draft = StudentDraft::from(*editing);
        draft.hasPae = m_students.hasPAE(editing->id);
    } else {
        const qint64 lastBranch = m_settings.intValue(kLastBranch).value_or(0);
        for (const Branch& b : m_options.offered()) {
            // 0 stands for no remembered branch. A remembered one is taken up only if it is still
            // among the offered options, else the draft starts without a branch.
            if (lastBranch > 0 && b.number == lastBranch) {
                draft.branch = b;
            }
        }
        if (const auto group = ClassGroup::parse(m_settings.stringValue(kLastClassGroup, QString()))) {
            // Depends on the branch chosen just above: the remembered group is kept only if it is
            // among the groups for that branch, so this step has to come second.
            if (ClassGroupRules::groups(services.groupCounts(draft.branch), false).contains(*group)) {
                draft.classGroup = group;
            }
        }
    }
    auto* form = new StudentFormDialog(editing, draft, services, !editing.has_value(), this);
    // The form deletes itself on closing, which is why m_form and the coroutines below must cope
    // with it being gone.
    form->setAttribute(Qt::WA_DeleteOnClose);
    m_form = form;
    // The raw `form` is fine to capture, since the connection ends with its sender. save takes the
    // draft by value, because the reference would not outlast the first wait.
    connect(form, &StudentFormDialog::submitted, this, [this, form](const StudentDraft& d) { save(this, form, d); });
    connect(form,
        &StudentFormDialog::enrollRequested,
        this,
        [this, form](
            const ExistingStudentMatch& match, const StudentDraft& d) { enroll(this, form, match.student.id, d); });
    connect(form,
        &StudentFormDialog::openStudentRequested,
        this,
        [this](const QString& id, const std::optional<QString>& year) {
            // Clears the group, own-courses and archived filters first, as each of them could hide
            // the student about to be opened.
            m_settings.setString(StudentListSettings::groupsKey(), QString());
            m_settings.setBool(StudentListSettings::myOnlyKey(), false);
            m_settings.setBool(StudentListSettings::archivedKey(), false);
            Q_EMIT openStudentRequested(id, year);
        });
    // The import sheet takes the form's place once the form has gone.
    connect(form, &StudentFormDialog::importListRequested, this, [this]() {
        QTimer::singleShot(0, this, [this]() {
            if (m_listImport) {
                m_listImport(this);
            }
        });
    });
    form->open();
}

// Creates or updates the student, then closes the form or shows the error. It takes guarded
// pointers instead of using `this`, because the view and the form can each disappear at any
// co_await and are tested again afterwards.
QCoro::Task<> StudentsListView::save(
    QPointer<StudentsListView> self, QPointer<StudentFormDialog> form, StudentDraft draft)
{
    if (!self || !form) {
        co_return;
    }
    const std::optional<Student> editing = form->editedStudent();
    // Asked again on submit, as the rights may have changed while the form was open. The form
    // stays open with its message.
    if (!self->m_access.canEditStudents(editing ? std::optional<QString>(editing->id) : std::nullopt)) {
        form->showError(kAdminOnly);
        co_return;
    }
    form->setSaving(true);
    form->showError(QString());
    // Taken before the first wait, so the work can go on after the view has gone. The store and
    // the settings must therefore outlive the save.
    StudentsViewModel* store = &self->m_students;
    Settings* settings = &self->m_settings;
    std::optional<QString> failure;
    try {
        if (!editing) {
            const Student created = co_await store->recordStore().createStudent(draft);
            // The choices are kept even if the view has gone in the meantime; only showing the new
            // student needs the view.
            rememberChoices(*settings, draft);
            if (self) {
                self->showCreated(created.id);
            }
        } else {
            // The draft is applied to the student the form was opened with, which supplies the id
            // and whatever the draft does not change.
            const Student updated = draft.editedStudent(*editing);
            co_await store->recordStore().updateStudent(updated);
            // An empty picture means that none was picked, so the stored photo is left as it is.
            if (!draft.selectedPhotoJpeg.isEmpty()) {
                co_await store->recordStore().setPhoto(updated.id, draft.selectedPhotoJpeg);
                co_await store->loadStudents();
            }
            // The class group belongs to the enrolment of the viewed year, not to the student, so
            // it is written separately; with no viewed year this step is skipped. An exception in
            // an earlier step skips it too.
            if (const auto year = store->viewedYearId()) {
                co_await store->recordStore().upsertEnrollment(updated.id, *year, draft.classGroup);
            }
        }
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    if (failure) {
        if (form) {
            // The form stays open with what was typed, and leaving the saving state lets the user
            // try again.
            form->showError(*failure);
            form->setSaving(false);
        } else if (self) {
            // The form went away with the window (a lock, a quit): the failure still shows.
            self->m_failure->report(*failure);
        }
        co_return;
    }
    if (form) {
        form->accept();
    }
}

// Enrols a student who already exists in the viewed year, in place of creating a double, then asks
// for that student to be opened. Without a viewed year it ends before the form enters its saving
// state.
QCoro::Task<> StudentsListView::enroll(
    QPointer<StudentsListView> self, QPointer<StudentFormDialog> form, QString studentId, StudentDraft draft)
{
    if (!self || !form) {
        co_return;
    }
    const auto year = self->m_students.viewedYearId();
    if (!year) {
        co_return;
    }
    form->setSaving(true);
    StudentsViewModel* store = &self->m_students;
    std::optional<QString> failure;
    try {
        co_await store->bulkStore().enrollExisting(studentId, *year, draft.classGroup, draft.branch);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    // All that follows uses the view, for the alert, the settings and the signal, so nothing more
    // can be done without it. The enrolment itself is not undone.
    if (!self) {
        co_return;
    }
    if (failure) {
        // The failure goes to the view's alert, so it shows even if the form has closed; a form
        // still open becomes usable again.
        self->m_failure->report(QStringLiteral("Inscription non créée : ") + *failure);
        if (form) {
            form->setSaving(false);
        }
        co_return;
    }
    rememberChoices(self->m_settings, draft);
    if (form) {
        form->accept();
    }
    // Only after a success are the filters cleared, so a failed enrolment leaves the list as the
    // user had it.
    self->m_settings.setString(StudentListSettings::groupsKey(), QString());
    self->m_settings.setBool(StudentListSettings::myOnlyKey(), false);
    self->m_settings.setBool(StudentListSettings::archivedKey(), false);
    Q_EMIT self->openStudentRequested(studentId, std::nullopt);
}

void StudentsListView::duplicate(const Student& student)
{
    runDuplicate(this, student);
}

// Creates a copy of the student and opens it for editing. `student` is taken by value, since the
// caller's reference may be gone after the first wait.
QCoro::Task<> StudentsListView::runDuplicate(QPointer<StudentsListView> self, Student student)
{
    if (!self) {
        co_return;
    }
    StudentsViewModel* store = &self->m_students;
    StudentDraft draft = StudentDraft::from(student);
    std::optional<Student> copy;
    std::optional<QString> failure;
    try {
        // The draft starts with the original's data, so it needs a code of its own before the copy
        // is created.
        draft.internalCode = co_await store->recordStore().generateCode(student.lastName, student.firstName);
        copy = co_await store->recordStore().createStudent(draft);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        // The form is not open yet, so the message goes through the bulk state from which the
        // action was started.
        self->m_bulk->setMessage(QStringLiteral("La duplication a échoué : ") + *failure);
        co_return;
    }
    // Without a failure both waits have finished, so `copy` holds a value. The copy is selected
    // first, then opened, so the list already stands on it behind the form.
    self->showCreated(copy->id);
    self->openEditForm(*copy);
}
