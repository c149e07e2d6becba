/*
 * Turns the result rows of the report queries into ReportRow values. Columns are found by name
 * once per query, and the cell readers accept a missing column or an unexpected kind by giving an
 * empty text or 0, so a query may leave columns out.
 */
#include "models/reports/ReportRows.h"

#include <limits>

#include "db/Database.h"

namespace ReportRows {

// NULLIF turns a blank chosen name into NULL, which makes COALESCE fall back on first_name. A
// chosen name comes out trimmed.
const QString studentColumns
    = QStringLiteral("s.id AS id, s.last_name AS last_name, COALESCE(NULLIF(TRIM(s.chosen_first_name), ''), "
                     "s.first_name) AS first_name, "
                     "s.internal_code AS internal_code, s.branch AS branch");

QString textAt(const RowValues& row, int index)
{
    // Columns holds -1 for a name the query lacks.
    if (index < 0) {
        return {};
    }
    switch (row.kindAt(index)) {
    case ValueKind::Null:
        return {};
    case ValueKind::Integer:
        return QString::number(row.integerAt(index));
    case ValueKind::Real:
        return QString::number(row.realAt(index));
    default:
        return row.textAt(index);
    }
}

double realAt(const RowValues& row, int index)
{
    if (index < 0) {
        return 0;
    }
    const ValueKind kind = row.kindAt(index);
    return kind == ValueKind::Integer || kind == ValueKind::Real ? row.realAt(index) : 0;
}

ReportRow studentRow(const RowValues& row, const Columns& c)
{
    ReportRow out;
    out.id = textAt(row, c.id);
    out.lastName = textAt(row, c.lastName);
    out.firstName = textAt(row, c.firstName);
    out.internalCode = textAt(row, c.code);
    // The range is checked on the 64-bit value before it is narrowed to int; otherwise the branch
    // keeps its default.
    if (c.branch >= 0 && row.kindAt(c.branch) == ValueKind::Integer && row.integerAt(c.branch) >= 1
        && row.integerAt(c.branch) <= std::numeric_limits<int>::max()) {
        out.branch = Branch { int(row.integerAt(c.branch)) };
    }
    // NULL leaves the group unset, while an empty text sets it to "".
    if (c.group >= 0 && row.kindAt(c.group) != ValueKind::Null) {
        out.classGroup = textAt(row, c.group);
    }
    return out;
}

QList<ReportRow> fetchRows(Database& db, const QString& sql, const QVariantList& args)
{
    QList<ReportRow> rows;
    std::optional<Columns> columns;
    db.visitRows(sql, args, [&](const RowValues& row) {
        if (!columns) {
            columns.emplace(row.names());
        }
        ReportRow r = studentRow(row, *columns);
        r.value = realAt(row, columns->value);
        // Read as a number of either kind, so a count computed as a real is accepted too.
        r.dataPointCount = int(realAt(row, columns->points));
        rows.append(std::move(r));
        return true;
    });
    return rows;
}

} // namespace ReportRows
