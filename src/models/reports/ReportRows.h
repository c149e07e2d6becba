#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "db/Row.h"
#include "models/reports/ReportEngine.h"

class Database;

// Reading the rows of the report queries: every query names its columns as
// studentColumns does, with "class_group", "value" and "data_points" beside them.
namespace ReportRows {

// The student's columns of a report query (alias s): id, last_name, first_name (the
// chosen one when there is one), internal_code, branch.
extern const QString studentColumns;

// The named columns of one result row, looked up once per query.
struct Columns
{
    int id = -1, lastName = -1, firstName = -1, code = -1, branch = -1, group = -1, value = -1, points = -1;

    explicit Columns(const QStringList& names)
        : id(int(names.indexOf(QStringLiteral("id"))))
        , lastName(int(names.indexOf(QStringLiteral("last_name"))))
        , firstName(int(names.indexOf(QStringLiteral("first_name"))))
        , code(int(names.indexOf(QStringLiteral("internal_code"))))
        , branch(int(names.indexOf(QStringLiteral("branch"))))
        , group(int(names.indexOf(QStringLiteral("class_group"))))
        , value(int(names.indexOf(QStringLiteral("value"))))
        , points(int(names.indexOf(QStringLiteral("data_points"))))
    {
    }
};

// A cell as text: "" for NULL or a missing column; numbers written out.
QString textAt(const RowValues& row, int index);
// A numeric cell; 0 for any other kind or a missing column.
double realAt(const RowValues& row, int index);
// The student of a row, without its value.
ReportRow studentRow(const RowValues& row, const Columns& c);
// Every row of the query, with its value and data points.
QList<ReportRow> fetchRows(Database& db, const QString& sql, const QVariantList& args);

} // namespace ReportRows
