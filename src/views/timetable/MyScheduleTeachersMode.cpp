/*
 * Fills the teachers page and turns what the user does there into state changes, slot forms or
 * deletions. Adding or removing a compared colleague changes m_compareIds and calls sync(), which
 * starts loadGrid() when its key has changed and then renders. The grid's callbacks and the create
 * key lead to ScheduleSlotFormView or m_deletion. buildTeachersPage() must run before the render
 * and placing methods, since they use its widgets without testing them.
 */
#include "views/timetable/MyScheduleView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "services/courses/CoursesViewModel.h"
#include "services/teachers/TeachersViewModel.h"
#include "services/timetable/ScheduleViewModel.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/timetable/ScheduleScreenParts.h"
#include "views/timetable/ScheduleScreenRules.h"
#include "views/timetable/ScheduleSlotDeletion.h"
#include "views/timetable/ScheduleSlotFormView.h"
#include "views/timetable/ScheduleTexts.h"
#include "views/timetable/WeekGridView.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/FloatingActionButton.h"
#include "views/widgets/PersonAvatarView.h"
#include "views/widgets/PlainToolTip.h"
#include "views/widgets/TestId.h"

// The teachers mode: the personal teacher's week with the colleagues compared, where
// slots are added, edited and deleted.

QList<Teacher> MyScheduleView::compared() const
{
    return m_context.teachers
        ? ScheduleScreenRules::comparedTeachers(m_compareIds, m_context.teachers->teachers(), personalTeacherId())
        : QList<Teacher> {};
}

// True as soon as one course is both among the personal teacher's courses and editable. With
// personal courses A and B and edit rights on B and C, B decides; with rights on C alone the
// answer is false.
bool MyScheduleView::canAddSlot() const
{
    if (!m_context.courses || personalTeacherId().isEmpty()) {
        return false;
    }
    const QSet<QString> mine = m_context.courses->personalTeacherCourseIds();
    for (const Course& course : m_context.courses->courses()) {
        if (mine.contains(course.id) && m_context.canEditSlots(course.id)) {
            return true;
        }
    }
    return false;
}

void MyScheduleView::addCompared(const QString& teacherId)
{
    m_compareIds.append(teacherId);
    sync();
}

void MyScheduleView::removeCompared(const QString& teacherId)
{
    // removeAll() takes out repeated ids too, since addCompared() appends without looking for an
    // earlier copy.
    m_compareIds.removeAll(teacherId);
    sync();
}

void MyScheduleView::requestAdd()
{
    // Serves the add button and the create key, and is public, so mode and right are tested here
    // rather than left to the button's visibility, which dates from the last render.
    if (m_mode == Mode::Teachers && canAddSlot()) {
        openCreate(std::nullopt, std::nullopt, 60);
    }
}

void MyScheduleView::openCreate(std::optional<int> day, std::optional<int> start, int duration)
{
    SlotPrefill prefill;
    prefill.periodId = m_periodId;
    prefill.dayOfWeek = day;
    prefill.startMinutes = start;
    prefill.durationMinutes = duration;
    ScheduleSlotFormView::open(m_context, ScheduleSlotFormView::Create { std::nullopt, prefill }, this);
}

// Static, with a QPointer instead of this, because the view can be destroyed while the load is
// suspended. The ids and options come by value so that the coroutine frame keeps them alive across
// the wait. sync() has raised m_running before the call, and finishLoad() lowers it again.
QCoro::Task<> MyScheduleView::loadGrid(QPointer<MyScheduleView> view,
    ScheduleViewModel* store,
    QStringList teacherIds,
    QString personalId,
    QString periodId,
    QSet<int> options)
{
    co_await store->loadSchedule(teacherIds, personalId, periodId, OptionFilter(options));
    if (view) {
        view->finishLoad();
    }
}

