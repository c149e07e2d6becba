/*
 * Shows the store's teaching units as a filtered list grouped by level, with a filter panel, a
 * search field, an add button and a context menu. Filters and open groups live in Settings: the
 * controls write a key there, and the change signal leads back to refresh(), which rebuilds the
 * rows from filteredUnits(). Changes in the store, in the editing rights and in the active options
 * take the same road. The selection is kept by unit id, apart from the list's current row, so it
 * survives these rebuilds. Creating and editing go through a form dialog.
 */
#include "views/courses/TeachingUnitsView.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "models/programme/BranchCatalog.h"
#include "platform/AppError.h"
#include "platform/Settings.h"
#include "services/access/CurrentTeacher.h"
#include "services/access/EditAccess.h"
#include "services/core/AppNotifications.h"
#include "services/core/LoadGuard.h"
#include "services/courses/CoursesViewModel.h"
#include "services/programme/ActiveOptions.h"
#include "views/courses/TeachingUnitFormDialog.h"
#include "views/courses/TeachingUnitListModel.h"
#include "views/lists/CollapsibleGroupHeader.h"
#include "views/lists/ExpandedGroups.h"
#include "views/lists/FilterChip.h"
#include "views/lists/FiltersButton.h"
#include "views/lists/GroupedListKeys.h"
#include "views/lists/ListWithRoomBelow.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/FloatingActionButton.h"
#include "views/widgets/PopoverSectionLabel.h"
#include "views/widgets/TestId.h"

namespace {

const QString levelKey = QStringLiteral("filter.units.level");
const QString branchKey = QStringLiteral("filter.units.branch");
const QString archivedKey = QStringLiteral("filter.units.archived");
const QString mineKey = QStringLiteral("filter.units.myOnly");
const QString expandedKey = QStringLiteral("units.expandedLevels");
const QString unitsTable = QStringLiteral("teaching_units");

// Pairs each archive filter with its stored text. archivedFilter() reads the table from text to
// value and the filter chips from value to text, so a new state needs an entry here for both
// directions to work.
const QList<std::pair<TeachingUnitsView::ArchivedFilter, QString>>& archivedTexts()
{
    static const QList<std::pair<TeachingUnitsView::ArchivedFilter, QString>> texts {
        { TeachingUnitsView::ArchivedFilter::Active, QStringLiteral("active") },
        { TeachingUnitsView::ArchivedFilter::All, QStringLiteral("all") },
        { TeachingUnitsView::ArchivedFilter::Archived, QStringLiteral("archived") },
    };
    return texts;
}

// Decides whether the stored option narrows the list. Numbers below 1 mean no option. A number
// that is not among the active branches is ignored, unless that list is empty, when any positive
// number counts: 3 is ignored with branches 1 and 2, but applies when no branches are listed.
bool optionFilterApplies(qint64 branch, const ActiveOptions& options)
{
    return branch >= 1 && (options.branches().isEmpty() || options.branches().contains(Branch { int(branch) }));
}

} // namespace

TeachingUnitsView::ArchivedFilter TeachingUnitsView::archivedFilter(const Settings& settings)
{
    const QString raw = settings.stringValue(archivedKey, QString());
    for (const auto& [filter, text] : archivedTexts()) {
        if (text == raw) {
            return filter;
        }
    }
    // A missing or unknown text matches no entry and falls back to showing active units.
    return ArchivedFilter::Active;
}

// Must test the same keys that resetFilters() clears, or the filter button would still be marked
// after a reset. The search text and the open groups do not count as filters.
bool TeachingUnitsView::hasActiveFilters(const Settings& settings, const ActiveOptions& options)
{
    return archivedFilter(settings) != ArchivedFilter::Active
        || StudyLevels::fromRaw(settings.stringValue(levelKey, QString())).has_value()
        || optionFilterApplies(settings.intValue(branchKey, 0), options) || settings.boolValue(mineKey, false);
}

// Writes the neutral value of each filter. No refresh is called here, because the view listens to
// Settings::changed.
void TeachingUnitsView::resetFilters(Settings& settings)
{
    settings.setString(archivedKey, QStringLiteral("active"));
    settings.setString(levelKey, QString());
    settings.setInt(branchKey, 0);
    settings.setBool(mineKey, false);
}

