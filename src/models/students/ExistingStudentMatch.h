#pragma once

#include <optional>

#include <QString>

#include "models/programme/ClassGroup.h"
#include "models/students/Student.h"
#include "models/students/StudentEnrollment.h"

// A stored student who may be the one being typed in the student form.
struct ExistingStudentMatch
{
    enum class Reason {
        Code, // same school code, compared without case
        Name, // same name keys, different or empty code
    };

    Student student;
    Reason reason = Reason::Code;
    std::optional<QString> lastYearId;
    std::optional<QString> lastYearLabel;
    std::optional<ClassGroup> lastGroup;
    EnrollmentOutcome lastOutcome = EnrollmentOutcome::Pending;
    bool enrolledInViewedYear = false;
    bool hiddenByActiveOptions = false;

    // Compares the student's id, the reason, the last year and outcome, the
    // enrolment in the viewed year and the archived flag; nothing else.
    friend bool operator==(const ExistingStudentMatch& a, const ExistingStudentMatch& b)
    {
        return a.student.id == b.student.id && a.reason == b.reason && a.lastYearId == b.lastYearId
            && a.lastOutcome == b.lastOutcome && a.enrolledInViewedYear == b.enrolledInViewedYear
            && a.student.isArchived == b.student.isArchived;
    }
};
