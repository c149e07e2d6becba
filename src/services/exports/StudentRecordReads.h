#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include "models/programme/OptionFilter.h"
#include "services/core/QueueSource.h"
#include "services/exports/StudentAttendanceSheet.h"
#include "services/exports/StudentGradeSheet.h"

class Database;

// The reads of the student record's sheet tabs: the grades with the global jury
// grades, and the attendance marks, of one student (of one year when given). Each
// read goes through the queue it is given and never fails towards the caller: a
// failed read gives an empty result.
class StudentRecordReads
{
public:
    // A global jury grade (given for no particular course).
    struct JuryRow
    {
        QString id;
        QString juryName;
        QString date;
        double score = 0;
        double maxScore = 20;
    };

    struct Grades
    {
        StudentGradeSheet sheet;
        QList<JuryRow> jury;
    };

    StudentRecordReads() = default;
    explicit StudentRecordReads(QueueSource queue);

    QCoro::Task<Grades> grades(QString studentId, std::optional<QString> yearId, OptionFilter filter) const;
    QCoro::Task<StudentAttendanceSheet> attendance(
        QString studentId, std::optional<QString> yearId, OptionFilter filter) const;

    // The global jury grades of the student (of the year when given), newest first;
    // runs inside the caller's read.
    static QList<JuryRow> loadJuryGrades(const QString& studentId, const std::optional<QString>& yearId, Database& db);

private:
    QueueSource m_queue;
};
