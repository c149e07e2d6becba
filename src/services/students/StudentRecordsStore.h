#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "models/programme/ClassGroup.h"
#include "models/programme/StudyLevel.h"
#include "models/students/EnrollmentHistoryItem.h"
#include "models/students/Student.h"
#include "models/students/StudentDraft.h"
#include "models/students/StudentEnrollment.h"

class DatabaseQueue;
class DatabaseService;
class StudentsViewModel;

// The writes on one student: its record and photo, its enrolments, their outcomes and
// annual paths, and the history of its years. Once a write succeeded the students
// store reads again what it shows (its afterWrite, or its roster load), but for a new
// photo, which leaves that to its caller. A failed write passes its error on.
class StudentRecordsStore : public QObject
{
    Q_OBJECT

public:
    StudentRecordsStore(StudentsViewModel& students, DatabaseService& database);

    // Records.
    QCoro::Task<Student> createStudent(StudentDraft draft);
    QCoro::Task<> updateStudent(Student student);
    QCoro::Task<> deleteStudent(Student student);
    QCoro::Task<> archiveStudent(Student student);
    QCoro::Task<> unarchiveStudent(Student student);
    QCoro::Task<QString> generateCode(QString lastName, QString firstName);
    QCoro::Task<> removePhoto(QString studentId);
    // Stores the prepared JPEG as the student's photo; returns the stored path.
    QCoro::Task<QString> setPhoto(QString studentId, QByteArray jpeg);

    // Enrolments, outcomes and annual paths.
    QCoro::Task<> upsertEnrollment(QString studentId, QString yearId, std::optional<ClassGroup> group);
    QCoro::Task<> setOutcome(EnrollmentOutcome outcome,
        QStringList studentIds,
        std::optional<QString> comment,
        bool preserveDecidedAt,
        std::optional<QString> yearId = std::nullopt);
    QCoro::Task<> activatePAE(QString studentId, QString yearId);
    QCoro::Task<> deactivatePAE(QString studentId, QString yearId);
    QCoro::Task<> setPathCourse(QString courseId, bool included, QString studentId, QString yearId);
    QCoro::Task<> prefillPath(StudyLevel level, QString studentId, QString yearId);
    QCoro::Task<QList<EnrollmentHistoryItem>> enrollmentHistory(QString studentId);

private:
    DatabaseQueue& queue() const;

    StudentsViewModel& m_students;
    DatabaseService& m_database;
};
