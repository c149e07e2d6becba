#pragma once

#include <optional>

#include <QString>

#include "db/Record.h"
#include "models/programme/Branch.h"
#include "models/programme/ClassGroup.h"

class Database;

// In the order of the outcome menus.
enum class EnrollmentOutcome {
    Pending,
    Passed,
    Deferred,
    Failed,
    Dropped,
};

template <> struct EnumTexts<EnrollmentOutcome>
{
    static const QList<std::pair<EnrollmentOutcome, QString>>& all();
};

// "En cours", "Réussi", "Ajourné", "Échec", "Abandon".
QString label(EnrollmentOutcome outcome);

// One row of "student_enrollments": a student's enrolment in one year. An outcome
// text that is not one of the five reads as pending.
struct StudentEnrollment
{
    QString id;
    QString studentId;
    QString yearId;
    std::optional<ClassGroup> classGroup;
    EnrollmentOutcome outcome = EnrollmentOutcome::Pending;
    std::optional<QString> outcomeDecidedAt;
    std::optional<QString> outcomeComment;
    bool hasPae = false;

    static const RecordSchema<StudentEnrollment>& schema();

    // Puts a known student into a year inside the caller's write: un-archives it, gives
    // it the option when one is given and the group (none clears it), then inserts its
    // enrolment of the year (outcome pending) or sets that enrolment's group.
    static void write(Database& db,
        const QString& studentId,
        const QString& yearId,
        const std::optional<ClassGroup>& group,
        const std::optional<Branch>& branch);
};
