/*
 * Builds the widgets of the groups mode and fills them from the schedule's period slots.
 * buildGroupsPage() must run before the render methods, which use its widgets unchecked. The
 * user's choice is kept in m_selectedGroup, but the code reads it through currentGroup(), which
 * resolves it against a freshly computed group list. Choosing a group stores it and renders again;
 * loading new slots ends in finishLoad().
 */
#include "views/timetable/MyScheduleView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "models/programme/BranchCatalog.h"
#include "models/programme/StudyLevel.h"
#include "services/courses/CoursesViewModel.h"
#include "services/programme/YearService.h"
#include "services/timetable/ScheduleViewModel.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/timetable/ScheduleScreenParts.h"
#include "views/timetable/ScheduleScreenRules.h"
#include "views/timetable/ScheduleTexts.h"
#include "views/timetable/WeekGridView.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/TestId.h"

// The groups mode: the read-only week of each class group of the period, with its clashes.

QList<GroupTimetable::Group> MyScheduleView::groupList() const
{
    if (!m_context.schedule) {
        return {};
    }
    const auto yearId = m_context.yearId();
    YearService* years = m_context.years;
    return ScheduleScreenRules::groupList(
        m_context.schedule->periodSlots(), shownOptions(), [years, yearId](int option, int level) {
            // The level number becomes a text such as "BAC2" before it is looked up. Without a
            // year service, or for a level that text does not match, the option counts as having
            // one group.
            const auto studyLevel = StudyLevels::fromRaw(QStringLiteral("BAC") + QString::number(level));
            if (!years || !studyLevel) {
                return 1;
            }
            return years->groupCount(yearId, option, *studyLevel);
        });
}

std::optional<GroupTimetable::Group> MyScheduleView::currentGroup() const
{
    // The stored choice may no longer be in the list after the slots change, so it is matched
    // against the current list at each call.
    return ScheduleScreenRules::currentGroup(groupList(), m_selectedGroup);
}

QList<PeriodSlot> MyScheduleView::currentGroupSlots() const
{
    const auto group = currentGroup();
    if (!group || !m_context.schedule) {
        return {};
    }
    return ScheduleScreenRules::slotsIn(m_context.schedule->periodSlots(), *group);
}

void MyScheduleView::selectGroup(const GroupTimetable::Group& group)
{
    // The choice must be stored before rendering, which reads it back through currentGroup().
    m_selectedGroup = group;
    render();
}

// The parameters are held by value because the coroutine outlives the call that started it.
// `store` is a plain pointer and has to live until the load ends.
QCoro::Task<> MyScheduleView::loadGroups(QPointer<MyScheduleView> view, ScheduleViewModel* store, QString periodId)
{
    co_await store->loadPeriodSlots(periodId);
    // The view can be destroyed while the load is suspended; the QPointer is then null and the
    // result is dropped.
    if (view) {
        view->finishLoad();
    }
}

// The header's group picker, and the groups body: clashes, the read-only grid, the
// weekend and ungrouped notices.
void MyScheduleView::buildGroupsPage(QWidget* modeHolder)
{
    m_groupPicker = new QWidget(m_content);
    auto* groupLine = new QHBoxLayout(m_groupPicker);
    groupLine->setContentsMargins(0, 0, 0, 0);
    auto* groupLabel = new QLabel(QStringLiteral("Groupe :"), m_groupPicker);
    m_groupCombo = TestId::set(new QComboBox(m_groupPicker), QStringLiteral("schedule.toolbar.group"));
    m_groupCombo->setToolTip(QStringLiteral("Groupe affiché"));
    m_groupCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ClickableCursor::apply(m_groupCombo);
    groupLabel->setBuddy(m_groupCombo);
    groupLine->addWidget(groupLabel);
    groupLine->addWidget(m_groupCombo);
    // `activated` fires only for a choice made by the user, so refilling the combo box in
    // renderGroupPicker() does not start another render. The index refers to the order of
    // groupList(), which is computed again here; the range check covers a list that has become
    // shorter since the box was filled.
    connect(m_groupCombo, &QComboBox::activated, this, [this](int index) {
        const auto groups = groupList();
        if (index >= 0 && index < groups.size()) {
            selectGroup(groups.at(index));
        }
    });
    m_groupsBody = new QWidget(modeHolder);
    auto* groupsColumn = new QVBoxLayout(m_groupsBody);
    groupsColumn->setContentsMargins(0, 0, 0, 0);
    groupsColumn->setSpacing(12);
    m_groupsEmpty = TestId::set(new QLabel(QStringLiteral("Aucun créneau pour cette période."), m_groupsBody),
        QStringLiteral("schedule.groups.empty"));
    m_groupsEmpty->setAlignment(Qt::AlignCenter);
    m_groupsEmpty->setStyleSheet(ScheduleScreenParts::secondaryStyle());
    m_groupsEmpty->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The empty text and the grid below both stretch; renderGroups() shows exactly one of them,
    // which then takes the free height.
    groupsColumn->addWidget(m_groupsEmpty, 1);
    m_clashes = TestId::set(new QWidget(m_groupsBody), QStringLiteral("schedule.groups.clashes"));
    auto* clashLines = new QVBoxLayout(m_clashes);
    clashLines->setContentsMargins(0, 0, 0, 0);
    clashLines->setSpacing(2);
    m_clashes->hide();
    m_clashes->setToolTip(
        QStringLiteral("Ces cours du même groupe se déroulent en même temps — c'est permis, à vous de "
                       "juger s'il faut adapter l'horaire."));
    groupsColumn->addWidget(m_clashes);
    WeekGridView::Callbacks groupCallbacks;
    groupCallbacks.onOpenCourse = [this](const GridSlot& slot) {
        if (m_onOpenCourse) {
            m_onOpenCourse(slot.slot.courseId);
        }
    };
    m_groupGrid = new WeekGridView(*m_context.access, m_context.courses, groupCallbacks, 48, 44, m_groupsBody);
    TestId::set(m_groupGrid, QStringLiteral("schedule.groups.grid"));
    m_groupGrid->setReadOnly(true);
    m_groupGrid->setCanCreate(true);
    groupsColumn->addWidget(m_groupGrid, 1);
    m_groupWeekend = ScheduleScreenParts::symbolNotice(
        QStringLiteral("schedule.groups.weekend"), QStringLiteral("info.circle"), m_groupsBody);
    // The notice sits inside a parent widget, and that parent goes into the column; adding the
    // notice itself would pull it out of there.
    groupsColumn->addWidget(m_groupWeekend->parentWidget());
    m_orphans = ScheduleScreenParts::notice(QStringLiteral("schedule.groups.orphans"), m_groupsBody);
    groupsColumn->addWidget(m_orphans);
    m_modePages->addWidget(m_groupsBody);
}

