#include "models/students/StudentEnrollment.h"

#include "models/common/ValueColumns.h"

const QList<std::pair<EnrollmentOutcome, QString>>& EnumTexts<EnrollmentOutcome>::all()
{
    static const QList<std::pair<EnrollmentOutcome, QString>> texts {
        { EnrollmentOutcome::Pending, QStringLiteral("pending") },
        { EnrollmentOutcome::Passed, QStringLiteral("passed") },
        { EnrollmentOutcome::Deferred, QStringLiteral("deferred") },
        { EnrollmentOutcome::Failed, QStringLiteral("failed") },
        { EnrollmentOutcome::Dropped, QStringLiteral("dropped") },
    };
    return texts;
}

QString label(EnrollmentOutcome outcome)
{
    switch (outcome) {
    case EnrollmentOutcome::Pending:
        return QStringLiteral("En cours");
    case EnrollmentOutcome::Passed:
        return QStringLiteral("Réussi");
    case EnrollmentOutcome::Deferred:
        return QStringLiteral("Ajourné");
    case EnrollmentOutcome::Failed:
        return QStringLiteral("Échec");
    case EnrollmentOutcome::Dropped:
        return QStringLiteral("Abandon");
    }
    return {};
}

const RecordSchema<StudentEnrollment>& StudentEnrollment::schema()
{
    static const RecordSchema<StudentEnrollment> s { QStringLiteral("student_enrollments"),
        {
            column("id", &StudentEnrollment::id),
            column("student_id", &StudentEnrollment::studentId),
            column("year_id", &StudentEnrollment::yearId),
            ValueColumns::classGroup("class_group", &StudentEnrollment::classGroup),
            tolerantEnumColumn("outcome", &StudentEnrollment::outcome, EnrollmentOutcome::Pending),
            column("outcome_decided_at", &StudentEnrollment::outcomeDecidedAt),
            column("outcome_comment", &StudentEnrollment::outcomeComment),
            column("has_pae", &StudentEnrollment::hasPae),
        } };
    return s;
}
