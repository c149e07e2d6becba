/*
 * Holds the slots, callbacks and permissions of the week grid, paints the fixed row of day names
 * and hosts the scrolling body below it. Changes to the slots, the flags, the access state or the
 * courses pass through rebuild(), which computes the grid before the body recreates its children
 * from it. The body sends cell presses back to clickCell(), and slot actions leave through the
 * callbacks.
 */
#include "views/timetable/WeekGridView.h"

#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "services/access/EditAccess.h"
#include "services/courses/CoursesViewModel.h"
#include "views/style/Icons.h"
#include "views/timetable/ScheduleTexts.h"
#include "views/timetable/WeekGridBody.h"
#include "views/widgets/TestId.h"

namespace {

constexpr int gridHeaderHeight = 28;

} // namespace

WeekGridView::WeekGridView(
    EditAccess& access, CoursesViewModel* courses, Callbacks callbacks, int hourHeight, int axisWidth, QWidget* parent)
    : QWidget(parent)
    , m_access(access)
    , m_courses(courses)
    , m_callbacks(std::move(callbacks))
    , m_hourHeight(hourHeight)
    , m_axisWidth(axisWidth)
{
    TestId::set(this, QStringLiteral("schedule.grid"));
    auto* column = new QVBoxLayout(this);
    // Keeps the top strip free for the day names and their line, which paintEvent() draws outside
    // the scroll area so that they stay put.
    column->setContentsMargins(0, gridHeaderHeight + 1, 0, 0);
    column->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The body takes the viewport's width, so its columns are placed again whenever the view is
    // resized.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_body = new WeekGridBody(*this);
    m_scroll->setWidget(m_body);
    column->addWidget(m_scroll);
    connect(m_body, &WeekGridBody::cursorMoved, this, [this](const QRect& cell) {
        // Aims at the centre with a margin of one cell height, which shows the whole cell and half
        // a cell more above and below.
        m_scroll->ensureVisible(cell.center().x(), cell.center().y(), 0, cell.height());
    });
    connect(&m_access, &EditAccess::contextChanged, this, &WeekGridView::rebuild);
    connect(&m_access, &EditAccess::snapshotChanged, this, &WeekGridView::rebuild);
    if (m_courses) {
        connect(m_courses, &CoursesViewModel::coursesChanged, this, &WeekGridView::rebuild);
        connect(m_courses, &CoursesViewModel::teachingUnitsChanged, this, &WeekGridView::rebuild);
    }
    // Comes last because it needs m_body to exist.
    rebuild();
}

void WeekGridView::setSlots(const QList<GridSlot>& slots)
{
    m_slots = slots;
    rebuild();
}

// Teachers do not affect the layout, so repainting is enough and the child widgets are kept.
void WeekGridView::setTeachersByCourseId(const QHash<QString, QList<TeacherAvatar>>& teachers)
{
    m_teachers = teachers;
    m_body->update();
    for (QWidget* block : m_body->findChildren<QWidget*>()) {
        block->update();
    }
}

void WeekGridView::setReadOnly(bool readOnly)
{
    if (m_readOnly != readOnly) {
        m_readOnly = readOnly;
        rebuild();
    }
}

void WeekGridView::setCanCreate(bool canCreate)
{
    if (m_canCreate != canCreate) {
        m_canCreate = canCreate;
        rebuild();
    }
}

// Read-only mode overrides everything; otherwise the slot must be the user's own and the access
// service must allow editing for its course.
bool WeekGridView::isEditable(const GridSlot& slot) const
{
    return !m_readOnly && slot.isMine
        && m_access.canEditActivity(QStringLiteral("teaching_schedule_slots"), slot.slot.courseId, false);
}

// True when the course's teaching unit has a study level or the course has a branch with a
// positive id. Without course data, or for an unknown course, it is false.
bool WeekGridView::hasPills(const GridSlot& slot) const
{
    if (!m_courses) {
        return false;
    }
    const auto& courses = m_courses->courses();
    const auto it = std::find_if(
        courses.cbegin(), courses.cend(), [&slot](const Course& course) { return course.id == slot.slot.courseId; });
    if (it == courses.cend()) {
        return false;
    }
    const auto unit = m_courses->teachingUnit(it->teachingUnitId);
    if (unit && unit->studyLevel) {
        return true;
    }
    const auto branches = m_courses->courseBranchesByCourseId().value(it->id);
    return std::any_of(
        branches.cbegin(), branches.cend(), [](const CourseBranch& branch) { return branch.branchId > 0; });
}

