#pragma once

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include "models/programme/Branch.h"
#include "models/programme/ClassGroup.h"
#include "models/students/ExistingStudentMatch.h"

class Database;
class DatabaseQueue;
class DatabaseService;
class StudentsViewModel;

// The changes over several students at once, and the finding and re-enrolling of a
// student already stored. Each change is one write; once it succeeded it goes through
// the students store's afterWrite, so the roster and the enrolment facts follow. An
// empty selection writes and reloads nothing.
class StudentBulkStore : public QObject
{
    Q_OBJECT

public:
    StudentBulkStore(StudentsViewModel& students, DatabaseService& database);

    // Bulk changes.
    QCoro::Task<> setClassGroup(ClassGroup group, QSet<QString> studentIds, QString yearId);
    QCoro::Task<int> setBranch(std::optional<Branch> branch, QSet<QString> studentIds, std::optional<QString> yearId);
    QCoro::Task<> setArchived(bool archived, QSet<QString> studentIds);
    QCoro::Task<> deleteStudents(QSet<QString> studentIds);
    QCoro::Task<QString> deletionImpact(QSet<QString> studentIds);

    // Existing students.
    QCoro::Task<std::optional<ExistingStudentMatch>> findExisting(
        QString code, QString lastName, QString firstName, std::optional<QString> excludingId);
    QCoro::Task<> enrollExisting(
        QString studentId, QString yearId, std::optional<ClassGroup> group, std::optional<Branch> branch);
    // Puts a known student into a year inside the caller's write.
    static void writeEnrollment(Database& db,
        const QString& studentId,
        const QString& yearId,
        const std::optional<ClassGroup>& group,
        const std::optional<Branch>& branch);
    static QString nameKey(const QString& text);

private:
    DatabaseQueue& queue() const;

    StudentsViewModel& m_students;
    DatabaseService& m_database;
    // Name keys by text, touched only inside reads (which run one at a time).
    std::shared_ptr<QHash<QString, QString>> m_nameKeyCache;
};
