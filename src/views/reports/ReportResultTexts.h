#pragma once

#include <optional>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "models/programme/AcademicPeriod.h"
#include "models/programme/AcademicYear.h"
#include "models/programme/Branch.h"
#include "models/reports/Report.h"
#include "models/reports/ReportEngine.h"
#include "views/reports/ReportExports.h"

// The texts of a report's result, shared by its screen and its exports. Pure functions
// of their inputs.
namespace ReportResultTexts {

// How a value is coloured on screen.
enum class Tone {
    Primary,
    Secondary,
    Green,
    Orange,
    Red,
};

// Whole values as integers ("14", "-3"), others with two decimals ("13.67"); the
// attendance rate always with one decimal ("87.5", "100.0"). Never a unit.
QString formattedValue(ReportMetricType metric, double value);
// The progression green above 0, red below and secondary at 0; the attendance rate
// green from 80, orange from 60, red below; the other values primary.
Tone tone(ReportMetricType metric, double value);
// "1 étudiant", "12 étudiants".
QString studentCount(qsizetype count);
// "—" without rows; else the count, and for a metric with values " · moy. " with the
// mean of the values and the unit ("12 étudiants · moy. 13.67 pts").
QString summary(ReportMetricType metric, const QList<ReportRow>& rows);
// The options that this computer hides, by catalogue label in catalogue order; none
// when nothing is hidden. `shown` empty restricts nothing.
std::optional<QString> hiddenOptionsLine(const QSet<Branch>& shown);
// One text per condition on the period: its custom dates, its period and year, or
// "Période supprimée".
QStringList periodDescriptions(
    const QList<ReportCriterion>& criteria, const QList<AcademicPeriod>& periods, const QList<AcademicYear>& years);
// The year that the conditions name (the first year condition with "est", else the year
// of the first period condition whose period is known); none when there is none.
std::optional<QString> yearLabel(
    const QList<ReportCriterion>& criteria, const QList<AcademicPeriod>& periods, const QList<AcademicYear>& years);
// The table of every export: the position, the names, the code, the group, then for a
// metric with values the value (no unit) and its number of data points.
ReportTable table(ReportMetricType metric, const QList<ReportRow>& rows);

} // namespace ReportResultTexts
