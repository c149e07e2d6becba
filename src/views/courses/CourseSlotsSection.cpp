/*
 * Builds the weekly slots of a course as a tree of widgets, all within the constructor: rows for
 * the viewed year, a folded list for the other years, then a bar of actions when access rights
 * allow one. A row is a focusable button whose click, context menu and keys lead to the callbacks
 * held in m_actions, with the section as their host. The two view models supply rights, periods,
 * exceptions and groups. Nothing here subscribes to them, so rows stay as they were built, while
 * the handlers look up period names and slot lists again when they fire.
 */
#include "views/courses/CourseSlotsSection.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/programme/BranchCatalog.h"
#include "services/access/EditAccess.h"
#include "services/courses/CoursesViewModel.h"
#include "services/timetable/ScheduleViewModel.h"
#include "views/courses/CourseDetailParts.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/CohortPills.h"
#include "views/widgets/FlowLayout.h"
#include "views/widgets/TestId.h"

using namespace CourseDetailParts;

namespace {

// A slot row: the whole row is one button (Return or Space opens the slot, the menu
// key or Maj+F10 its menu), drawn as its children with a focus mark.
class SlotRowButton : public QAbstractButton
{
public:
    SlotRowButton()
    {
        // Tab and mouse clicks both give focus; without it keyPressEvent would receive nothing and
        // the focus mark would not show.
        setFocusPolicy(Qt::StrongFocus);
        // A button would keep its one-line width; the row's texts go on to a second line instead.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    // The size comes from the layout that slotRow installs on the row. Until that layout exists,
    // both hints fall back to the base class.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint(); }
    QSize minimumSizeHint() const override
    {
        return layout() ? layout()->minimumSize() : QAbstractButton::minimumSizeHint();
    }

protected:
    // QAbstractButton leaves painting to its subclasses. The labels inside paint themselves, so
    // this adds just the focus ring. The 2-pixel pen straddles its path, hence the inset of 1: on
    // a row 100 wide the path runs from 1 to 99 and the stroke covers 0 to 100, with nothing cut
    // off at the edge.
    void paintEvent(QPaintEvent*) override
    {
        if (hasFocus()) {
            QPainter painter(this);
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
        }
    }
    // Return and the keypad's Enter click at once and stop here. Other keys, Space included, go on
    // to the base class, which has its own press and release handling.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        if (event->key() == Qt::Key_F10 && (event->modifiers() & Qt::ShiftModifier)) {
            // A key press has no mouse position, so the centre of the row stands in for it. It is
            // the signal a right click raises too, so both ways reach showMenu through the one
            // connection made in slotRow.
            Q_EMIT customContextMenuRequested(rect().center());
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
};

} // namespace

// `store` and `schedule` are kept as references and must outlive the section. `course`, `current`
// and `others` are read during construction only; whatever a handler needs later is copied into
// it. `room` is called for every row built, so it must hold a function.
CourseSlotsSection::CourseSlotsSection(const Course& course,
    const QList<ScheduleSlot>& current,
    const QList<ScheduleSlot>& others,
    CoursesViewModel& store,
    ScheduleViewModel& schedule,
    RoomLookup room,
    std::optional<QString> yearId,
    CourseSlotActions actions,
    QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_schedule(schedule)
    , m_room(std::move(room))
    , m_yearId(std::move(yearId))
    , m_actions(std::move(actions))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(8);
    // Puts a divider between rows but none after the last: three slots give two dividers, one slot
    // gives none. It captures `course` by reference, which is fine because it is called only
    // inside this constructor.
    const auto addRows = [this, &course](QVBoxLayout* into, const QList<ScheduleSlot>& slots) {
        for (qsizetype i = 0; i < slots.size(); ++i) {
            into->addWidget(slotRow(slots.at(i), course));
            if (i + 1 < slots.size()) {
                into->addWidget(divider());
            }
        }
    };
    if (!current.isEmpty()) {
        addRows(column, current);
    } else {
        // The wording depends on both lists: with no slot at all the course has none defined,
        // whereas slots in other years narrow the statement to this year.
        auto* empty = TestId::set(plainLabel(others.isEmpty() ? QStringLiteral("Aucun créneau défini.")
                                                              : QStringLiteral("Aucun créneau cette année."),
                                      this),
            QStringLiteral("courses.detail.slots-empty"));
        empty->setStyleSheet(colourStyle(Colours::secondary()));
        column->addWidget(empty);
    }
    if (!others.isEmpty()) {
        auto* toggle = TestId::set(new QToolButton(this), QStringLiteral("courses.detail.other-years"));
        toggle->setText(QStringLiteral("Autres années (") + QString::number(others.size()) + QLatin1Char(')'));
        toggle->setCheckable(true);
        toggle->setAutoRaise(true);
        toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toggle->setArrowType(Qt::RightArrow);
        toggle->setStyleSheet(colourStyle(Colours::secondary()));
        ClickableCursor::apply(toggle);
        column->addWidget(toggle, 0, Qt::AlignLeft);
        auto* otherList = TestId::set(new QWidget(this), QStringLiteral("courses.detail.other-years.list"));
        auto* list = new QVBoxLayout(otherList);
        list->setContentsMargins(0, 4, 0, 0);
        list->setSpacing(8);
        addRows(list, others);
        // The list starts hidden to agree with the unchecked toggle and its right-pointing arrow.
        // The handler below then changes arrow and visibility together.
        otherList->hide();
        column->addWidget(otherList);
        connect(toggle, &QToolButton::toggled, otherList, [toggle, otherList](bool open) {
            toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
            otherList->setVisible(open);
        });
    }
    // A null bar means the user has neither right, and then no divider is drawn under the rows
    // either.
    if (QWidget* bar = actionBar(course)) {
        if (current.isEmpty()) {
            column->addSpacing(4);
        }
        column->addWidget(divider());
        column->addWidget(bar);
    }
}

// Returns null when the user may edit neither the slots nor the sessions of the course. Otherwise
// each control has its own two conditions: the matching right, and a callback supplied by the
// window. The returned widget is a child of the section until the constructor's layout places it.
QWidget* CourseSlotsSection::actionBar(const Course& course)
{
    const bool slots = m_store.access().canEditActivity(QStringLiteral("teaching_schedule_slots"), course.id, false);
    const bool sessions = m_store.access().canEditActivity(QStringLiteral("attendance_sessions"), course.id, false);
    if (!slots && !sessions) {
        return nullptr;
    }
    // The two actions side by side, or one under the other in a narrow page.
    auto* bar = new QWidget(this);
    auto* line = new FlowLayout(8, 4, bar);
    line->setContentsMargins(0, 0, 0, 0);
    if (slots && m_actions.addSlot) {
        auto* add = TestId::set(new QToolButton(bar), QStringLiteral("courses.detail.slot-add"));
        add->setText(QStringLiteral("Ajouter un créneau"));
        add->setIcon(Icons::icon(QStringLiteral("plus")));
        add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        add->setStyleSheet(colourStyle(Colours::named(Colours::Named::Blue)));
        ClickableCursor::plainClickable(add);
        // The handler keeps its own copy of the course, since the reference passed in may be gone
        // by the time of the click.
        connect(add, &QToolButton::clicked, this, [this, course]() { m_actions.addSlot(course, this); });
        line->addWidget(add);
    }
    if (sessions && m_actions.generateSessions) {
        addGenerateControl(course, line);
    }
    return bar;
}

// Adds one button that hands a period and its slots to generateSessions. Which periods are offered
// is settled now, whereas the slots are collected at the click. Slots in two periods, say three in
// the first and one in the second, give a menu of two entries; slots in a single period give a
// plain button.
void CourseSlotsSection::addGenerateControl(const Course& course, QLayout* bar)
{
    // The periods of the year shown that hold a slot of the course, by start date.
    QSet<QString> used;
    for (const ScheduleSlot& slot : m_schedule.slots()) {
        if (slot.courseId == course.id) {
            used.insert(slot.periodId);
        }
    }
    QList<AcademicPeriod> periods;
    // Walking the store's periods, rather than the set of ids, keeps the store's order and lists a
    // period once however many slots it holds. An id with no matching period in the store is
    // dropped.
    for (const AcademicPeriod& period : m_store.periods()) {
        if (used.contains(period.id)) {
            periods.append(period);
        }
    }
    // Without a period there is nothing to generate for, so the bar gets no button.
    if (periods.isEmpty()) {
        return;
    }
    // Only this course's slots: the store holds the course it loaded last.
    const QString courseId = course.id;
    // Runs when the user clicks, so the slots handed over are those the schedule holds at that
    // moment. The id is copied because `course` is a reference.
    const auto slotsOf = [this, courseId](const QString& periodId) {
        QList<ScheduleSlot> slots;
        for (const ScheduleSlot& slot : m_schedule.slots()) {
            if (slot.periodId == periodId && slot.courseId == courseId) {
                slots.append(slot);
            }
        }
        return slots;
    };
    auto* button = TestId::set(new QToolButton(this), QStringLiteral("courses.detail.generate"));
    button->setText(QStringLiteral("Générer les séances…"));
    button->setIcon(Icons::icon(QStringLiteral("arrow.clockwise")));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setStyleSheet(colourStyle(Colours::named(Colours::Named::Blue)));
    ClickableCursor::plainClickable(button);
    if (periods.size() == 1) {
        // A copy for the handler, as the local list ends with this method.
        const AcademicPeriod period = periods.constFirst();
        connect(button, &QToolButton::clicked, this, [this, course, period, slotsOf]() {
            m_actions.generateSessions(course, period, slotsOf(period.id), this);
        });
    } else {
        auto* menu = new QMenu(button);
        for (const AcademicPeriod& period : periods) {
            QAction* item = menu->addAction(period.name);
            item->setObjectName(TestId::id({ QStringLiteral("courses.detail.generate"), period.id }));
            connect(item, &QAction::triggered, this, [this, course, period, slotsOf]() {
                m_actions.generateSessions(course, period, slotsOf(period.id), this);
            });
        }
        button->setMenu(menu);
        // With InstantPopup a press opens the menu straight away, and the button's own click needs
        // no handler.
        button->setPopupMode(QToolButton::InstantPopup);
    }
    // The button was created as a child of the section; adding it to the layout moves it under the
    // bar's widget.
    bar->addWidget(button);
}

// Gives the period text for the viewed year, or an empty string when the schedule has no label for
// the slot. The handlers call it when they fire, not when the row is built.
QString CourseSlotsSection::periodName(const ScheduleSlot& slot) const
{
    const auto label = m_schedule.periodLabel(slot, m_yearId);
    return label ? label->text : QString();
}

// Opens the menu of one slot at a global position and returns at once, while the menu is still
// open. The handlers therefore hold copies of the slot. Viewing the exceptions is offered to
// everyone; adding one, editing and deleting need the right to edit this slot.
void CourseSlotsSection::showMenu(const ScheduleSlot& slot, const QPoint& at)
{
    auto* menu = new QMenu(this);
    // A new menu is made on each call, so it has to delete itself on closing or menus would pile
    // up under the section.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Takes the slot by reference, unlike the handlers, because it is used only while this method
    // runs.
    const auto add = [menu, &slot](const QString& text, const QString& part, const QString& symbol) {
        QAction* action = menu->addAction(Icons::icon(symbol), text);
        action->setObjectName(TestId::id({ part, slot.id }));
        return action;
    };
    connect(add(QStringLiteral("Voir les exceptions"),
                QStringLiteral("courses.detail.slot-exceptions"),
                QStringLiteral("list.bullet")),
        &QAction::triggered,
        this,
        [this, slot]() {
            // Calling an empty std::function throws, so the handlers here test theirs first.
            if (m_actions.showSlot) {
                m_actions.showSlot(slot, periodName(slot), false, this);
            }
        });
    // Whether the slot exists only on this computer is part of the access question, so it is
    // worked out before the rights are asked for.
    const bool localOnly = m_schedule.localOnlySlotIds().contains(slot.id);
    if (m_store.access().canEditActivity(QStringLiteral("teaching_schedule_slots"), slot.courseId, localOnly)) {
        connect(add(QStringLiteral("Ajouter une exception…"),
                    QStringLiteral("courses.detail.slot-add-exception"),
                    QStringLiteral("calendar.badge.minus")),
            &QAction::triggered,
            this,
            [this, slot]() {
                if (m_actions.showSlot) {
                    m_actions.showSlot(slot, periodName(slot), true, this);
                }
            });
        menu->addSeparator();
        connect(add(QStringLiteral("Modifier le créneau"),
                    QStringLiteral("courses.detail.slot-edit"),
                    QStringLiteral("pencil")),
            &QAction::triggered,
            this,
            [this, slot]() {
                if (m_actions.editSlot) {
                    m_actions.editSlot(slot, this);
                }
            });
        connect(add(QStringLiteral("Supprimer le créneau…"),
                    QStringLiteral("courses.detail.slot-delete"),
                    QStringLiteral("trash")),
            &QAction::triggered,
            this,
            [this, slot]() {
                if (m_actions.deleteSlot) {
                    m_actions.deleteSlot(slot, this);
                }
            });
    }
    menu->popup(at);
}

// Builds the row from left to right: a stretching column with the wrapping first line and the
// period under it, then the exception count and a chevron. The row has no parent yet; the layout
// that receives it in the constructor takes ownership.
QWidget* CourseSlotsSection::slotRow(const ScheduleSlot& slot, const Course& course)
{
    auto* row = TestId::set(new SlotRowButton, { QStringLiteral("courses.detail.slot"), slot.id });
    row->setAccessibleName(ScheduleSlot::dayLabels().value(slot.dayOfWeek, QStringLiteral("?")) + QLatin1Char(' ')
        + slot.startTime + QStringLiteral("–") + slot.endTime);
    ClickableCursor::apply(row);
    connect(row, &QAbstractButton::clicked, this, [this, slot]() {
        if (m_actions.showSlot) {
            m_actions.showSlot(slot, periodName(slot), false, this);
        }
    });
    // This policy turns a right click into customContextMenuRequested instead of a default menu.
    // The position arrives in the row's coordinates, so it is mapped to the screen before showMenu
    // uses it.
    row->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(row, &QWidget::customContextMenuRequested, this, [this, row, slot](const QPoint& at) {
        showMenu(slot, row->mapToGlobal(at));
    });
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    // Day, hours, room and groups, going on to a second line in a narrow page.
    auto* first = new FlowLayout(8, 3);
    const QStringList& days = ScheduleSlot::dayLabels();
    // The day number is used directly as an index into the labels, so the range is checked before
    // at(), which does not accept an index outside the list. A day of 9 shows "?".
    const bool known = slot.dayOfWeek >= 1 && slot.dayOfWeek <= 7;
    auto* day = TestId::set(plainLabel(known ? days.at(slot.dayOfWeek) : QStringLiteral("?"), row),
        { QStringLiteral("courses.detail.slot-day"), slot.id });
    QFont dayFont = day->font();
    dayFont.setWeight(QFont::Medium);
    day->setFont(dayFont);
    first->addWidget(day);
    auto* times = plainLabel(slot.startTime + QStringLiteral("–") + slot.endTime, row);
    times->setStyleSheet(colourStyle(Colours::secondary()));
    first->addWidget(times);
    // A null answer from the lookup leaves the pin and room name out of the row.
    if (const Room* own = m_room(slot.roomId)) {
        // The pin and the name stay together when the line wraps.
        auto* room = new QWidget(row);
        auto* roomLine = new QHBoxLayout(room);
        roomLine->setContentsMargins(0, 0, 0, 0);
        roomLine->setSpacing(3);
        auto* pin = new QLabel(room);
        pin->setPixmap(Icons::drawn(QStringLiteral("mappin.and.ellipse"), Colours::secondary()).pixmap(11, 11));
        roomLine->addWidget(pin);
        auto* place = TestId::set(plainLabel(own->name, room), { QStringLiteral("courses.detail.slot-room"), slot.id });
        place->setStyleSheet(colourStyle(Colours::secondary()) + QStringLiteral(" font-size: 11px;"));
        room->setToolTip(QStringLiteral("Ce créneau a lieu dans un autre local que celui du cours"));
        place->setToolTip(room->toolTip());
        roomLine->addWidget(place);
        first->addWidget(room);
    }
    if (slot.classGroup) {
        auto* pills = new CohortPills(row);
        CohortPills::Cohort cohort;
        const auto unit = m_store.teachingUnit(course.teachingUnitId);
        // The level is set only when the unit is found and has one; otherwise the cohort keeps its
        // default level and still shows its options and subgroup.
        if (unit && unit->studyLevel) {
            cohort.level = StudyLevels::digit(*unit->studyLevel);
        }
        for (const CourseBranch& branch : m_store.courseBranchesByCourseId().value(course.id)) {
            cohort.optionNumbers.append(branch.branchId);
        }
        cohort.subgroupRaw = slot.classGroup->rawValue();
        pills->setCohort(cohort, [](int number) -> std::optional<CohortPills::OptionInfo> {
            const BranchInfo info = BranchCatalog::current().info(number);
            return CohortPills::OptionInfo { info.code, info.label, info.color };
        });
        first->addWidget(pills);
    }
    if (m_schedule.localOnlySlotIds().contains(slot.id)) {
        first->addWidget(localBadge(QStringLiteral("Sur cet ordinateur uniquement — inconnu du serveur"), {}));
    }
    texts->addLayout(first);
    if (const auto period = m_schedule.periodLabel(slot, m_yearId)) {
        auto* label
            = TestId::set(plainLabel(period->text, row), { QStringLiteral("courses.detail.slot-period"), slot.id });
        QColor tint = Colours::secondary();
        // A period of another year stays in the secondary colour. Within the viewed year Q1 is
        // blue and the rest orange, including a slot whose period is not found.
        if (!period->isOtherYear) {
            const auto it = m_schedule.slotPeriods().constFind(slot.periodId);
            tint = Colours::named(it != m_schedule.slotPeriods().constEnd() && it->type == PeriodType::Q1
                    ? Colours::Named::Blue
                    : Colours::Named::Orange);
        }
        label->setStyleSheet(colourStyle(tint) + QStringLiteral(" font-size: 11px;"));
        label->setWordWrap(true);
        texts->addWidget(label);
    }
    // The texts take all the spare width, which pushes the count and the chevron to the right
    // edge.
    line->addLayout(texts, 1);
    // A slot without exceptions yields an empty list and no label. One gives "1 exception", two
    // give "2 exceptions".
    const auto exceptions = m_schedule.exceptionsBySlotId().value(slot.id);
    if (!exceptions.isEmpty()) {
        auto* count = TestId::set(
            plainLabel(QString::number(exceptions.size())
                    + (exceptions.size() == 1 ? QStringLiteral(" exception") : QStringLiteral(" exceptions")),
                row),
            { QStringLiteral("courses.detail.slot-exception-count"), slot.id });
        count->setStyleSheet(colourStyle(Colours::named(Colours::Named::Orange)) + QStringLiteral(" font-size: 11px;"));
        line->addWidget(count);
    }
    auto* chevron = new QLabel(row);
    chevron->setPixmap(Icons::drawn(QStringLiteral("chevron.right"), Colours::secondary()).pixmap(10, 10));
    line->addWidget(chevron);
    return row;
}
