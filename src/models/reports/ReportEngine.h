#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "models/programme/Branch.h"
#include "models/programme/OptionFilter.h"
#include "models/reports/Report.h"

class Database;

// One student of a report's result.
struct ReportRow
{
    QString id; // the student's id
    QString lastName;
    QString firstName; // the chosen first name when there is one, else the first name
    QString internalCode;
    std::optional<Branch> branch;
    std::optional<QString> classGroup; // of the joined enrolment
    double value = 0; // points, or percent for the attendance rate; 0 for the list
    int dataPointCount = 0; // grades or attendance records the value was computed over

    bool operator==(const ReportRow& other) const = default;
};

// Runs a report definition on an open database. Reads only; a database failure is
// passed on unchanged and no partial result is returned.
namespace MetricRegistry {

// The final rows: computed, filtered on the metric value, sorted and cut to the top N.
// The caller holds the read (one state of the file for every query).
QList<ReportRow> run(const Report& report, const OptionFilter& options, Database& db);

// How the grade and attendance metrics over one enrolment year are read: aggregated per
// student before the students are joined where the conditions allow it, or always by
// the general query joining every record to its student. Both give the same rows.
enum class ReportPath { Fastest, General };

// The rows of one metric before the value filters and the ranking.
QList<ReportRow> computeRows(const QList<ReportCriterion>& criteria,
    const ReportMetricParams& params,
    ReportMetricType metric,
    const QString& reportYearId,
    const OptionFilter& options,
    Database& db,
    ReportPath path = ReportPath::Fastest);

// The rows whose value satisfies every condition on the metric value, in their order.
QList<ReportRow> applyValueFilters(QList<ReportRow> rows, const QList<ReportCriterion>& criteria);
// Sorted by value (descending for best, ascending for worst; equal values keep their
// order), then the first N when N is given. N below 1 keeps no row.
QList<ReportRow> applyTopN(QList<ReportRow> rows, std::optional<int> topN, TopOrder order);

} // namespace MetricRegistry

namespace ReportValues {

// A value as the result shows it: an integral value as an integer, else two decimals
// ("%.2f"); the attendance rate always with one decimal ("%.1f").
QString formattedValue(double value, ReportMetricType metric);

} // namespace ReportValues
