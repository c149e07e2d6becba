// The slot form's widgets: its title, the pickers in their sections, the times and the
// footer, each wired to the draft.
#include "views/timetable/ScheduleSlotFormView.h"

#include <QComboBox>
#include <QLabel>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "services/rooms/RoomsViewModel.h"
#include "views/style/Colours.h"
#include "views/widgets/FormFooter.h"
#include "views/widgets/PickerTypeAhead.h"
#include "views/widgets/RoomPicker.h"
#include "views/widgets/SegmentedPicker.h"
#include "views/widgets/TestId.h"

namespace {

// Plain text format keeps Qt from reading the title as rich text.
QLabel* formSectionTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

// The line starts hidden and takes no room in the layout until refresh() or showError() shows it.
// Plain text matters here because error messages are shown as they arrive, and markup in them must
// not be rendered.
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

// Runs once from the constructor, after the draft is set and before refresh(), which uses the
// widgets made here. The handlers write the user's choices to the draft, and refresh() then fills
// the pickers again from it.
void ScheduleSlotFormView::build()
{
    const bool editing = isEditing();
    setWindowTitle(editing ? QStringLiteral("Modifier le créneau") : QStringLiteral("Nouveau créneau"));
    // Window modality blocks the parent window while the form is open, not the whole application.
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

    // The course can be picked only for a new slot opened without a course. Otherwise m_course is
    // not created here, and fillCourses() returns at once.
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
        PickerTypeAhead::install(m_course);
        m_course->setToolTip(QStringLiteral("Cours"));
        m_course->setAccessibleName(QStringLiteral("Cours"));
        m_course->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        periodRow->addWidget(m_course);
        connect(m_course, &QComboBox::currentIndexChanged, this, [this]() {
            // Clearing and filling a combo box also emits currentIndexChanged. Without this test,
            // filling would overwrite the draft with whichever entry came first and call refresh()
            // again from inside itself.
            if (!m_filling) {
                // The « — Choisir — » entry carries an empty id, so going back to it clears the
                // draft's course.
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
        // An index of -1 means no period is selected; the draft's period id is then left alone
        // instead of being blanked.
        if (!m_filling && m_period->currentIndex() >= 0) {
            m_draft.periodId = m_period->currentData().toString();
            refresh();
        }
    });

    form->addWidget(formSectionTitle(QStringLiteral("Local"), body));
    QWidget* roomControl = nullptr;
    // With a room store the form uses the searchable store's picker, otherwise a plain combo box
    // filled from the context's room list. m_room points to the widget in use either way, while
    // m_roomPicker is set only in the first case, which is how fillRooms() tells them apart.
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
            // No refresh is needed, since no other picker is filled from the draft's room.
            m_draft.roomId = id;
        });
    } else {
        m_room = TestId::set(new QComboBox(body), QStringLiteral("schedule.slot-form.room"));
        PickerTypeAhead::install(m_room);
        connect(m_room, &QComboBox::currentIndexChanged, this, [this]() {
            if (!m_filling) {
                const QString id = m_room->currentData().toString();
                // The « Local du cours » entry has an empty id, stored as nullopt so that the slot
                // has no room of its own.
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
        // Segments count from 0 and the draft's days from 1: Mardi is index 1 and becomes day 2.
        // refresh() subtracts the 1 again.
        m_draft.dayOfWeek = index + 1;
        refresh();
    });

    // The title and the combo box share one widget so that fillGroups() can hide both together
    // when there are no groups to choose.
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
            // The list itself depends on the chosen group: once another is picked, an original
            // group that was only kept through keptGroup() drops out of the choices.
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
            // Rebuilding the time from hour and minute drops seconds and milliseconds, so 08:15:30
            // becomes 08:15:00. The start and end are then compared as the fields display them.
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
    // The stretch takes any spare height, keeping the fields together at the top when the window
    // is taller than needed.
    form->addStretch(1);

    FormFooter::Options footer;
    footer.testIdPrefix = QStringLiteral("schedule.slot-form");
    footer.withDelete = editing;
    footer.deleteHelp
        = QStringLiteral("Supprimer ce créneau et ses exceptions — les séances déjà générées sont conservées");
    // The footer belongs to the outer column, not to the body, so it spans the full width outside
    // the form's margins.
    m_footer = new FormFooter(footer, this);
    column->addWidget(m_footer);
    connect(m_footer, &FormFooter::cancelRequested, this, &QDialog::reject);
    connect(m_footer, &FormFooter::saveRequested, this, &ScheduleSlotFormView::save);
    connect(m_footer, &FormFooter::deleteRequested, this, [this]() {
        // The form only announces the request. open() connects it to the deletion object, whose
        // deleted signal then closes the form, so a request that is not carried out leaves it
        // open.
        if (const auto* edit = std::get_if<Edit>(&m_mode)) {
            Q_EMIT deleteRequested(edit->slot);
        }
    });

    // refresh() fills neither the courses nor the times, so they get their first values here. The
    // flag keeps setTime() and the combo boxes from writing back to the draft and refreshing a
    // form that is only half filled.
    m_filling = true;
    fillCourses();
    fillRooms();
    m_start->setTime(m_draft.startTime);
    m_end->setTime(m_draft.endTime);
    m_filling = false;
}
