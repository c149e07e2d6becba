#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "services/dashboard/DashboardStats.h"
#include "views/style/Colours.h"

// The words, figures and proportions of the dashboard, worked out from its statistics.
namespace DashboardTexts {

// "0 présent", "2 absents", "2 en retard", "1 excusé": singular below 2.
QString countLabel(int count, AttendanceStatus status);

// One part of a proportional bar.
struct Segment
{
    Colours::Named colour = Colours::Named::Green;
    int count = 0;
    QString label;
};
// Present, late, absent, excused, each only with a count of 1 or more.
QList<Segment> attendanceSegments(const QList<AttendanceSlice>& slices);
// "Taux de présence", or "Taux de présence (3 excusés)" with excused records.
QString attendanceTitle(const QList<AttendanceSlice>& slices);
// "85 %" (rounded); none without a rate.
std::optional<QString> rateText(const std::optional<double>& rate);
// "12.5 / 20"; none without an average.
std::optional<QString> averageText(const std::optional<double>& average);
// "16 sept. – 20 déc. 2024", the first year only when the ends fall in different years;
// none without both ends.
std::optional<QString> windowLabel(const std::optional<QString>& start, const std::optional<QString>& end);

// The widths of a bar's capsules in `width` with 2 between them: each its share of
// the counts, at least 3.
QList<double> segmentWidths(const QList<int>& counts, double width);
// The top of the averages scale: 20, or the greatest average × 1.1 rounded up.
double scaleTop(const QList<CourseAvg>& averages);
// "⚠ 3 alertes à traiter parmi vos étudiants"
QString alertsBanner(int count);

} // namespace DashboardTexts
