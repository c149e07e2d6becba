#pragma once

#include <optional>

#include <QString>

#include "db/Record.h"

// A grade for one course, or the student's overall result in the session.
enum class JuryGradeType {
    Course,
    Global,
};

template <> struct EnumTexts<JuryGradeType>
{
    static const QList<std::pair<JuryGradeType, QString>>& all();
};

// One row of "jury_grades". A student has at most one global grade per session; no
// constraint enforces it, so writers change the existing one in place.
struct JuryGrade
{
    using GradeType = JuryGradeType;

    QString id;
    QString jurySessionId;
    QString studentId;
    std::optional<QString> courseId;
    double score = 0.0;
    double maxScore = 20.0;
    double displayScale = 20.0;
    JuryGradeType gradeType = JuryGradeType::Global;
    std::optional<QString> comment;
    QString gradedAt;

    static const RecordSchema<JuryGrade>& schema();
};
