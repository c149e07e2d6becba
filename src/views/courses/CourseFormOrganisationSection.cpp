/*
 * Builds the form rows for the period, the teaching unit and the usual room, and writes the user's
 * choices straight into the shared draft. The combo boxes keep ids as item data, with an empty
 * string standing for no choice. The unit and room lists can be refilled from the draft, which
 * stays the reference for what is selected. Rooms come either from a picker working on the rooms
 * store or, without one, from a plain combo box that loadRooms() fills once its read returns.
 * unitChanged() tells the form that values derived from the unit must follow.
 */
#include "views/courses/CourseFormOrganisationSection.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QToolButton>

#include "services/core/LoadGuard.h"
#include "services/courses/CoursesViewModel.h"
#include "views/courses/CourseFormParts.h"
#include "views/courses/TeachingUnitFormDialog.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/PickerTypeAhead.h"
#include "views/widgets/RoomPicker.h"
#include "views/widgets/TestId.h"

using CourseFormParts::comboValue;

CourseFormOrganisationSection::CourseFormOrganisationSection(
    CoursesViewModel& store, CourseDraft& draft, RoomsViewModel* rooms, QWidget* parent)
    : QGroupBox(QStringLiteral("Organisation"), parent)
    , m_store(store)
    , m_draft(draft)
{
    auto* box = this;
    auto* form = new QFormLayout(box);
    m_period = TestId::set(new QComboBox(box), QStringLiteral("courses.form.period"));
    m_period->addItem(QStringLiteral("Aucune"), QString());
    for (const AcademicPeriod& period : m_store.periods()) {
        m_period->addItem(period.name, period.id);
    }
    // An id missing from the list gives -1, raised to 0 so that "Aucune" shows. This runs before
    // the connect below, so the draft keeps its stored id until the user changes the period.
    m_period->setCurrentIndex(std::max(0, m_period->findData(m_draft.periodId.value_or(QString()))));
    connect(m_period, &QComboBox::currentIndexChanged, this, [this]() { m_draft.periodId = comboValue(m_period); });
    form->addRow(QStringLiteral("Période"), m_period);

    auto* unitRow = new QWidget(box);
    auto* unitLine = new QHBoxLayout(unitRow);
    unitLine->setContentsMargins(0, 0, 0, 0);
    m_unit = TestId::set(new QComboBox(unitRow), QStringLiteral("courses.form.unit"));
    fillUnits();
    unitLine->addWidget(m_unit, 1);
    auto* addUnit = TestId::set(new QToolButton(unitRow), QStringLiteral("courses.form.unit-add"));
    addUnit->setIcon(Icons::drawn(QStringLiteral("plus.circle"), window()->palette().color(QPalette::Highlight)));
    addUnit->setAutoRaise(true);
    ClickableCursor::apply(addUnit);
    unitLine->addWidget(addUnit);
    connect(addUnit, &QToolButton::clicked, this, [this]() {
        // The draft gets the new id before the refill, because fillUnits() selects from the draft.
        // The refill blocks the combo box's signals, so unitChanged() has to be emitted by hand
        // here.
        TeachingUnitFormDialog::open(m_store, std::nullopt, window(), [this](const TeachingUnit& unit) {
            m_draft.teachingUnitId = unit.id;
            fillUnits();
            Q_EMIT unitChanged();
        });
    });
    connect(m_unit, &QComboBox::currentIndexChanged, this, [this]() {
        const auto id = comboValue(m_unit);
        // Picking the unit already in the draft stays silent, which spares the listeners a
        // needless rebuild.
        if (id != m_draft.teachingUnitId) {
            m_draft.teachingUnitId = id;
            Q_EMIT unitChanged();
        }
    });
    form->addRow(QStringLiteral("Unité d'enseignement"), unitRow);

    auto* roomRow = TestId::set(new QWidget(box), QStringLiteral("courses.form.room"));
    roomRow->setToolTip(
        QStringLiteral("Le local où ce cours a lieu d'habitude — un créneau peut en indiquer un autre"));
    auto* roomLine = new QHBoxLayout(roomRow);
    roomLine->setContentsMargins(0, 0, 0, 0);
    // Just one of m_roomPicker and m_room is created; the other stays null, and fillRooms() and
    // loadRooms() test m_room for that reason.
    if (rooms) {
        m_roomPicker = new RoomPicker(*rooms, QStringLiteral("Aucun"), QStringLiteral("rooms.picker"), roomRow);
        m_roomPicker->setRoomId(m_draft.roomId);
        roomLine->addWidget(m_roomPicker);
        connect(m_roomPicker, &RoomPicker::roomIdChanged, this, [this](const std::optional<QString>& roomId) {
            m_draft.roomId = roomId;
        });
    } else {
        m_room = TestId::set(new QComboBox(roomRow), QStringLiteral("rooms.picker"));
        PickerTypeAhead::install(m_room);
        roomLine->addWidget(m_room);
        fillRooms();
        // activated comes from the user's choice alone, so selecting an entry from code leaves the
        // draft untouched.
        connect(m_room, &QComboBox::activated, this, [this]() { m_draft.roomId = comboValue(m_room); });
    }
    form->addRow(QStringLiteral("Local habituel"), roomRow);
}

