/*
 * Keeps the window's navigation state and applies its rules: section changes go through setItem(),
 * and records are selected in the slot of their kind. Operations emit changed() last, so its slots
 * read a finished state, while sectionChanged() comes from inside setItem() and may arrive before
 * the rest has run. Opening a record of another year takes several calls: navigate() parks the
 * entry, the caller switches the year, yearChanged() drops the old selections and yearReloaded()
 * opens the entry.
 */
#include "views/shell/NavigationModel.h"

SidebarItem NavEntry::section(Kind kind)
{
    switch (kind) {
    case Kind::teacher:
        return SidebarItem::teachers;
    case Kind::course:
        return SidebarItem::courses;
    case Kind::unit:
        return SidebarItem::teachingUnits;
    case Kind::student:
        return SidebarItem::students;
    case Kind::session:
        return SidebarItem::attendance;
    case Kind::evaluation:
    case Kind::jurySession:
        return SidebarItem::grades;
    }
    return SidebarItem::dashboard;
}

QString NavEntry::kindWord(Kind kind)
{
    switch (kind) {
    case Kind::teacher:
        return QStringLiteral("Enseignant");
    case Kind::course:
        return QStringLiteral("Cours");
    case Kind::unit:
        return QStringLiteral("Unité d'enseignement");
    case Kind::student:
        return QStringLiteral("Étudiant");
    case Kind::session:
        return QStringLiteral("Séance");
    case Kind::evaluation:
        return QStringLiteral("Évaluation");
    case Kind::jurySession:
        return QStringLiteral("Jury");
    }
    return {};
}

NavigationModel::NavigationModel(QObject* parent)
    : QObject(parent)
{
}

SidebarItem NavigationModel::startupSection(const QString& setting)
{
    return SidebarItems::fromRawValue(setting).value_or(SidebarItem::dashboard);
}

double NavigationModel::initialSidebarWidth(double stored)
{
    return stored >= labelsWidth ? stored : compactWidth;
}

QDateTime NavigationModel::nextLocalDay(const QDateTime& now)
{
    // The step is taken on the local calendar date, not by adding 24 hours, so it holds at month
    // ends and when the clock changes: 31 January 23:50 gives 1 February 00:00:01.
    const QDateTime local = now.toLocalTime();
    return QDateTime(local.date().addDays(1), QTime(0, 0, 1));
}

double NavigationModel::settledSidebarWidth(double width)
{
    // 89 stays as it is, 90 and 123.5 settle at 88, and 124 is the first width kept again.
    if (width > compactWidth + 1 && width < labelsWidth) {
        return compactWidth;
    }
    return width;
}

std::optional<NavEntry> NavigationModel::currentEntry() const
{
    if (!m_item) {
        return std::nullopt;
    }
    // Zero or several ids give none, so a multiple selection is not a record that can go on the
    // back stack.
    const auto only = [](const QSet<QString>& set) {
        return set.size() == 1 ? std::optional<QString>(*set.begin()) : std::nullopt;
    };
    std::optional<QString> id;
    NavEntry::Kind kind = NavEntry::Kind::student;
    switch (*m_item) {
    case SidebarItem::students:
        kind = NavEntry::Kind::student;
        id = only(m_selections.students);
        break;
    case SidebarItem::teachers:
        kind = NavEntry::Kind::teacher;
        id = only(m_selections.teachers);
        break;
    case SidebarItem::teachingUnits:
        kind = NavEntry::Kind::unit;
        id = m_selections.unitId;
        break;
    case SidebarItem::courses:
        kind = NavEntry::Kind::course;
        id = only(m_selections.courses);
        break;
    case SidebarItem::attendance:
        kind = NavEntry::Kind::session;
        id = m_selections.sessionId;
        break;
    // The evaluation wins when both ids are set, as openEvaluationFromDashboard() can leave them,
    // since it does not clear the jury session.
    case SidebarItem::grades:
        if (m_selections.evaluationId) {
            kind = NavEntry::Kind::evaluation;
            id = m_selections.evaluationId;
        } else {
            kind = NavEntry::Kind::jurySession;
            id = m_selections.jurySessionId;
        }
        break;
    default:
        break;
    }
    if (!id) {
        return std::nullopt;
    }
    return NavEntry { kind, *id };
}

std::optional<QString> NavigationModel::selectedCourseId() const
{
    return m_selections.courses.size() == 1 ? std::optional<QString>(*m_selections.courses.begin()) : std::nullopt;
}

