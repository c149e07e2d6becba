/*
 * Ties the jury grade types to their texts and the JuryGrade fields to the columns of their table.
 */
#include "models/grades/JuryGrade.h"

const QList<std::pair<JuryGradeType, QString>>& EnumTexts<JuryGradeType>::all()
{
    static const QList<std::pair<JuryGradeType, QString>> texts {
        { JuryGradeType::Course, QStringLiteral("course") },
        { JuryGradeType::Global, QStringLiteral("global") },
    };
    return texts;
}

const RecordSchema<JuryGrade>& JuryGrade::schema()
{
    // Built on the first call, then shared by reference for the rest of the run. Each entry pairs
    // a column name with a member pointer, so a field added to the struct stays out of the schema
    // until it is listed here.
    static const RecordSchema<JuryGrade> s { QStringLiteral("jury_grades"),
        {
            column("id", &JuryGrade::id),
            column("jury_session_id", &JuryGrade::jurySessionId),
            column("student_id", &JuryGrade::studentId),
            column("course_id", &JuryGrade::courseId),
            column("score", &JuryGrade::score),
            column("max_score", &JuryGrade::maxScore),
            column("display_scale", &JuryGrade::displayScale),
            column("grade_type", &JuryGrade::gradeType),
            column("comment", &JuryGrade::comment),
            column("graded_at", &JuryGrade::gradedAt),
        } };
    return s;
}