TeachingUnitsView::TeachingUnitsView(CoursesViewModel& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_settings(store.settings())
    , m_failure(new FailureAlert(this))
{
    setObjectName(QStringLiteral("units.list"));
    setWindowTitle(QStringLiteral("Unités d'enseignement"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 5, 12, 5);
    row->setSpacing(6);
    m_filters = new FiltersButton(
        QStringLiteral("units.list.filters"),
        QStringLiteral("Filtres"),
        QStringLiteral("Filtres"),
        320,
        true,
        [this]() { return makeFiltersContent(); },
        bar);
    connect(m_filters, &FiltersButton::resetRequested, this, [this]() { resetFilters(m_settings); });
    row->addWidget(m_filters);
    row->addStretch(1);
    m_search = TestId::set(new QLineEdit(bar), QStringLiteral("units.list.search"));
    m_search->setPlaceholderText(QStringLiteral("Rechercher"));
    m_search->setClearButtonEnabled(true);
    m_search->setMaximumWidth(220);
    row->addWidget(m_search);
    column->addWidget(bar);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    m_stack = new QStackedWidget(this);
    m_emptyHolder = new QWidget(m_stack);
    (new QVBoxLayout(m_emptyHolder))->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_emptyHolder);
    m_list = TestId::set(new ListWithRoomBelow(m_stack), QStringLiteral("units.list.view"));
    m_model = new TeachingUnitListModel(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new TeachingUnitRowDelegate(m_list));
    GroupedListKeys::install(m_list);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    m_stack->addWidget(m_list);
    column->addWidget(m_stack, 1);
    // Lies over the viewport as its child and belongs to no layout, so refresh() and resizeEvent()
    // have to size it by hand.
    m_noResults = new EmptyState(QStringLiteral("magnifyingglass"),
        QStringLiteral("Aucun résultat"),
        QStringLiteral("Modifiez votre recherche ou les filtres."),
        {},
        {},
        QStringLiteral("nav.empty-state.action"),
        m_list->viewport());
    m_noResults->setObjectName(QStringLiteral("units.list.no-results"));
    m_noResults->hide();

    m_fab = new FloatingActionButton(QStringLiteral("units.list.add"),
        Colours::named(Colours::Named::Teal),
        QStringLiteral("Ajouter une unité d'enseignement"),
        QStringLiteral("plus"),
        16,
        m_settings,
        this);
    connect(m_fab, &QAbstractButton::clicked, this, &TeachingUnitsView::openCreateSheet);

    // Ignores the current-row changes that refresh() causes while it replaces the rows; otherwise
    // a rebuild could overwrite the selection. Outside a rebuild, an invalid index yields an empty
    // id, which clears the selection.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (m_updating) {
            return;
        }
        const QString id = current.data(TeachingUnitListModel::IdRole).toString();
        setSelectedUnitId(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    });
    connect(m_list, &QListView::doubleClicked, this, [this]() {
        if (!m_selected) {
            return;
        }
        // Edits the selected unit, found again in the filtered list so that the form gets its
        // present data. A selected unit that the filters hide opens nothing, and the right is
        // asked for this unit, not just for the table.
        for (const TeachingUnit& unit : filteredUnits()) {
            if (unit.id == *m_selected && m_store.access().canEditShared(unitsTable, unit.id)) {
                openEditSheet(unit);
                return;
            }
        }
    });
    connect(m_list, &QListView::customContextMenuRequested, this, &TeachingUnitsView::showContextMenu);
    connect(m_search, &QLineEdit::textChanged, this, &TeachingUnitsView::refresh);
    connect(&store, &CoursesViewModel::teachingUnitsChanged, this, &TeachingUnitsView::refresh);
    connect(&store, &CoursesViewModel::coursesChanged, this, &TeachingUnitsView::refresh);
    connect(&store, &CoursesViewModel::teamsChanged, this, &TeachingUnitsView::refresh);
    connect(&store.access(), &EditAccess::snapshotChanged, this, &TeachingUnitsView::refresh);
    connect(&store.access(), &EditAccess::contextChanged, this, &TeachingUnitsView::refresh);
    connect(&store.options(), &ActiveOptions::branchesChanged, this, &TeachingUnitsView::refresh);
    // Chips and group headers write their setting and leave the redraw to this connection. Keys
    // outside the filters and the open groups are ignored.
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key.startsWith(QLatin1String("filter.units.")) || key == expandedKey) {
            refresh();
        }
    });
    // The connection is kept so that placeInWindow() can cut this one link and leave the others in
    // place.
    m_createCommand
        = connect(&AppNotifications::shared(), &AppNotifications::quillbrookCreateTeachingUnit, this, [this]() {
              if (m_store.access().canEditShared(unitsTable)) {
                  openCreateSheet();
              }
          });
    // Has to come last: refresh() uses the stack, the model, the filter button and the add button
    // made above.
    refresh();
}