// Returns a reference into m_teachers, or to a shared empty list for an unknown course; do not
// keep it across setTeachersByCourseId().
const QList<TeacherAvatar>& WeekGridView::teachersOf(const QString& courseId) const
{
    static const QList<TeacherAvatar> none;
    const auto it = m_teachers.constFind(courseId);
    return it == m_teachers.constEnd() ? none : *it;
}

QString WeekGridView::toolTipOf(const GridSlot& slot) const
{
    QStringList names;
    for (const TeacherAvatar& teacher : teachersOf(slot.slot.courseId)) {
        names.append(teacher.name);
    }
    return ScheduleTexts::blockToolTip(slot, isEditable(slot), names);
}

QMenu* WeekGridView::menuFor(const GridSlot& slot, QWidget* parent) const
{
    auto* menu = new QMenu(parent);
    // The menu runs after the grid may have been rebuilt: each action keeps its own copy.
    const auto add = [this, menu, slot](const QString& text, const QString& part, auto callback) {
        QAction* action = menu->addAction(text);
        action->setObjectName(TestId::id({ part, slot.slot.id }));
        // The member pointer picks which callback the action runs, and the copy is captured below.
        // An unset callback leaves the action visible but without effect.
        const auto function = m_callbacks.*callback;
        QObject::connect(action, &QAction::triggered, menu, [function, slot]() {
            if (function) {
                function(slot);
            }
        });
        return action;
    };
    if (isEditable(slot)) {
        add(QStringLiteral("Modifier"), QStringLiteral("schedule.grid.slot-edit"), &Callbacks::onOpen)
            ->setIcon(Icons::icon(QStringLiteral("pencil")));
        add(QStringLiteral("Ouvrir le cours"),
            QStringLiteral("schedule.grid.slot-open-course"),
            &Callbacks::onOpenCourse)
            ->setIcon(Icons::icon(QStringLiteral("book.closed")));
        menu->addSeparator();
        add(QStringLiteral("Supprimer le créneau…"), QStringLiteral("schedule.grid.slot-delete"), &Callbacks::onDelete)
            ->setIcon(Icons::icon(QStringLiteral("trash")));
    } else {
        add(QStringLiteral("Ouvrir le cours"),
            QStringLiteral("schedule.grid.slot-open-course"),
            &Callbacks::onOpenCourse)
            ->setIcon(Icons::icon(QStringLiteral("book.closed")));
    }
    return menu;
}

// Every creation request from the body ends here, so this check also covers keyboard presses on a
// taken half hour. Near the end of the grid the proposed length shrinks: 17:30 in a grid ending at
// 18 gives 30 minutes.
void WeekGridView::clickCell(int day, int start)
{
    if (m_readOnly || !m_canCreate || day < WeekGridGeometry::firstDay || day > WeekGridGeometry::lastDay
        || start < m_grid.lo * 60 || start >= m_grid.hi * 60 || WeekGridGeometry::covered(m_grid, day, start)) {
        return;
    }
    if (m_callbacks.onCreate) {
        m_callbacks.onCreate(day, start, WeekGridGeometry::creationDuration(m_grid, start));
    }
}

void WeekGridView::rebuild()
{
    m_grid = WeekGridGeometry::compute(m_slots);
    m_body->rebuild();
    update();
}

void WeekGridView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    QFont font = this->font();
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    // Leaves out a visible scroll bar, as the body's viewport does, so that names and columns line
    // up: a width of 700 with an axis of 50 and a bar of 15 gives 127 per day.
    const double width
        = (this->width() - m_axisWidth
              - (m_scroll->verticalScrollBar()->isVisible() ? m_scroll->verticalScrollBar()->width() : 0))
        / 5.0;
    const QStringList& days = ScheduleSlot::dayLabels();
    for (int day = WeekGridGeometry::firstDay; day <= WeekGridGeometry::lastDay; ++day) {
        const QRectF cell(m_axisWidth + width * (day - 1), 0, width, gridHeaderHeight);
        // The labels are indexed by day number, with Monday at 1, while the column offset above
        // counts from 0.
        painter.drawText(cell, Qt::AlignCenter, days.value(day));
    }
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, gridHeaderHeight, this->width(), gridHeaderHeight);
}
