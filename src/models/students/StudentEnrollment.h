#pragma once

#include <optional>

#include <QString>

#include "db/Record.h"
#include "models/programme/ClassGroup.h"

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
};
