/*
 * Ties the rows of "academic_periods" to the struct's fields and the two terms to their stored
 * texts.
 */
#include "models/programme/AcademicPeriod.h"

// A new term needs its pair here as well as its enum value.
const QList<std::pair<PeriodType, QString>>& EnumTexts<PeriodType>::all()
{
    static const QList<std::pair<PeriodType, QString>> texts {
        { PeriodType::Q1, QStringLiteral("Q1") },
        { PeriodType::Q2, QStringLiteral("Q2") },
    };
    return texts;
}

const RecordSchema<AcademicPeriod>& AcademicPeriod::schema()
{
    // Each column name is paired with the member it fills; the schema is built once and shared.
    static const RecordSchema<AcademicPeriod> s { QStringLiteral("academic_periods"),
        {
            column("id", &AcademicPeriod::id),
            column("year_id", &AcademicPeriod::yearId),
            column("name", &AcademicPeriod::name),
            column("type", &AcademicPeriod::type),
            column("start_date", &AcademicPeriod::startDate),
            column("end_date", &AcademicPeriod::endDate),
            column("is_active", &AcademicPeriod::isActive),
        } };
    return s;
}