void MyScheduleView::renderGroupPicker()
{
    const auto groupList = this->groupList();
    m_groupPicker->setVisible(!groupList.isEmpty());
    m_header->addWidget(m_groupPicker);
    // The box is refilled in the order of the list, since the `activated` handler turns an index
    // back into a group. Adding the first item to an empty box selects it, so the current group
    // has to be set after the loop.
    m_groupCombo->clear();
    const auto current = currentGroup();
    for (const auto& group : groupList) {
        m_groupCombo->addItem(ScheduleScreenRules::groupLabel(
            group, [](int option) { return BranchCatalog::current().info(option).code; }));
    }
    if (current) {
        m_groupCombo->setCurrentIndex(int(groupList.indexOf(*current)));
    }
}

void MyScheduleView::renderGroups()
{
    const auto group = currentGroup();
    const auto slots = currentGroupSlots();
    m_groupsEmpty->setVisible(!group);
    m_groupGrid->setVisible(group.has_value());
    QList<GridSlot> grids;
    QList<GroupTimetable::Entry> entries;
    QList<GridSlot> weekend;
    // Slots outside Monday to Friday still go to the grid and into the clash search; they are
    // collected a second time for the weekend notice.
    for (const PeriodSlot& slot : slots) {
        grids.append(slot.grid);
        entries.append(slot.entry);
        if (slot.grid.slot.dayOfWeek < 1 || slot.grid.slot.dayOfWeek > 5) {
            weekend.append(slot.grid);
        }
    }
    m_groupGrid->setTeachersByCourseId(
        m_context.courses ? m_context.courses->teacherAvatarsByCourseId() : QHash<QString, QList<TeacherAvatar>> {});
    // The grid is given its slots again only when they differ from those it holds, so a render
    // without changes leaves them alone.
    if (grids != m_groupGrid->gridSlots()) {
        m_groupGrid->setSlots(grids);
    }
    QStringList clashLines;
    // Without a group the list stays empty, and showClashes() then hides the whole area.
    if (group) {
        for (const GroupTimetable::Clash& clash : GroupTimetable::clashes(entries)) {
            clashLines.append(ScheduleScreenRules::clashText(clash, slots));
        }
    }
    showClashes(clashLines);
    ScheduleScreenParts::showNotice(
        m_groupWeekend, group && !weekend.isEmpty() ? ScheduleTexts::weekendNotice(weekend) : QString());
    // This notice looks at all slots of the period, not those of the chosen group, so it can
    // appear even when there is no group to show.
    const QString orphans
        = m_context.schedule ? ScheduleScreenRules::orphansNotice(m_context.schedule->periodSlots()) : QString();
    m_orphans->setText(orphans);
    m_orphans->setVisible(!orphans.isEmpty());
}

// One line per clash, each with its symbol; the column reads as one element whose
// name holds every line.
void MyScheduleView::showClashes(const QStringList& lines)
{
    // The cast relies on buildGroupsPage() having given this widget a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(m_clashes->layout());
    // takeAt() hands the item over to the caller, and deleting an item does not delete its widget.
    // Both are deleted, the widget first because it is reached through the item.
    while (QLayoutItem* item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& text : lines) {
        auto* row = new QWidget(m_clashes);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        auto* mark = new QLabel(row);
        // The symbol is as high as a line of text, and the top alignment keeps it beside the first
        // line when the text wraps.
        const int size = mark->fontMetrics().height();
        mark->setPixmap(Icons::drawn(QStringLiteral("info.circle"), Colours::secondary()).pixmap(size, size));
        line->addWidget(mark, 0, Qt::AlignTop);
        auto* label = new QLabel(text, row);
        // Plain text keeps characters such as "<" in a course name from being read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setStyleSheet(ScheduleScreenParts::secondaryStyle());
        line->addWidget(label, 1);
        column->addWidget(row);
    }
    m_clashes->setAccessibleName(lines.join(QLatin1Char('\n')));
    m_clashes->setVisible(!lines.isEmpty());
}
