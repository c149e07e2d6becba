/*
 * Runs the dialog that creates a weekly slot or edits an existing one. A draft, taken from the
 * slot or from the prefill, holds the user's choices; the widgets are filled from it again after
 * changes in the form or in the stores. The m_filling flag separates that filling from real input
 * and must be set whenever a picker is filled by code. Saving checks the rights again and hands a
 * copy of the draft to a coroutine, which closes the form on success or shows the failure and lets
 * the user retry.
 */
#include "views/timetable/ScheduleSlotFormView.h"

#include <algorithm>

#include <QComboBox>
#include <QLabel>
#include <QStandardItemModel>

#include "platform/AppError.h"
#include "services/access/EditAccess.h"
#include "services/courses/CourseBulkStore.h"
#include "services/courses/CoursesViewModel.h"
#include "services/programme/YearService.h"
#include "services/rooms/RoomsViewModel.h"
#include "services/timetable/ScheduleViewModel.h"
#include "views/timetable/ScheduleSlotDeletion.h"
#include "views/widgets/FormFooter.h"
#include "views/widgets/PickerTypeAhead.h"
#include "views/widgets/RoomPicker.h"
#include "views/widgets/SegmentedPicker.h"

namespace {

const QString formRefusal
    = QStringLiteral("Vous ne pouvez plus modifier l'horaire de ce cours — rien n'a été enregistré.");

} // namespace

