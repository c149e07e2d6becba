#pragma once

#include <QString>

#include "db/Record.h"

// The two terms of a year; screens show the stored text.
enum class PeriodType {
    Q1,
    Q2,
};

template <> struct EnumTexts<PeriodType>
{
    static const QList<std::pair<PeriodType, QString>>& all();
};

// One row of "academic_periods". Days are "yyyy-MM-dd"; the end day belongs to the period.
struct AcademicPeriod
{
    QString id;
    QString yearId;
    QString name;
    PeriodType type = PeriodType::Q1;
    QString startDate;
    QString endDate;
    bool isActive = false;

    static const RecordSchema<AcademicPeriod>& schema();
};
