/*
 * Finds, orders and checks academic years. Two queries choose a year from the dates of its
 * periods: one for a given day, the other for the year that takes over after a deletion. Two pure
 * text functions deal with the label, one refusing a badly formed one and the other giving its
 * stored form.
 */
#include "models/programme/AcademicYear.h"

#include <QRegularExpression>

#include "db/Database.h"
#include "db/Row.h"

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
    // The inner join leaves out years without periods. A year spans from its earliest start to its
    // latest end, so a day in a gap between two periods still belongs to it. Days compare
    // correctly as text because "yyyy-MM-dd" sorts by date.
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

std::optional<AcademicYear> AcademicYear::successorOf(const QString& deletedId, Database& db)
{
    // A year without periods labelled "2026-2027" counts as starting on "2026-09-01". If its label
    // does not begin with four digits either, `starts` is NULL, and `starts IS NULL` puts it after
    // every dated year.
    const QList<Row> rows = db.fetchAll(
        QStringLiteral("SELECT y.id, y.label, y.is_active, "
                       "COALESCE((SELECT MIN(p.start_date) FROM academic_periods p WHERE p.year_id = y.id), "
                       "CASE WHEN y.label GLOB '[0-9][0-9][0-9][0-9]*' THEN substr(y.label, 1, 4) || '-09-01' END) "
                       "AS starts "
                       "FROM academic_years y WHERE y.id <> ? "
                       "ORDER BY starts IS NULL, starts DESC, y.label DESC, y.id DESC LIMIT 1"),
        { deletedId });
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    const Row& row = rows.front();
    return AcademicYear { row.value(QStringLiteral("id")).toString(),
        row.value(QStringLiteral("label")).toString(),
        row.value(QStringLiteral("is_active")).toLongLong() == 1 };
}

std::optional<QString> AcademicYear::labelRefusal(const QString& label)
{
    static const QRegularExpression shape(QStringLiteral("^([0-9]{4}) *- *([0-9]{4})$"));
    const QRegularExpressionMatch match = shape.match(label);
    // "2026-2028" has the right shape but is refused, since 2028 is not 2026 + 1.
    if (!match.hasMatch() || match.captured(2).toInt() != match.captured(1).toInt() + 1) {
        return QStringLiteral("Le libellé doit être formé de deux années qui se suivent, par exemple « 2026-2027 ».");
    }
    return std::nullopt;
}

// Changes the spacing only and does not check that the years follow each other: "2026 - 2030"
// becomes "2026-2030".
QString AcademicYear::canonicalLabel(const QString& label)
{
    // The whole text: a line break at its end makes it another label.
    static const QRegularExpression shape(QStringLiteral("\\A([0-9]{4}) *- *([0-9]{4})\\z"));
    const QRegularExpressionMatch match = shape.match(label);
    if (!match.hasMatch()) {
        return label;
    }
    return match.captured(1) + QLatin1Char('-') + match.captured(2);
}