// The header's compare menu and chips, and the week of the personal teacher with the
// colleagues compared: the grid, its empty message and the weekend notice.
void MyScheduleView::buildTeachersPage(QWidget* modeHolder)
{
    // The button's parent is m_content, not the teachers page, because it sits in the header row
    // that both modes share; renderHeader() hides it for the groups.
    m_compareMenu = TestId::set(new QToolButton(m_content), QStringLiteral("schedule.compare.menu"));
    m_compareMenu->setText(QStringLiteral("Comparer avec…"));
    m_compareMenu->setIcon(Icons::icon(QStringLiteral("person.2")));
    m_compareMenu->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_compareMenu->setPopupMode(QToolButton::InstantPopup);
    m_compareMenu->setAutoRaise(true);
    m_compareMenu->setToolTip(QStringLiteral("Superposer l'horaire d'un·e collègue au vôtre"));
    m_compareMenu->setMenu(new QMenu(m_compareMenu));
    ClickableCursor::apply(m_compareMenu);
    m_chips = new QHBoxLayout;
    m_chips->setSpacing(6);
    auto* teachers = new QWidget(modeHolder);
    auto* teachersColumn = new QVBoxLayout(teachers);
    teachersColumn->setContentsMargins(0, 0, 0, 0);
    teachersColumn->setSpacing(12);
    WeekGridView::Callbacks callbacks;
    callbacks.onOpen = [this](const GridSlot& slot) {
        ScheduleSlotFormView::open(m_context, ScheduleSlotFormView::Edit { slot.slot }, this);
    };
    callbacks.onOpenCourse = [this](const GridSlot& slot) {
        if (m_onOpenCourse) {
            m_onOpenCourse(slot.slot.courseId);
        }
    };
    callbacks.onDelete = [this](const GridSlot& slot) { m_deletion->request(slot.slot); };
    callbacks.onCreate = [this](int day, int start, int duration) { openCreate(day, start, duration); };
    m_teacherGrid = new WeekGridView(*m_context.access, m_context.courses, callbacks, 48, 44, teachers);
    TestId::set(m_teacherGrid, QStringLiteral("schedule.my-schedule.grid"));
    teachersColumn->addWidget(m_teacherGrid, 1);
    m_teacherEmpty = ScheduleScreenParts::overlay(QStringLiteral("schedule.my-schedule.empty"), m_teacherGrid);
    m_teacherWeekend = ScheduleScreenParts::symbolNotice(
        QStringLiteral("schedule.my-schedule.weekend"), QStringLiteral("info.circle"), teachers);
    teachersColumn->addWidget(m_teacherWeekend->parentWidget());
    m_modePages->addWidget(teachers);
}

// Relies on renderHeader() having just emptied the header row and deleted the old chips; called
// alone it would add the chips a second time.
void MyScheduleView::renderCompare()
{
    // The compare menu's candidates, then the chips of the compared colleagues.
    m_compareMenu->setVisible(true);
    m_header->addWidget(m_compareMenu);
    QMenu* menu = m_compareMenu->menu();
    menu->clear();
    const auto candidates = m_context.teachers
        ? ScheduleScreenRules::compareCandidates(m_compareIds, m_context.teachers->teachers(), personalTeacherId())
        : QList<Teacher> {};
    for (const Teacher& teacher : candidates) {
        QAction* action = menu->addAction(ScheduleScreenParts::teacherName(teacher, m_context.settings));
        action->setObjectName(TestId::id({ QStringLiteral("schedule.compare"), teacher.id }));
        // The lambda outlives this pass of the loop, so it keeps a copy of the id rather than a
        // reference to teacher.
        const QString id = teacher.id;
        connect(action, &QAction::triggered, this, [this, id]() { addCompared(id); });
    }
    m_compareMenu->setEnabled(!candidates.isEmpty());
    for (const Teacher& teacher : compared()) {
        const QString name = ScheduleScreenParts::teacherName(teacher, m_context.settings);
        auto* chip
            = TestId::set(new ScheduleScreenParts::Capsule(Colours::withOpacity(Colours::secondary(), 0.12), m_content),
                { QStringLiteral("schedule.compare-chip"), teacher.id });
        auto* line = new QHBoxLayout(chip);
        line->setContentsMargins(3, 2, 6, 2);
        line->setSpacing(4);
        auto* avatar = new PersonAvatarView(chip);
        avatar->setAvatarSize(16);
        avatar->setInitials(teacher.initials());
        avatar->setColors(Colours::withOpacity(Colours::named(Colours::Named::Mint), 0.8), Qt::white);
        avatar->setStoredPhotoPath(teacher.photo && !teacher.photo->isEmpty() ? teacher.photo : std::nullopt);
        line->addWidget(avatar);
        auto* label = new QLabel(name, chip);
        // A QLabel guesses the format by default, and a name that looks like markup would be drawn
        // as rich text.
        label->setTextFormat(Qt::PlainText);
        line->addWidget(label);
        auto* remove = TestId::set(new QToolButton(chip), { QStringLiteral("schedule.compare-remove"), teacher.id });
        remove->setIcon(Icons::drawn(QStringLiteral("xmark.circle.fill"), Colours::secondary()));
        remove->setAutoRaise(true);
        const QString removeHelp = QStringLiteral("Retirer ") + name + QStringLiteral(" de la comparaison");
        remove->setToolTip(PlainToolTip::from(removeHelp));
        remove->setAccessibleName(removeHelp);
        ClickableCursor::apply(remove);
        const QString id = teacher.id;
        connect(remove, &QToolButton::clicked, this, [this, id]() { removeCompared(id); });
        line->addWidget(remove);
        m_chips->addWidget(chip);
    }
    // Works because renderHeader() has taken m_chips out of the row, which clears its parent; Qt
    // refuses to add a layout that still has one.
    m_header->addLayout(m_chips);
}

