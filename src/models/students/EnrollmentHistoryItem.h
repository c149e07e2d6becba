#pragma once

#include <optional>

#include <QString>

#include "models/programme/ClassGroup.h"

// One line of a student's enrolment history; one line per year, identified by `yearId`.
struct EnrollmentHistoryItem
{
    QString yearId;
    QString yearLabel;
    std::optional<ClassGroup> classGroup;
    bool isActive = false;

    const QString& id() const { return yearId; }
};
