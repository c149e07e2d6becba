#pragma once

#include <qcoro/qcorotask.h>

#include <QGroupBox>

#include "models/courses/CourseDraft.h"
#include "services/courses/CourseBulkStore.h"

class CoursesViewModel;
class QComboBox;

// The "Organisation" group of the course form: period, teaching unit (with a button
// to create one) and usual room, written into the form's draft.
class CourseFormOrganisationSection : public QGroupBox
{
    Q_OBJECT

public:
    CourseFormOrganisationSection(CoursesViewModel& store, CourseDraft& draft, QWidget* parent = nullptr);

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
    QComboBox* m_room;
};
