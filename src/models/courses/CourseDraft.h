#pragma once

#include <optional>

#include <QString>

#include "models/courses/Course.h"

// The editable copy of a course that the course form works on. The four optional
// texts of a course are plain texts here, an empty text standing for none.
struct CourseDraft
{
    QString name;
    QString code;
    QString color = QStringLiteral("#007AFF");
    std::optional<QString> periodId;
    QString description;
    CourseType type = CourseType::Theorique;
    std::optional<int> ects;
    std::optional<QString> teachingUnitId;
    std::optional<int> totalHours;
    QString language;
    QString prerequisites;
    QString sheetUrl;
    std::optional<QString> roomId;

    // The name and the code both hold something once spaces and tabs are trimmed.
    bool isValid() const;

    static CourseDraft from(const Course& course);

    // The code a new course is stored with: without control characters, trimmed of
    // spaces and tabs. Throws TextFieldError when the field cannot hold it.
    QString storedCode() const;
    // `course` with the draft's values; its id, creation year and code stay. Single-line
    // texts lose their control characters, the name is trimmed of spaces and tabs; an
    // empty text becomes none. Throws TextFieldError for a single-line text that cannot
    // be stored (SingleLineText).
    static Course applying(const CourseDraft& draft, const Course& course);
};