std::optional<QString> NavigationModel::selectedTeacherId() const
{
    return m_selections.teachers.size() == 1 ? std::optional<QString>(*m_selections.teachers.begin()) : std::nullopt;
}

void NavigationModel::appear(const QString& startupView, bool startOnSchedule)
{
    // The flag makes later calls do nothing. Both resume() overloads raise it too, so that a
    // restored place is not overwritten by the startup section.
    if (m_didSetInitialItem) {
        return;
    }
    m_didSetInitialItem = true;
    setItem(startOnSchedule ? SidebarItem::mySchedule : startupSection(startupView));
    // Emitted even when the startup section is the dashboard, which m_item holds from the start,
    // so that setItem() returned without a signal.
    Q_EMIT changed();
}

void NavigationModel::resume(SidebarItem item)
{
    m_didSetInitialItem = true;
    choose(item);
}

NavigationModel::Place NavigationModel::place() const
{
    return Place { m_item.value_or(SidebarItem::dashboard), m_selections, m_backStack };
}

void NavigationModel::resume(const Place& place)
{
    m_didSetInitialItem = true;
    // The selections first, so that the section's screen is made with them.
    m_selections = place.selections;
    m_backStack = place.backStack;
    setItem(place.item);
    Q_EMIT changed();
}

void NavigationModel::choose(std::optional<SidebarItem> item)
{
    m_backStack.clear();
    setItem(item);
    Q_EMIT changed();
}

void NavigationModel::show(std::optional<SidebarItem> item)
{
    setItem(item);
    Q_EMIT changed();
}

void NavigationModel::apply(const NavEntry& entry)
{
    // Emptied before the section changes and filled after it: a slot on sectionChanged() sees this
    // kind's selection empty, one on changed() sees the entry selected.
    clearSelectionOf(entry.kind);
    setItem(NavEntry::section(entry.kind));
    select(entry);
    Q_EMIT changed();
}

void NavigationModel::openInPlace(const NavEntry& entry)
{
    if (const std::optional<NavEntry> current = currentEntry()) {
        m_backStack.append(*current);
    }
    apply(entry);
}

std::optional<NavigationModel::YearSwitch> NavigationModel::navigate(const NavEntry& entry,
    const QString& yearId,
    const std::optional<QString>& yearOnScreen,
    const std::optional<QString>& activeYearId)
{
    if (yearOnScreen && *yearOnScreen == yearId) {
        openInPlace(entry);
        return std::nullopt;
    }
    // One entry can wait: a second call before yearReloaded() replaces the first.
    m_pending = entry;
    Q_EMIT changed();
    // An empty YearSwitch asks for the active year, whereas the nullopt returned above means that
    // no switch is needed. With y1 on screen and y2 active, an entry of y2 gives an empty
    // YearSwitch and one of y3 gives y3.
    if (activeYearId && *activeYearId == yearId) {
        return YearSwitch { std::nullopt };
    }
    return YearSwitch { yearId };
}

void NavigationModel::back()
{
    if (m_backStack.isEmpty()) {
        return;
    }
    // takeLast() removes the entry before apply() emits its signals. The record being left is not
    // pushed, so there is no way forward again.
    apply(m_backStack.takeLast());
}

void NavigationModel::openEvaluationFromDashboard(const QString& evaluationId)
{
    // Selected before the section changes, so that a screen built on sectionChanged() already
    // finds this evaluation. The back stack is left alone.
    m_selections.evaluationId = evaluationId;
    setItem(SidebarItem::grades);
    Q_EMIT changed();
}

void NavigationModel::yearChanged()
{
    // Teachers, units, reports and rooms keep their selection across years. When this runs before
    // yearReloaded(), a student or course of the old year is no longer the current entry and is
    // not pushed as the waiting entry opens.
    m_selections.students.clear();
    m_selections.courses.clear();
    m_selections.sessionId.reset();
    m_selections.evaluationId.reset();
    m_selections.jurySessionId.reset();
    Q_EMIT changed();
}

void NavigationModel::yearReloaded()
{
    if (!m_pending) {
        return;
    }
    // Copied and cleared before opening: openInPlace() emits signals, and a slot that calls back
    // in here must find nothing waiting.
    const NavEntry entry = *m_pending;
    m_pending.reset();
    openInPlace(entry);
}

