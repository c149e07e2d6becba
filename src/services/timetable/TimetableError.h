#pragma once

#include "platform/AppError.h"

// The timetable store's own failures, each with its fixed French message. Database
// failures reach the caller as the database service raised them.
class TimetableError : public AppError
{
public:
    enum class Kind {
        Refused, // "Vous ne pouvez plus modifier l'horaire de ce cours."
        SlotGone, // "Ce créneau n'existe plus."
    };

    static TimetableError refused();
    static TimetableError slotGone();

    Kind kind() const { return m_kind; }
    friend bool operator==(const TimetableError& a, const TimetableError& b) { return a.m_kind == b.m_kind; }

private:
    TimetableError(Kind kind, const QString& message)
        : AppError(message)
        , m_kind(kind)
    {
    }

    Kind m_kind;
};
