#include "views/timetable/ScheduleSlotFormView.h"

#include <QComboBox>
#include <QLabel>
#include <QStandardItemModel>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "services/access/EditAccess.h"
#include "services/courses/CourseBulkStore.h"
#include "services/courses/CoursesViewModel.h"
#include "services/programme/YearService.h"
#include "services/rooms/RoomsViewModel.h"
#include "services/timetable/ScheduleViewModel.h"
#include "views/style/Colours.h"
#include "views/timetable/ScheduleSlotDeletion.h"
#include "views/widgets/FormFooter.h"
#include "views/widgets/RoomPicker.h"
#include "views/widgets/SegmentedPicker.h"
#include "views/widgets/TestId.h"

namespace {

const QString formRefusal
    = QStringLiteral("Vous ne pouvez plus modifier l'horaire de ce cours — rien n'a été enregistré.");

QLabel* formSectionTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QLabel* formRedLine(const QString& id, QWidget* parent)
{
    auto* label = TestId::set(new QLabel(parent), id);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Colours::named(Colours::Named::Red).name()));
    label->hide();
    return label;
}

} // namespace

ScheduleSlotFormView::ScheduleSlotFormView(const TimetableContext& context, Mode mode, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
    , m_mode(std::move(mode))
{
    if (const auto* edit = std::get_if<Edit>(&m_mode)) {
        m_draft = ScheduleSlotDraft::fromSlot(edit->slot);
        m_initialGroup = edit->slot.classGroup;
    } else {
        const auto& create = std::get<Create>(m_mode);
        m_draft = ScheduleSlotDraft(create.courseId.value_or(QString()), QString());
        if (create.prefill) {
            m_draft.apply(*create.prefill);
        }
    }
    m_initialCourseId = m_draft.courseId;
    // A new slot starts in the earliest period of the year shown.
    if (m_draft.periodId.isEmpty() && m_context.courses && !m_context.courses->periods().isEmpty()) {
        m_draft.periodId = m_context.courses->periods().constFirst().id;
    }
    build();
    refresh();
    followStores();
}

void ScheduleSlotFormView::followStores()
{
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

QList<ScheduleSlotFormView::PeriodChoice> ScheduleSlotFormView::periodChoices() const
{
    QList<PeriodChoice> choices;
    if (m_context.courses) {
        for (const AcademicPeriod& period : m_context.courses->periods()) {
            choices.append({ period.id, period.name });
        }
    }
    if (const auto* edit = std::get_if<Edit>(&m_mode)) {
        const bool listed = std::any_of(
            choices.cbegin(), choices.cend(), [edit](const PeriodChoice& c) { return c.id == edit->slot.periodId; });
        if (!listed && m_context.schedule) {
            if (const auto label = m_context.schedule->periodLabel(edit->slot, m_context.yearId())) {
                choices.prepend({ edit->slot.periodId, label->text });
            }
        }
    }
    return choices;
}

QList<std::pair<QString, QList<Course>>> ScheduleSlotFormView::courseGroups() const
{
    if (!m_context.courses) {
        return {};
    }
    QList<Course> allowed;
    for (const Course& course : m_context.courses->courses()) {
        if (m_context.canEditSlots(course.id)) {
            allowed.append(course);
        }
    }
    return m_context.courses->pickerGroups(allowed, true);
}

std::optional<StudyLevel> ScheduleSlotFormView::courseLevel(const QString& courseId) const
{
    if (!m_context.courses) {
        return std::nullopt;
    }
    for (const Course& course : m_context.courses->courses()) {
        if (course.id == courseId) {
            const auto unit = m_context.courses->teachingUnit(course.teachingUnitId);
            return unit ? unit->studyLevel : std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<QString> ScheduleSlotFormView::slotYearId() const
{
    if (m_context.courses) {
        for (const AcademicPeriod& period : m_context.courses->periods()) {
            if (period.id == m_draft.periodId) {
                return period.yearId;
            }
        }
    }
    if (m_context.schedule) {
        const auto it = m_context.schedule->slotPeriods().constFind(m_draft.periodId);
        if (it != m_context.schedule->slotPeriods().constEnd()) {
            return it->yearId;
        }
    }
    return m_context.yearId();
}

std::optional<ClassGroup> ScheduleSlotFormView::keptGroup() const
{
    if (m_draft.classGroup && m_initialGroup && m_draft.classGroup->rawValue() == m_initialGroup->rawValue()
        && courseLevel(m_draft.courseId) == courseLevel(m_initialCourseId)) {
        return m_draft.classGroup;
    }
    return std::nullopt;
}

QList<ClassGroup> ScheduleSlotFormView::groupChoices() const
{
    const auto kept = keptGroup();
    const auto level = courseLevel(m_draft.courseId);
    if (!level) {
        return kept ? QList<ClassGroup> { *kept } : QList<ClassGroup> {};
    }
    QList<std::optional<int>> options;
    if (m_context.courses) {
        for (const Course& course : m_context.courses->courses()) {
            if (course.id != m_draft.courseId) {
                continue;
            }
            for (const CourseBranch& branch : m_context.courses->courseBranchesByCourseId().value(course.id)) {
                if (branch.branchId >= 1) {
                    options.append(branch.branchId);
                }
            }
            if (options.isEmpty()) {
                const auto unit = m_context.courses->teachingUnit(course.teachingUnitId);
                if (unit && unit->branch) {
                    options.append(unit->branch->number);
                }
            }
            break;
        }
    }
    if (options.isEmpty()) {
        options.append(std::nullopt);
    }
    int most = 1;
    const auto yearId = slotYearId();
    if (m_context.years) {
        for (const auto& option : options) {
            most = std::max(most, m_context.years->groupCount(yearId, option, *level));
        }
    }
    QList<ClassGroup> choices = most <= 1 ? QList<ClassGroup> {} : ClassGroup::groups(*level, most);
    if (kept && std::none_of(choices.cbegin(), choices.cend(), [&kept](const ClassGroup& g) {
            return g.rawValue() == kept->rawValue();
        })) {
        choices.append(*kept);
        std::sort(choices.begin(), choices.end());
    }
    return choices;
}

std::optional<QString> ScheduleSlotFormView::courseRoomName() const
{
    if (!m_context.courses) {
        return std::nullopt;
    }
    for (const Course& course : m_context.courses->courses()) {
        if (course.id == m_draft.courseId) {
            if (!course.roomId) {
                return std::nullopt;
            }
            if (m_context.roomStore) {
                const std::optional<Room> room = m_context.roomStore->room(course.roomId);
                return room ? std::optional<QString>(room->name) : std::nullopt;
            }
            for (const Room& room : *m_context.rooms) {
                if (room.id == *course.roomId) {
                    return room.name;
                }
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool ScheduleSlotFormView::canSave() const
{
    return m_draft.isValid() && !m_saving && !periodChoices().isEmpty();
}

void ScheduleSlotFormView::build()
{
    const bool editing = isEditing();
    setWindowTitle(editing ? QStringLiteral("Modifier le créneau") : QStringLiteral("Nouveau créneau"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(380, 300);
    TestId::set(this, QStringLiteral("schedule.slot-form"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* body = new QWidget(this);
    auto* form = new QVBoxLayout(body);
    form->setContentsMargins(16, 16, 16, 12);
    form->setSpacing(6);
    column->addWidget(body, 1);
    auto* title = TestId::set(
        new QLabel(editing ? QStringLiteral("Modifier le créneau") : QStringLiteral("Nouveau créneau"), body),
        QStringLiteral("schedule.slot-form.title"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    form->addWidget(title);
    form->addSpacing(4);

    const bool chooseCourse = !editing && !std::get<Create>(m_mode).courseId;
    m_period = TestId::set(new QComboBox(body), QStringLiteral("schedule.slot-form.period"));
    m_period->setToolTip(QStringLiteral("Période"));
    m_period->setAccessibleName(QStringLiteral("Période"));
    m_noPeriod = TestId::set(new QLabel(QStringLiteral("Aucune période définie pour cette année."), body),
        QStringLiteral("schedule.slot-form.no-period"));
    m_noPeriod->setStyleSheet(QStringLiteral("color: %1;").arg(Colours::secondary().name()));
    auto* periodRow = new QHBoxLayout;
    periodRow->setSpacing(8);
    if (chooseCourse) {
        form->addWidget(formSectionTitle(QStringLiteral("Cours et période"), body));
        m_course = TestId::set(new QComboBox(body), QStringLiteral("schedule.slot-form.course"));
        m_course->setToolTip(QStringLiteral("Cours"));
        m_course->setAccessibleName(QStringLiteral("Cours"));
        m_course->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        periodRow->addWidget(m_course);
        connect(m_course, &QComboBox::currentIndexChanged, this, [this]() {
            if (!m_filling) {
                m_draft.courseId = m_course->currentData().toString();
                refresh();
            }
        });
    } else {
        form->addWidget(formSectionTitle(QStringLiteral("Période"), body));
    }
    periodRow->addWidget(m_period);
    periodRow->addWidget(m_noPeriod);
    periodRow->addStretch(1);
    form->addLayout(periodRow);
    connect(m_period, &QComboBox::currentIndexChanged, this, [this]() {
        if (!m_filling && m_period->currentIndex() >= 0) {
            m_draft.periodId = m_period->currentData().toString();
            refresh();
        }
    });

    form->addWidget(formSectionTitle(QStringLiteral("Local"), body));
    QWidget* roomControl = nullptr;
    if (m_context.roomStore) {
        // The picker keeps its own identifier; the form's marks the place that holds it.
        auto* holder = TestId::set(new QWidget(body), QStringLiteral("schedule.slot-form.room"));
        auto* holderLine = new QVBoxLayout(holder);
        holderLine->setContentsMargins(0, 0, 0, 0);
        m_roomPicker = new RoomPicker(*m_context.roomStore, QString(), QStringLiteral("rooms.picker"), holder);
        m_roomPicker->setRoomId(m_draft.roomId);
        holderLine->addWidget(m_roomPicker);
        m_room = m_roomPicker;
        roomControl = holder;
        connect(m_roomPicker, &RoomPicker::roomIdChanged, this, [this](const std::optional<QString>& id) {
            m_draft.roomId = id;
        });
    } else {
        m_room = TestId::set(new QComboBox(body), QStringLiteral("schedule.slot-form.room"));
        connect(m_room, &QComboBox::currentIndexChanged, this, [this]() {
            if (!m_filling) {
                const QString id = m_room->currentData().toString();
                m_draft.roomId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
            }
        });
        roomControl = m_room;
    }
    m_room->setAccessibleName(QStringLiteral("Local"));
    m_room->setToolTip(QStringLiteral("Laisser « Local du cours » pour utiliser le local habituel du cours"));
    form->addWidget(roomControl);

    form->addWidget(formSectionTitle(QStringLiteral("Jour"), body));
    m_day = new SegmentedPicker(QStringLiteral("schedule.slot-form.day"),
        { QStringLiteral("Lundi"),
            QStringLiteral("Mardi"),
            QStringLiteral("Mercredi"),
            QStringLiteral("Jeudi"),
            QStringLiteral("Vendredi") },
        body);
    m_day->setToolTip(QStringLiteral("Jour de la semaine"));
    form->addWidget(m_day);
    connect(m_day, &SegmentedPicker::selectionChanged, this, [this](int index) {
        m_draft.dayOfWeek = index + 1;
        refresh();
    });

    m_groupSection = new QWidget(body);
    auto* groupColumn = new QVBoxLayout(m_groupSection);
    groupColumn->setContentsMargins(0, 0, 0, 0);
    groupColumn->setSpacing(6);
    groupColumn->addWidget(formSectionTitle(QStringLiteral("Groupe"), m_groupSection));
    m_group = TestId::set(new QComboBox(m_groupSection), QStringLiteral("schedule.slot-form.group"));
    m_group->setAccessibleName(QStringLiteral("Groupe"));
    m_group->setToolTip(QStringLiteral("Groupe concerné par ce créneau"));
    groupColumn->addWidget(m_group);
    form->addWidget(m_groupSection);
    connect(m_group, &QComboBox::currentIndexChanged, this, [this]() {
        if (!m_filling) {
            const auto raw = m_group->currentData().toString();
            m_draft.classGroup = raw.isEmpty() ? std::nullopt : ClassGroup::parse(raw);
            refresh();
        }
    });

    form->addWidget(formSectionTitle(QStringLiteral("Horaire"), body));
    auto* times = new QHBoxLayout;
    times->setSpacing(8);
    const auto timeEdit = [body](const QString& id, const QString& label) {
        auto* edit = TestId::set(new QTimeEdit(body), id);
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
        edit->setAccessibleName(label);
        return edit;
    };
    m_start = timeEdit(QStringLiteral("schedule.slot-form.start"), QStringLiteral("Début"));
    m_end = timeEdit(QStringLiteral("schedule.slot-form.end"), QStringLiteral("Fin"));
    auto* startLabel = new QLabel(QStringLiteral("Début"), body);
    startLabel->setBuddy(m_start);
    auto* endLabel = new QLabel(QStringLiteral("Fin"), body);
    endLabel->setBuddy(m_end);
    times->addWidget(startLabel);
    times->addWidget(m_start);
    times->addSpacing(12);
    times->addWidget(endLabel);
    times->addWidget(m_end);
    times->addStretch(1);
    form->addLayout(times);
    m_timeError = formRedLine(QStringLiteral("schedule.slot-form.time-error"), body);
    m_timeError->setText(QStringLiteral("L'heure de fin doit être postérieure à l'heure de début."));
    form->addWidget(m_timeError);
    connect(m_start, &QTimeEdit::timeChanged, this, [this](const QTime& time) {
        if (!m_filling) {
            m_draft.startTime = QTime(time.hour(), time.minute());
            refresh();
        }
    });
    connect(m_end, &QTimeEdit::timeChanged, this, [this](const QTime& time) {
        if (!m_filling) {
            m_draft.endTime = QTime(time.hour(), time.minute());
            refresh();
        }
    });
    m_errorLabel = formRedLine(QStringLiteral("schedule.slot-form.error"), body);
    form->addWidget(m_errorLabel);
    form->addStretch(1);

    FormFooter::Options footer;
    footer.testIdPrefix = QStringLiteral("schedule.slot-form");
    footer.withDelete = editing;
    footer.deleteHelp
        = QStringLiteral("Supprimer ce créneau et ses exceptions — les séances déjà générées sont conservées");
    m_footer = new FormFooter(footer, this);
    column->addWidget(m_footer);
    connect(m_footer, &FormFooter::cancelRequested, this, &QDialog::reject);
    connect(m_footer, &FormFooter::saveRequested, this, &ScheduleSlotFormView::save);
    connect(m_footer, &FormFooter::deleteRequested, this, [this]() {
        if (const auto* edit = std::get_if<Edit>(&m_mode)) {
            Q_EMIT deleteRequested(edit->slot);
        }
    });

    m_filling = true;
    fillCourses();
    fillRooms();
    m_start->setTime(m_draft.startTime);
    m_end->setTime(m_draft.endTime);
    m_filling = false;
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
        if (auto* model = qobject_cast<QStandardItemModel*>(m_course->model())) {
            model->item(m_course->count() - 1)->setEnabled(false);
        }
        for (const Course& course : courses) {
            m_course->addItem(course.code + QStringLiteral("  ") + course.name, course.id);
        }
    }
    const int at = m_course->findData(m_draft.courseId);
    m_course->setCurrentIndex(at < 0 ? 0 : at);
}

void ScheduleSlotFormView::fillPeriods()
{
    const auto choices = periodChoices();
    m_period->clear();
    for (const PeriodChoice& choice : choices) {
        m_period->addItem(choice.label, choice.id);
    }
    m_period->setCurrentIndex(m_period->findData(m_draft.periodId));
    m_period->setVisible(!choices.isEmpty());
    m_noPeriod->setVisible(choices.isEmpty());
}

void ScheduleSlotFormView::fillRooms()
{
    if (m_roomPicker) {
        m_roomPicker->setNoneLabel(
            QStringLiteral("Local du cours (") + courseRoomName().value_or(QStringLiteral("aucun")) + QLatin1Char(')'));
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
    m_day->setSelection(day >= 1 && day <= 5 ? std::optional<int>(day - 1) : std::nullopt);
    m_filling = false;
    m_timeError->setVisible(!m_draft.isValid() && !(m_draft.startTime < m_draft.endTime));
    m_footer->setCanSave(canSave());
    // A section that appears (the groups of another course) makes room for itself.
    if (isVisible() && height() < sizeHint().height()) {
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
    m_saving = true;
    showError(std::nullopt);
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
    if (!form) {
        co_return;
    }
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
    form->setAttribute(Qt::WA_DeleteOnClose);
    auto* deletion = new ScheduleSlotDeletion(context, form);
    connect(form, &ScheduleSlotFormView::deleteRequested, deletion, &ScheduleSlotDeletion::request);
    connect(deletion, &ScheduleSlotDeletion::deleted, form, &QDialog::accept);
    if (!context.roomStore && context.courses && context.rooms && context.rooms->isEmpty()) {
        loadRooms(form, context.courses, context.rooms);
    }
    form->QDialog::open();
    return form;
}