// Refills the units and selects the draft's one, or "Aucune" when it isn't listed. Without the
// blocker, clear() would report a change to no entry and the handler would wipe the draft's unit
// before it could be selected again.
void CourseFormOrganisationSection::fillUnits()
{
    const QSignalBlocker block(m_unit);
    m_unit->clear();
    m_unit->addItem(QStringLiteral("Aucune"), QString());
    for (const TeachingUnit& unit : m_store.teachingUnits()) {
        m_unit->addItem(unit.code + QStringLiteral(" — ") + unit.name, unit.id);
    }
    m_unit->setCurrentIndex(std::max(0, m_unit->findData(m_draft.teachingUnitId.value_or(QString()))));
}

void CourseFormOrganisationSection::fillRooms()
{
    if (!m_room) {
        return;
    }
    const QSignalBlocker block(m_room);
    m_room->clear();
    m_room->addItem(QStringLiteral("Aucun"), QString());
    for (const Building& building : m_rooms.buildings) {
        bool headed = false;
        for (const Room& room : m_rooms.rooms) {
            // A room no longer offered still appears if it is the draft's own, so an existing
            // choice keeps its name.
            if (room.buildingId != building.id || (!room.offeredForCourses && room.id != m_draft.roomId)) {
                continue;
            }
            // The separator waits for the building's first listed room, so a building with none
            // leaves no stray line.
            if (!headed) {
                m_room->insertSeparator(m_room->count());
                headed = true;
            }
            m_room->addItem(room.name + QStringLiteral(" (") + building.name + QLatin1Char(')'), room.id);
            m_room->setItemData(m_room->count() - 1, QStringList { room.code }, PickerTypeAhead::KeysRole);
        }
    }
    int at = m_room->findData(m_draft.roomId.value_or(QString()));
    // For example, before the rooms are read a draft holding "r7" finds -1, gets an entry "r7" at
    // index 1 after "Aucun", and selects it. The refill after loading shows the room's name
    // instead, if it is listed.
    if (at < 0 && m_draft.roomId) {
        // A room not read (yet) keeps its place so that saving leaves it as stored.
        m_room->addItem(*m_draft.roomId, *m_draft.roomId);
        at = m_room->count() - 1;
    }
    m_room->setCurrentIndex(std::max(0, at));
}

QCoro::Task<> CourseFormOrganisationSection::loadRooms()
{
    if (!m_room) {
        co_return; // the picker reads the rooms store itself
    }
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    RoomChoices rooms = co_await m_store.bulk().loadRoomChoices();
    // The form may have closed during the wait, so the ticket is tested before any member is used.
    if (!ticket) {
        co_return;
    }
    m_rooms = rooms;
    fillRooms();
}
