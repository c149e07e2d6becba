#pragma once

#include <optional>

#include <QDate>
#include <QString>

#include "models/attendance/AttendanceSession.h"

// What the session form or the timetable chooses for a session before it is written.
struct SessionDraft
{
    std::optional<QString> courseId; // none: the writes refuse the draft
    QDate date = QDate::currentDate(); // only the local calendar day is stored
    QString label; // stored without its control characters and its leading and trailing blanks
    bool isExam = false;

    // The draft of a stored session, for editing: its course, label and exam flag, and
    // its day, or `fallbackDay` when the stored text is not a "yyyy-MM-dd" day.
    static SessionDraft fromSession(const AttendanceSession& session, const QDate& fallbackDay = QDate::currentDate());

    // The label a session is stored with. Throws TextFieldError when the field cannot
    // hold it (SingleLineText).
    QString storedLabel() const;

    friend bool operator==(const SessionDraft&, const SessionDraft&) = default;
};