void MyScheduleView::renderTeachers()
{
    const auto slots = m_context.schedule ? m_context.schedule->gridSlots() : QList<GridSlot> {};
    const bool canAdd = canAddSlot();
    m_teacherGrid->setTeachersByCourseId(
        m_context.courses ? m_context.courses->teacherAvatarsByCourseId() : QHash<QString, QList<TeacherAvatar>> {});
    m_teacherGrid->setCanCreate(canAdd);
    // render() also runs for changes that leave the slots as they were, and an equal list is not
    // handed to the grid again.
    if (slots != m_teacherGrid->gridSlots()) {
        m_teacherGrid->setSlots(slots);
    }
    m_teacherEmpty->setText(canAdd
            ? QStringLiteral("Aucun créneau — cliquez dans la grille ou sur + pour en ajouter un.")
            : QStringLiteral("Aucun créneau."));
    m_teacherEmpty->setVisible(slots.isEmpty());
    const auto weekend = ScheduleScreenRules::weekend(slots);
    ScheduleScreenParts::showNotice(
        m_teacherWeekend, weekend.isEmpty() ? QString() : ScheduleTexts::weekendNotice(weekend));
    if (m_add) {
        m_add->setVisible(canAdd && m_mode == Mode::Teachers);
    }
    place();
}

void MyScheduleView::place()
{
    // No layout manages this label. rect() starts at 0,0 in the grid's own coordinates, which
    // suits a child of the grid and would misplace a sibling.
    m_teacherEmpty->setGeometry(m_teacherGrid->rect());
    m_teacherEmpty->raise();
    if (m_add) {
        // Floats over the column's bottom-trailing corner.
        const QSize size = m_add->sizeHint();
        // The margin of 16 comes off on both axes: a 56 by 56 button in an 800 by 600 column lands
        // at x 800 - 56 - 16 = 728 and y 528.
        m_add->setGeometry(m_content->width() - size.width() - 16,
            m_content->height() - size.height() - 16,
            size.width(),
            size.height());
        m_add->raise();
    }
}

// Ctrl+N, the window's create command, adds a slot while this screen is on screen in
// its window and a slot can be added; elsewhere, or without that right, it keeps its
// usual meaning.
bool MyScheduleView::takesCreateKey(QObject* watched, QEvent* event) const
{
    // Qt sends ShortcutOverride before it looks up shortcuts; accepting it makes the key arrive as
    // an ordinary KeyPress instead of firing the window's own command. Both types therefore have
    // to match.
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    // The whole combination is compared, so Ctrl+Shift+N does not match.
    if (key->keyCombination() != QKeyCombination(Qt::ControlModifier, Qt::Key_N)) {
        return false;
    }
    const auto* widget = qobject_cast<QWidget*>(watched);
    // A filter on the application also sees events for objects that are not widgets, for which the
    // cast gives null, and for other windows such as dialogs, which the window() comparison leaves
    // out. canAddSlot() comes last because it walks the courses.
    return widget && isVisible() && widget->window() == window() && m_mode == Mode::Teachers && canAddSlot();
}

bool MyScheduleView::eventFilter(QObject* watched, QEvent* event)
{
    // Resizes move the hand-placed overlay and button, then go on to their receiver; the create
    // key below is consumed.
    if (event->type() == QEvent::Resize && (watched == m_teacherGrid || watched == m_content)) {
        place();
    }
    if (takesCreateKey(watched, event)) {
        event->accept();
        // The override is claimed without acting on it, otherwise one press would open the form
        // twice.
        if (event->type() == QEvent::KeyPress) {
            requestAdd();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
