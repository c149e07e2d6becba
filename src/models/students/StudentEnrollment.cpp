/*
 * Maps enrolments and their outcomes to the database and places a student in a year. The class
 * group is held both on the student and on the enrolment, so placing a student updates the two
 * together. It takes several statements and opens no transaction itself, which is why it must run
 * inside the caller's write.
 */
#include "models/students/StudentEnrollment.h"

#include "db/Database.h"
#include "models/common/ValueColumns.h"
#include "platform/Uuid.h"

const QList<std::pair<EnrollmentOutcome, QString>>& EnumTexts<EnrollmentOutcome>::all()
{
    // These are the stored texts: changing one would make rows already written with it read as
    // pending.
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
    // Reached only by a value outside the enumerators. Without a default case, compilers can warn
    // when a new outcome has no label.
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

void StudentEnrollment::write(Database& db,
    const QString& studentId,
    const QString& yearId,
    const std::optional<ClassGroup>& group,
    const std::optional<Branch>& branch)
{
    db.execute(QStringLiteral("UPDATE students SET is_archived = 0 WHERE id = ? AND is_archived <> 0"), { studentId });
    // No option leaves the stored one alone, whereas no group, further down, clears the stored
    // group.
    if (branch) {
        const qint64 number = branch->number;
        // IS NOT treats NULL as an ordinary value, so a student without an option is updated too;
        // with <> the comparison would yield NULL and the row would be skipped.
        db.execute(QStringLiteral("UPDATE students SET branch = ? WHERE id = ? AND branch IS NOT ?"),
            { number, studentId, number });
    }
    const QVariant groupText = group ? QVariant(group->rawValue()) : QVariant();
    db.execute(QStringLiteral("UPDATE students SET class_group = ? WHERE id = ? AND class_group IS NOT ?"),
        { groupText, studentId, groupText });
    // Looking up the student and year first makes a repeated call change the existing enrolment
    // instead of adding a second one.
    const auto existing = Records::fetchOne<StudentEnrollment>(db,
        QStringLiteral("SELECT * FROM student_enrollments WHERE student_id = ? AND year_id = ?"),
        { studentId, yearId });
    if (!existing) {
        StudentEnrollment e;
        e.id = Uuid::generate();
        e.studentId = studentId;
        e.yearId = yearId;
        e.classGroup = group;
        Records::insert(db, e);
        return;
    }
    const QString before = existing->classGroup ? existing->classGroup->rawValue() : QString();
    const QString after = group ? group->rawValue() : QString();
    // The texts alone cannot tell no group from a group whose text is empty, so presence is
    // compared as well. An unchanged group causes no write.
    if (before != after || existing->classGroup.has_value() != group.has_value()) {
        // Starting from the stored row keeps its outcome, decision date, comment and hasPae.
        StudentEnrollment e = *existing;
        e.classGroup = group;
        Records::update(db, e);
    }
}
