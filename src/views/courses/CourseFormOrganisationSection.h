#pragma once

#include <qcoro/qcorotask.h>

#include <QGroupBox>

#include "models/courses/CourseDraft.h"
#include "services/courses/CourseBulkStore.h"

class CoursesViewModel;
class QComboBox;
class RoomPicker;
class RoomsViewModel;

// The "Organisation" group of the course form: period, teaching unit (with a button
// to create one) and usual room, written into the form's draft. With the rooms store
// the usual room is chosen in the shared room picker; without it, from the rooms the
// courses store reads.
class CourseFormOrganisationSection : public QGroupBox
{
    Q_OBJECT

public:
    CourseFormOrganisationSection(
        CoursesViewModel& store, CourseDraft& draft, RoomsViewModel* rooms = nullptr, QWidget* parent = nullptr);

    // Reads the rooms offered for courses and fills the room choice again.
    QCoro::Task<> loadRooms();

Q_SIGNALS:
    void unitChanged();

private:
    void fillUnits();
    void fillRooms();

    CoursesViewModel& m_store;
    CourseDraft& m_draft;
    RoomChoices m_rooms;

    QComboBox* m_period;
    QComboBox* m_unit;
    QComboBox* m_room = nullptr;
    RoomPicker* m_roomPicker = nullptr;
};