void TeachingUnitsView::placeInWindow()
{
    m_search->hide();
    disconnect(m_createCommand);
}

void TeachingUnitsView::setSearchText(const QString& text)
{
    // Even when hidden, the field remains the holder of the search text that filteredUnits() and
    // refresh() read. Its textChanged signal starts the refresh, and setting an equal text does
    // not emit it.
    m_search->setText(text);
}

// Reads the filters from the settings on each call and keeps a unit only if it passes all of them,
// in the store's order. With level and option both set, for instance, a unit of the right level
// but another option is left out.
QList<TeachingUnit> TeachingUnitsView::filteredUnits() const
{
    const ArchivedFilter archived = archivedFilter(m_settings);
    const auto level = StudyLevels::fromRaw(m_settings.stringValue(levelKey, QString()));
    const qint64 branch = m_settings.intValue(branchKey, 0);
    const bool byOption = optionFilterApplies(branch, m_store.options());
    const bool mine = m_settings.boolValue(mineKey, false);
    // A unit has no teacher of its own here: it counts as the user's when at least one of its
    // courses is among the personal ones. Courses without a unit add nothing, so a user with no
    // such course gets an empty list.
    QSet<QString> myUnits;
    if (mine) {
        const QSet<QString> myCourses = m_store.personalTeacherCourseIds();
        for (const Course& course : m_store.courses()) {
            if (course.teachingUnitId && myCourses.contains(course.id)) {
                myUnits.insert(*course.teachingUnitId);
            }
        }
    }
    const QString search = m_search->text();
    QList<TeachingUnit> out;
    for (const TeachingUnit& unit : m_store.teachingUnits()) {
        if ((archived == ArchivedFilter::Active && unit.isArchived)
            || (archived == ArchivedFilter::Archived && !unit.isArchived)) {
            continue;
        }
        if (level && unit.studyLevel != level) {
            continue;
        }
        // With an option chosen, units that have no branch are left out as well.
        if (byOption && (!unit.branch || unit.branch->number != branch)) {
            continue;
        }
        if (mine && !myUnits.contains(unit.id)) {
            continue;
        }
        // A match in either the code or the name is enough, whatever the case: "mat" finds a unit
        // with the code "MAT1".
        if (!search.isEmpty() && !unit.code.contains(search, Qt::CaseInsensitive)
            && !unit.name.contains(search, Qt::CaseInsensitive)) {
            continue;
        }
        out.append(unit);
    }
    return out;
}

void TeachingUnitsView::setSelectedUnitId(const std::optional<QString>& id)
{
    // Stops the round trip between the list and its listeners: setting the id that is already
    // selected neither refreshes nor emits.
    if (id == m_selected) {
        return;
    }
    // Set before the group is opened, because writing the expanded setting can already run
    // refresh(), which reads m_selected to restore the current row.
    m_selected = id;
    // A unit selected from elsewhere opens its group.
    if (id && m_search->text().isEmpty()) {
        // Skipped during a search, when refresh() collapses no group anyway. A unit that the
        // filters hide is in none of these groups, so nothing is opened for it.
        const auto groups
            = StudyLevels::grouped<TeachingUnit>(filteredUnits(), [](const TeachingUnit& u) { return u.studyLevel; });
        QSet<QString> expanded = ExpandedGroups::decode(m_settings.stringValue(expandedKey, QString()));
        for (const auto& group : groups) {
            const bool holds = std::any_of(
                group.items.begin(), group.items.end(), [&](const TeachingUnit& u) { return u.id == *id; });
            if (holds && !expanded.contains(group.title)) {
                expanded.insert(group.title);
                m_settings.setString(expandedKey, ExpandedGroups::encode(expanded));
            }
        }
    }
    // The list is brought up to date before the signal, so that listeners find it showing the new
    // selection.
    refresh();
    Q_EMIT selectedUnitIdChanged();
}