ScheduleSlotFormView::ScheduleSlotFormView(const TimetableContext& context, Mode mode, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
    , m_mode(std::move(mode))
{
    if (const auto* edit = std::get_if<Edit>(&m_mode)) {
        m_draft = ScheduleSlotDraft::fromSlot(edit->slot);
        // Only an edited slot has an original group to remember; keptGroup() uses it to keep that
        // group on offer.
        m_initialGroup = edit->slot.classGroup;
    } else {
        const auto& create = std::get<Create>(m_mode);
        m_draft = ScheduleSlotDraft(create.courseId.value_or(QString()), QString());
        if (create.prefill) {
            m_draft.apply(*create.prefill);
        }
    }
    // Taken after the prefill, so it is the course the form really starts with.
    m_initialCourseId = m_draft.courseId;
    // A new slot starts in the earliest period of the year shown.
    if (m_draft.periodId.isEmpty() && m_context.courses && !m_context.courses->periods().isEmpty()) {
        m_draft.periodId = m_context.courses->periods().constFirst().id;
    }
    // The draft must be complete by now because build() reads it, and refresh() needs the widgets
    // that build() makes.
    build();
    refresh();
    followStores();
}

void ScheduleSlotFormView::followStores()
{
    // The courses are refilled here because refresh() leaves them out. refresh() ends by clearing
    // m_filling, so it must come after the guarded part, not inside it. The draft is untouched, so
    // choices already made survive a store change.
    const auto refill = [this]() {
        m_filling = true;
        fillCourses();
        m_filling = false;
        refresh();
    };
    if (CoursesViewModel* courses = m_context.courses) {
        connect(courses, &CoursesViewModel::coursesChanged, this, refill);
        connect(courses, &CoursesViewModel::periodsChanged, this, refill);
        connect(courses, &CoursesViewModel::teachingUnitsChanged, this, refill);
        // The courses offered are the personal teacher's, which the teams tell.
        connect(courses, &CoursesViewModel::teamsChanged, this, refill);
    }
    if (YearService* years = m_context.years) {
        connect(years, &YearService::yearsChanged, this, refill);
        connect(years, &YearService::groupCountsChanged, this, refill);
    }
    if (RoomsViewModel* rooms = m_context.roomStore) {
        connect(rooms, &RoomsViewModel::roomsChanged, this, refill);
    }
}

void ScheduleSlotFormView::fillCourses()
{
    if (!m_course) {
        return;
    }
    m_course->clear();
    m_course->addItem(QStringLiteral("— Choisir —"), QString());
    for (const auto& [title, courses] : courseGroups()) {
        m_course->insertSeparator(m_course->count());
        m_course->addItem(title);
        // The group title is an ordinary entry, and disabling it in the model keeps the user from
        // choosing it as a course.
        if (auto* model = qobject_cast<QStandardItemModel*>(m_course->model())) {
            model->item(m_course->count() - 1)->setEnabled(false);
        }
        for (const Course& course : courses) {
            m_course->addItem(course.code + QStringLiteral("  ") + course.name, course.id);
        }
    }
    const int at = m_course->findData(m_draft.courseId);
    // A course that is not offered shows the « — Choisir — » entry, while the draft keeps its id.
    m_course->setCurrentIndex(at < 0 ? 0 : at);
}

void ScheduleSlotFormView::fillPeriods()
{
    const auto choices = periodChoices();
    m_period->clear();
    for (const PeriodChoice& choice : choices) {
        m_period->addItem(choice.label, choice.id);
    }
    // An unlisted period gives -1, which leaves the picker blank instead of showing a period the
    // draft does not hold.
    m_period->setCurrentIndex(m_period->findData(m_draft.periodId));
    m_period->setVisible(!choices.isEmpty());
    m_noPeriod->setVisible(choices.isEmpty());
}

void ScheduleSlotFormView::fillRooms()
{
    if (m_roomPicker) {
        m_roomPicker->setNoneLabel(
            QStringLiteral("Local du cours (") + courseRoomName().value_or(QStringLiteral("aucun")) + QLatin1Char(')'));
        // The picker is set again from the draft each time, and its label for no room follows the
        // course currently chosen.
        m_roomPicker->setRoomId(m_draft.roomId);
        return;
    }
    const QString current = m_draft.roomId.value_or(QString());
    m_room->clear();
    m_room->addItem(
        QStringLiteral("Local du cours (") + courseRoomName().value_or(QStringLiteral("aucun")) + QLatin1Char(')'),
        QString());
    for (const Room& room : *m_context.rooms) {
        m_room->addItem(room.name, room.id);
        m_room->setItemData(m_room->count() - 1, QStringList { room.code }, PickerTypeAhead::KeysRole);
    }
    const int at = m_room->findData(current);
    m_room->setCurrentIndex(at < 0 ? 0 : at);
}

void ScheduleSlotFormView::fillGroups()
{
    const auto choices = groupChoices();
    m_group->clear();
    m_group->addItem(QStringLiteral("Toute la promotion"), QString());
    for (const ClassGroup& group : choices) {
        m_group->addItem(
            group.letter() ? QStringLiteral("Groupe ") + *group.letter() : group.shortName(), group.rawValue());
    }
    const int at = m_draft.classGroup ? m_group->findData(m_draft.classGroup->rawValue()) : 0;
    // A group that is no longer listed shows as « Toute la promotion », although the draft holds
    // it until save() drops it.
    m_group->setCurrentIndex(at < 0 ? 0 : at);
    m_groupSection->setVisible(!choices.isEmpty());
}

void ScheduleSlotFormView::refresh()
{
    m_filling = true;
    fillPeriods();
    fillRooms();
    fillGroups();
    const int day = m_draft.dayOfWeek;
    // Days 1 to 5 map to segments 0 to 4; another value, such as 6, selects none.
    m_day->setSelection(day >= 1 && day <= 5 ? std::optional<int>(day - 1) : std::nullopt);
    m_filling = false;
    // A draft can be invalid for other reasons, so the message also requires that the start is not
    // before the end. Equal times count as an error.
    m_timeError->setVisible(!m_draft.isValid() && !(m_draft.startTime < m_draft.endTime));
    m_footer->setCanSave(canSave());
    // A section that appears (the groups of another course) makes room for itself.
    if (isVisible() && height() < sizeHint().height()) {
        // The window only grows here; it does not shrink when a section disappears.
        resize(width(), sizeHint().height());
    }
}

void ScheduleSlotFormView::showError(const std::optional<QString>& message)
{
    m_error = message;
    m_errorLabel->setText(message.value_or(QString()));
    m_errorLabel->setVisible(message.has_value());
}

void ScheduleSlotFormView::save()
{
    if (!canSave() || !m_context.schedule) {
        return;
    }
    // Both the draft's course and the edited slot's original course are checked, so moving a slot
    // would need rights on each. The local-only flag is passed for the original course alone.
    QStringList courses;
    if (!m_draft.courseId.isEmpty()) {
        courses.append(m_draft.courseId);
    }
    std::optional<QString> localOnlyCourse;
    std::optional<ScheduleSlot> editing;
    if (const auto* edit = std::get_if<Edit>(&m_mode)) {
        editing = edit->slot;
        courses.append(edit->slot.courseId);
        if (m_context.schedule->localOnlySlotIds().contains(edit->slot.id)) {
            localOnlyCourse = edit->slot.courseId;
        }
    }
    for (const QString& course : courses) {
        if (!m_context.canEditSlots(course, localOnlyCourse && *localOnlyCourse == course)) {
            showError(formRefusal);
            return;
        }
    }
    // Set before refresh(), which then disables the save button through canSave().
    m_saving = true;
    showError(std::nullopt);
    // A group the present course and period do not offer is removed, so the slot is saved for the
    // whole class, as the picker shows.
    if (m_draft.classGroup) {
        const auto choices = groupChoices();
        const QString raw = m_draft.classGroup->rawValue();
        if (std::none_of(
                choices.cbegin(), choices.cend(), [&raw](const ClassGroup& g) { return g.rawValue() == raw; })) {
            m_draft.classGroup.reset();
        }
    }
    refresh();
    write(this, m_context.schedule, editing, m_draft);
}

// Static, with its arguments held by value, because the form may be closed and deleted while the
// store is working. Later edits in the form do not alter the draft being written.
QCoro::Task<> ScheduleSlotFormView::write(QPointer<ScheduleSlotFormView> form,
    ScheduleViewModel* store,
    std::optional<ScheduleSlot> editing,
    ScheduleSlotDraft draft)
{
    std::optional<QString> failure;
    try {
        if (editing) {
            co_await store->updateSlot(*editing, draft);
        } else {
            co_await store->createSlot(draft);
        }
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    // The pointer is null once the form is gone; the write has finished by then and there is
    // nothing left to update.
    if (!form) {
        co_return;
    }
    // Cleared before refresh() so that the save button can come back after a failure.
    form->m_saving = false;
    if (failure) {
        form->showError(failure);
        form->refresh();
        co_return;
    }
    form->accept();
}

QCoro::Task<> ScheduleSlotFormView::loadRooms(
    QPointer<ScheduleSlotFormView> form, CoursesViewModel* courses, std::shared_ptr<QList<Room>> rooms)
{
    try {
        // The result goes into the list shared with the context, even if this form has closed
        // meanwhile. A later form using the same list then finds it filled and does not load it
        // again.
        const RoomChoices choices = co_await courses->bulk().loadRoomChoices();
        *rooms = choices.rooms;
    } catch (const std::exception&) {
        // Without the list the form offers the course's own room only.
        co_return;
    }
    if (form) {
        form->refresh();
    }
}

ScheduleSlotFormView* ScheduleSlotFormView::open(const TimetableContext& context, Mode mode, QWidget* parent)
{
    auto* form = new ScheduleSlotFormView(context, std::move(mode), parent);
    // The form deletes itself on closing, so callers must not keep the returned pointer beyond
    // that. The deletion object is its child and goes with it.
    form->setAttribute(Qt::WA_DeleteOnClose);
    auto* deletion = new ScheduleSlotDeletion(context, form);
    connect(form, &ScheduleSlotFormView::deleteRequested, deletion, &ScheduleSlotDeletion::request);
    connect(deletion, &ScheduleSlotDeletion::deleted, form, &QDialog::accept);
    if (!context.roomStore && context.courses && context.rooms && context.rooms->isEmpty()) {
        loadRooms(form, context.courses, context.rooms);
    }
    // The class's own static open() hides the inherited one, hence the qualified name. The call
    // returns at once instead of waiting for the dialog to close.
    form->QDialog::open();
    return form;
}
