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
// photo, which leaves that to its caller. A failed write passes its error on. The
// enrolment and path writes ask the edit access first, as the record's screens do; a
// refusal writes nothing.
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
    // Marks the enrolment of the year as an annual path and reduces its group to the
    // level; returns the group it had, so that a deactivation can give it back. With no
    // enrolment in that year nothing is written; the reload follows all the same.
    QCoro::Task<std::optional<ClassGroup>> activatePAE(QString studentId, QString yearId);
    // Removes the path's courses and the mark; `restoredGroup`, when given, becomes the
    // enrolment's group again (the one an activation reduced).
    QCoro::Task<> deactivatePAE(
        QString studentId, QString yearId, std::optional<ClassGroup> restoredGroup = std::nullopt);
    // A refused or failed change of a path's courses writes nothing and says nothing:
    // the screens show the path as the store holds it.
    QCoro::Task<> setPathCourse(QString courseId, bool included, QString studentId, QString yearId);
    QCoro::Task<> prefillPath(StudyLevel level, QString studentId, QString yearId);
    QCoro::Task<QList<EnrollmentHistoryItem>> enrollmentHistory(QString studentId);

    // "Modification réservée à l'administration — rien n'a été enregistré."
    static QString refusedText();
    // "Un étudiant archivé ne peut pas être modifié — rien n'a été enregistré."
    static QString archivedText();

private:
    DatabaseQueue& queue() const;
    bool mayEdit(const QString& studentId) const;
    void requireEdit(const QString& studentId) const;

    StudentsViewModel& m_students;
    DatabaseService& m_database;
};