// Rebuilds everything that depends on the store, the rights, the settings or the search text:
// rows, group headers, current row, empty page and buttons. It takes no hint of what changed, so
// any signal can be connected to it.
void TeachingUnitsView::refresh()
{
    const bool searching = !m_search->text().isEmpty();
    const QList<TeachingUnit> units = filteredUnits();
    const QSet<QString> expanded = ExpandedGroups::decode(m_settings.stringValue(expandedKey, QString()));
    QList<TeachingUnitListModel::Group> groups;
    for (const auto& section :
        StudyLevels::grouped<TeachingUnit>(units, [](const TeachingUnit& u) { return u.studyLevel; })) {
        // A group is collapsed unless its title is in the stored set. A search opens every group
        // without touching that set, so the earlier state returns once the field is cleared.
        groups.append({ section.level, section.title, section.items, !searching && !expanded.contains(section.title) });
    }
    // Stays set until the current row is restored, so that neither the new content nor
    // setCurrentIndex() is taken for a choice by the user.
    m_updating = true;
    m_model->setContent(groups, m_store.courses());
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row);
        if (!index.data(TeachingUnitListModel::IsHeaderRole).toBool()) {
            continue;
        }
        const QString title = index.data(TeachingUnitListModel::TitleRole).toString();
        // Header rows carry a real widget, made anew on each refresh because the rows and their
        // counts may have changed. The view takes ownership of it through setIndexWidget().
        auto* header = new CollapsibleGroupHeader(index.data(TeachingUnitListModel::TestIdRole).toString(),
            title,
            index.data(TeachingUnitListModel::CountLabelRole).toString(),
            index.data(TeachingUnitListModel::CollapsedRole).toBool(),
            searching);
        header->leaveKeyboardToList();
        // The title is captured by value because the header outlives this loop. The set is read
        // again at the click, so groups toggled in the meantime keep their state.
        connect(header, &CollapsibleGroupHeader::toggleRequested, this, [this, title]() {
            m_settings.setString(
                expandedKey, ExpandedGroups::toggled(m_settings.stringValue(expandedKey, QString()), title));
        });
        m_list->setIndexWidget(index, header);
    }
    // Rows move between rebuilds, so the current one is looked up by id. If the unit is filtered
    // out, m_selected is kept, and the row becomes current again when the unit returns.
    if (m_selected) {
        const int row = m_model->rowOf(*m_selected);
        if (row >= 0) {
            m_list->setCurrentIndex(m_model->index(row));
        }
    }
    m_updating = false;

    const bool canCreate = m_store.access().canEditShared(unitsTable);
    // Looks at the store's units, not the filtered ones, so a search without matches does not
    // bring up the page for an empty list.
    const bool anyActive = std::any_of(m_store.teachingUnits().begin(),
        m_store.teachingUnits().end(),
        [](const TeachingUnit& u) { return !u.isArchived; });
    // The empty page appears when no active unit exists and the archive filter is at its default.
    // With archived units only, "active" shows that page, while "all" or "archived" keeps the
    // list.
    if (anyActive || archivedFilter(m_settings) != ArchivedFilter::Active) {
        m_stack->setCurrentWidget(m_list);
    } else {
        // The page is rebuilt because its button depends on the present right to create. A layout
        // item does not own its widget, so both are deleted; on the first pass there is nothing to
        // take.
        QLayoutItem* old = m_emptyHolder->layout()->takeAt(0);
        if (old) {
            delete old->widget();
            delete old;
        }
        auto* empty = new EmptyState(QStringLiteral("books.vertical.fill"),
            QStringLiteral("Aucune unité d'enseignement"),
            QStringLiteral("Ajoutez votre première UE pour commencer."),
            canCreate ? QStringLiteral("Ajouter une UE") : QString(),
            canCreate ? std::function<void()>([this]() { openCreateSheet(); }) : std::function<void()>(),
            QStringLiteral("nav.empty-state.action"),
            m_emptyHolder);
        empty->setObjectName(QStringLiteral("units.list.empty"));
        m_emptyHolder->layout()->addWidget(empty);
        m_stack->setCurrentWidget(m_emptyHolder);
    }
    // Reserved for the list page: the empty page has its own message, and the two never show
    // together.
    m_noResults->setVisible(m_stack->currentWidget() == m_list && units.isEmpty());
    m_noResults->resize(m_list->viewport()->size());
    m_filters->setHasActiveFilters(hasActiveFilters(m_settings, m_store.options()));
    // Visibility is set before placeFab(), which reads it to decide how much room to leave below
    // the rows.
    m_fab->setVisible(canCreate);
    placeFab();
}

