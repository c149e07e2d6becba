#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>

#include "models/courses/PeriodDraft.h"
#include "models/programme/AcademicPeriod.h"

class CoursesViewModel;

// The writes of the academic periods of the working year. Each asks the edit rights
// before it starts and ends with a reload of the courses store's periods.
class PeriodWritesStore : public QObject
{
    Q_OBJECT

public:
    explicit PeriodWritesStore(CoursesViewModel& courses);

    QCoro::Task<AcademicPeriod> createPeriod(PeriodDraft draft);
    QCoro::Task<> updatePeriod(AcademicPeriod period, PeriodDraft draft);
    QCoro::Task<> deletePeriod(AcademicPeriod period);

private:
    CoursesViewModel& m_courses;
};