SidebarItem NavigationModel::section(CreateKind kind)
{
    switch (kind) {
    case CreateKind::student:
        return SidebarItem::students;
    case CreateKind::teacher:
        return SidebarItem::teachers;
    case CreateKind::course:
        return SidebarItem::courses;
    case CreateKind::teachingUnit:
        return SidebarItem::teachingUnits;
    case CreateKind::evaluation:
    case CreateKind::jury:
        return SidebarItem::grades;
    case CreateKind::attendance:
        return SidebarItem::attendance;
    case CreateKind::report:
        return SidebarItem::reminders;
    }
    return SidebarItem::dashboard;
}

void NavigationModel::routeCreate(CreateKind kind)
{
    // The flag goes up after the section change, so slots on sectionChanged() do not see it yet;
    // those on changed() do.
    setItem(section(kind));
    m_pendingCreate[static_cast<int>(kind)] = true;
    Q_EMIT changed();
}

bool NavigationModel::takePendingCreate(CreateKind kind)
{
    bool& flag = m_pendingCreate[static_cast<int>(kind)];
    const bool was = flag;
    flag = false;
    return was;
}

void NavigationModel::setSelections(const NavSelections& selections)
{
    // Equal selections end here, which stops the loop when a list writes back the selection the
    // model has just given it.
    if (selections == m_selections) {
        return;
    }
    m_selections = selections;
    Q_EMIT changed();
}

void NavigationModel::setSearchText(const QString& text)
{
    if (text == m_searchText) {
        return;
    }
    m_searchText = text;
    Q_EMIT changed();
}

void NavigationModel::prune(const std::function<bool(NavEntry::Kind, const QString&)>& exists)
{
    const auto keep = [&](QSet<QString>& set, NavEntry::Kind kind) {
        for (auto it = set.begin(); it != set.end();) {
            it = exists(kind, *it) ? std::next(it) : set.erase(it);
        }
    };
    const auto keepOne = [&](std::optional<QString>& id, NavEntry::Kind kind) {
        if (id && !exists(kind, *id)) {
            id.reset();
        }
    };
    keep(m_selections.students, NavEntry::Kind::student);
    keep(m_selections.courses, NavEntry::Kind::course);
    keepOne(m_selections.unitId, NavEntry::Kind::unit);
    keepOne(m_selections.sessionId, NavEntry::Kind::session);
    keepOne(m_selections.evaluationId, NavEntry::Kind::evaluation);
    keep(m_selections.teachers, NavEntry::Kind::teacher);
    Q_EMIT changed();
}

void NavigationModel::setItem(std::optional<SidebarItem> item)
{
    // Showing the section already on screen keeps its search text and sends no sectionChanged().
    if (item == m_item) {
        return;
    }
    m_item = item;
    // Leaving a section empties the search. Each section keeps its own selection, so
    // that coming back finds the record being worked on; a record that goes meanwhile
    // drops out of it (the lists and the existence checks).
    m_searchText.clear();
    Q_EMIT sectionChanged(item);
}

void NavigationModel::clearSelectionOf(NavEntry::Kind kind)
{
    switch (kind) {
    case NavEntry::Kind::teacher:
        m_selections.teachers.clear();
        break;
    case NavEntry::Kind::course:
        m_selections.courses.clear();
        break;
    case NavEntry::Kind::unit:
        m_selections.unitId.reset();
        break;
    case NavEntry::Kind::student:
        m_selections.students.clear();
        break;
    case NavEntry::Kind::session:
        m_selections.sessionId.reset();
        break;
    case NavEntry::Kind::evaluation:
    case NavEntry::Kind::jurySession:
        // Both ids go, whichever kind is opened: currentEntry() prefers the evaluation, so one
        // left behind would hide a jury session selected next.
        m_selections.evaluationId.reset();
        m_selections.jurySessionId.reset();
        break;
    }
}

void NavigationModel::select(const NavEntry& entry)
{
    switch (entry.kind) {
    case NavEntry::Kind::teacher:
        m_selections.teachers = { entry.id };
        break;
    case NavEntry::Kind::course:
        m_selections.courses = { entry.id };
        break;
    case NavEntry::Kind::unit:
        m_selections.unitId = entry.id;
        break;
    case NavEntry::Kind::student:
        m_selections.students = { entry.id };
        break;
    case NavEntry::Kind::session:
        m_selections.sessionId = entry.id;
        break;
    case NavEntry::Kind::evaluation:
        m_selections.evaluationId = entry.id;
        break;
    case NavEntry::Kind::jurySession:
        m_selections.jurySessionId = entry.id;
        break;
    }
}