// Builds the menu from the row under the pointer, which need not be the selected one. A point off
// the rows gives no id, and without a unit no menu appears.
void TeachingUnitsView::showContextMenu(const QPoint& at)
{
    const QModelIndex index = m_list->indexAt(at);
    const QString id = index.data(TeachingUnitListModel::IdRole).toString();
    const auto unit = m_store.teachingUnit(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    if (!unit) {
        return;
    }
    QMenu menu(this);
    if (m_store.access().canEditShared(unitsTable, unit->id)) {
        QAction* edit = menu.addAction(Icons::icon(QStringLiteral("pencil")), QStringLiteral("Modifier"));
        edit->setObjectName(TestId::id({ QStringLiteral("units.list.edit"), unit->id }));
        // The action holds its own copy of the unit, so it does not depend on the row or the store
        // entry staying the same while the menu is open.
        connect(edit, &QAction::triggered, this, [this, u = *unit]() { openEditSheet(u); });
    }
    // Duplicating creates a new unit, so it asks for the right on the table, whereas editing above
    // asks for the right on this unit.
    if (m_store.access().canEditShared(unitsTable)) {
        menu.addSeparator();
        QAction* copy = menu.addAction(Icons::icon(QStringLiteral("doc.on.doc")), QStringLiteral("Dupliquer"));
        copy->setObjectName(TestId::id({ QStringLiteral("units.list.duplicate"), unit->id }));
        connect(copy, &QAction::triggered, this, [this, u = *unit]() { duplicate(u); });
    }
    if (!menu.actions().isEmpty()) {
        menu.exec(m_list->viewport()->mapToGlobal(at));
    }
}

// Takes the unit by value because a coroutine's reference parameters could dangle once it is
// suspended. The ticket is tested after the wait, both on success and on failure, before this view
// is used again.
QCoro::Task<> TeachingUnitsView::duplicate(TeachingUnit unit)
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    try {
        const TeachingUnit copy = co_await m_store.unitWrites().duplicateTeachingUnit(unit);
        if (!ticket) {
            co_return;
        }
        // Selecting comes first, so that the copy is already the current unit behind the form.
        setSelectedUnitId(copy.id);
        openEditSheet(copy);
    } catch (const std::exception& error) {
        if (ticket) {
            m_failure->report(QStringLiteral("Unité non dupliquée : ") + AppError::messageOf(error));
        }
    }
}

// Opens the form without a unit, which makes it a creation. The right is not tested here: the
// create command checks it beforehand, and the add button is hidden without it.
void TeachingUnitsView::openCreateSheet()
{
    TeachingUnitFormDialog::open(m_store, std::nullopt, this);
}

void TeachingUnitsView::openEditSheet(const TeachingUnit& unit)
{
    TeachingUnitFormDialog::open(m_store, unit, this);
}

