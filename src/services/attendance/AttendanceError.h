#pragma once

#include "platform/AppError.h"

// The attendance store's own failures, each with its fixed French message. Database
// failures reach the caller as the database service raised them.
class AttendanceError : public AppError
{
public:
    enum class Kind {
        NoCourseSelected, // "Aucun cours sélectionné."
        Refused, // "Vous ne pouvez plus modifier les séances de ce cours — rien n'a été enregistré."
    };

    static AttendanceError noCourseSelected();
    static AttendanceError refused();

    Kind kind() const { return m_kind; }
    friend bool operator==(const AttendanceError& a, const AttendanceError& b) { return a.m_kind == b.m_kind; }

private:
    AttendanceError(Kind kind, const QString& message)
        : AppError(message)
        , m_kind(kind)
    {
    }

    Kind m_kind;
};
