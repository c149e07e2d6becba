#include "models/programme/AcademicYear.h"

const RecordSchema<AcademicYear>& AcademicYear::schema()
{
    static const RecordSchema<AcademicYear> s { QStringLiteral("academic_years"),
        {
            column("id", &AcademicYear::id),
            column("label", &AcademicYear::label),
            column("is_active", &AcademicYear::isActive),
        } };
    return s;
}

std::optional<QString> AcademicYear::idContaining(const QString& day, Database& db)
{
    const QVariant id = db.fetchValue(QStringLiteral("SELECT y.id FROM academic_years y "
                                                     "JOIN academic_periods p ON p.year_id = y.id "
                                                     "GROUP BY y.id "
                                                     "HAVING MIN(p.start_date) <= ? AND MAX(p.end_date) >= ? "
                                                     "ORDER BY MIN(p.start_date) DESC, y.id DESC "
                                                     "LIMIT 1"),
        { day, day });
    if (!id.isValid()) {
        return std::nullopt;
    }
    return id.toString();
}