// Builds the panel's content without a parent, leaving ownership to the caller. Each chip is
// stored with a test that reads the settings; a click writes a setting, and sync() then runs the
// tests again, so the chips of a row cannot disagree with what is stored.
QWidget* TeachingUnitsView::makeFiltersContent()
{
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const QColor accent = content->palette().highlight().color();
    QList<std::pair<FilterChip*, std::function<bool()>>> chips;
    const auto addRow = [&](const QString& title) {
        column->addWidget(new PopoverSectionLabel(title, content));
        auto* line = new QHBoxLayout();
        line->setSpacing(6);
        column->addLayout(line);
        return line;
    };
    const auto addChip = [&](QHBoxLayout* line,
                             const QString& text,
                             const QColor& colour,
                             const QString& id,
                             std::function<bool()> selected,
                             std::function<void()> action) {
        auto* chip = new FilterChip(false, text, colour, id, content);
        line->addWidget(chip);
        chips.append({ chip, selected });
        // The content widget is the context of the connection, so the link ends with the panel
        // even though the view lives on.
        connect(chip, &FilterChip::clicked, content, action);
    };

    QHBoxLayout* show = addRow(QStringLiteral("Afficher"));
    const QList<std::pair<ArchivedFilter, QString>> archiveChips {
        { ArchivedFilter::Active, QStringLiteral("Actives") },
        { ArchivedFilter::All, QStringLiteral("Toutes") },
        { ArchivedFilter::Archived, QStringLiteral("Archivées") },
    };
    for (const auto& [filter, text] : archiveChips) {
        // Copied into a plain variable because lambdas cannot capture structured bindings before
        // C++20.
        const ArchivedFilter f = filter;
        QString raw;
        for (const auto& [k, t] : archivedTexts()) {
            if (k == f) {
                raw = t;
            }
        }
        addChip(
            show,
            text,
            accent,
            TestId::id({ QStringLiteral("units.list.filters.archived"), raw }),
            [this, f]() { return archivedFilter(m_settings) == f; },
            [this, raw]() { m_settings.setString(archivedKey, raw); });
    }
    show->addStretch(1);

    QHBoxLayout* levels = addRow(QStringLiteral("Classe"));
    // Selected whenever the stored text is not a known level, which is also when filteredUnits()
    // applies no level filter.
    addChip(
        levels,
        QStringLiteral("Tous"),
        accent,
        QStringLiteral("units.list.filters.level.all"),
        [this]() { return !StudyLevels::fromRaw(m_settings.stringValue(levelKey, QString())); },
        [this]() { m_settings.setString(levelKey, QString()); });
    for (StudyLevel level : StudyLevels::all()) {
        const QString raw = StudyLevels::rawText(level);
        addChip(
            levels,
            StudyLevels::sectionTitle(level),
            TeachingUnitRowDelegate::levelColour(level),
            TestId::id({ QStringLiteral("units.list.filters.level"), raw.toLower() }),
            [this, raw]() { return m_settings.stringValue(levelKey, QString()) == raw; },
            [this, raw]() { m_settings.setString(levelKey, raw); });
    }
    levels->addStretch(1);

    QHBoxLayout* options = addRow(QStringLiteral("Option"));
    addChip(
        options,
        QStringLiteral("Toutes"),
        accent,
        QStringLiteral("units.list.filters.option.all"),
        [this]() { return m_settings.intValue(branchKey, 0) <= 0; },
        [this]() { m_settings.setInt(branchKey, 0); });
    for (const Branch& branch : m_store.options().filterChoices()) {
        const int number = branch.number;
        const BranchInfo info = BranchCatalog::current().info(number);
        // The chip takes the option's own colour; if that text cannot be read, the general
        // fallback colour is used, with grey behind it.
        addChip(
            options,
            info.code,
            Colours::fromHex(info.color)
                .value_or(Colours::fromHex(Colours::fallbackHex(), Colours::named(Colours::Named::Grey))),
            TestId::id({ QStringLiteral("units.list.filters.option"), QString::number(number) }),
            [this, number]() { return m_settings.intValue(branchKey, 0) == number; },
            [this, number]() { m_settings.setInt(branchKey, number); });
    }
    options->addStretch(1);

    const std::optional<QString> teacher = CurrentTeacher::id();
    // Without a current teacher the row for the user's own units is not offered.
    if (teacher && !teacher->isEmpty()) {
        auto* line = new QFrame(content);
        line->setFrameShape(QFrame::HLine);
        column->addWidget(line);
        auto* mine = TestId::set(
            new QCheckBox(QStringLiteral("Mes UEs uniquement"), content), QStringLiteral("units.list.filters.mine"));
        // Set before the connection is made, so that building the panel does not write the
        // setting.
        mine->setChecked(m_settings.boolValue(mineKey, false));
        connect(mine, &QCheckBox::toggled, content, [this](bool on) { m_settings.setBool(mineKey, on); });
        column->addWidget(mine);
    }
    // Copies the list of chips, since the local one is gone when the settings change later.
    const auto sync = [chips]() {
        for (const auto& [chip, selected] : chips) {
            chip->setSelected(selected());
        }
    };
    sync();
    connect(&m_settings, &Settings::changed, content, [sync](const QString& key) {
        if (key.startsWith(QLatin1String("filter.units."))) {
            sync();
        }
    });
    return content;
}

void TeachingUnitsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_noResults->resize(m_list->viewport()->size());
    // A list laid out from top to bottom lays its rows out again only when its height
    // changes: narrowed alone, it would keep its rows and headers at their old width.
    if (event->size().width() != event->oldSize().width()) {
        // The width is compared because a change of height alone needs no help here.
        m_list->doItemsLayout();
    }
    placeFab();
}

// Puts the button in the bottom right corner, above the list. In a view of 400 by 600 with a hint
// of 56 by 56, it lands at 344, 544. Called after each resize and refresh, as no layout holds it.
void TeachingUnitsView::placeFab()
{
    const QSize hint = m_fab->sizeHint();
    m_fab->resize(hint);
    m_fab->move(width() - hint.width(), height() - hint.height());
    m_fab->raise();
    // The last rows can scroll above the button.
    m_list->setRoomBelow(m_fab->isHidden() ? 0 : hint.height());
}
