#pragma once

#include <QDateTime>
#include <QString>

#include "models/programme/AcademicPeriod.h"

// The editable copy of an academic period. Its dates are full date-times; only the
// day reaches the database.
struct PeriodDraft
{
    QString name;
    PeriodType type = PeriodType::Q1;
    QDateTime startDate;
    QDateTime endDate;
    bool isActive = false;

    // Empty name, Q1, from `now` to `now` plus 90 days of 86,400 seconds, not active.
    static PeriodDraft fresh(const QDateTime& now = QDateTime::currentDateTime());
    // The draft of a stored period; a day that does not read falls back as in `fresh`.
    static PeriodDraft from(const AcademicPeriod& period, const QDateTime& now = QDateTime::currentDateTime());

    // The name a period is stored with: without control characters, trimmed of spaces
    // and tabs. Throws TextFieldError when the field cannot hold it (SingleLineText).
    QString storedName() const;

    // The start lies strictly before the end.
    bool datesInOrder() const { return startDate < endDate; }
};
