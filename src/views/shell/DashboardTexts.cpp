/*
 * Turns dashboard statistics into French phrases, bar segments and proportions, with free
 * functions that keep no state. A missing statistic stays an empty optional, so the caller chooses
 * the placeholder. attendanceSegments prepares the counts and labels of the attendance bar, whose
 * capsule widths segmentWidths later computes for the space available.
 */
#include "views/shell/DashboardTexts.h"

#include <algorithm>
#include <cmath>

#include "models/common/NumberTexts.h"
#include "views/widgets/Dates.h"

namespace DashboardTexts {

QString countLabel(int count, AttendanceStatus status)
{
    // French uses the singular for 0 as well as 1; "en retard" has one form for both.
    const bool singular = count < 2;
    QString word;
    switch (status) {
    case AttendanceStatus::Present:
        word = singular ? QStringLiteral("présent") : QStringLiteral("présents");
        break;
    case AttendanceStatus::Absent:
        word = singular ? QStringLiteral("absent") : QStringLiteral("absents");
        break;
    case AttendanceStatus::Late:
        word = QStringLiteral("en retard");
        break;
    case AttendanceStatus::Excused:
        word = singular ? QStringLiteral("excusé") : QStringLiteral("excusés");
        break;
    }
    return NumberTexts::integer(count) + QLatin1Char(' ') + word;
}

namespace {

std::optional<int> countOf(const QList<AttendanceSlice>& slices, AttendanceStatus status)
{
    // The first slice with the status wins; an absent status gives nullopt rather than 0.
    for (const AttendanceSlice& slice : slices) {
        if (slice.status == status) {
            return slice.count;
        }
    }
    return std::nullopt;
}

} // namespace

QList<Segment> attendanceSegments(const QList<AttendanceSlice>& slices)
{
    // This order, not that of the slices, decides how the capsules and their labels follow one
    // another.
    const std::pair<AttendanceStatus, Colours::Named> order[] = {
        { AttendanceStatus::Present, Colours::Named::Green },
        { AttendanceStatus::Late, Colours::Named::Orange },
        { AttendanceStatus::Absent, Colours::Named::Red },
        { AttendanceStatus::Excused, Colours::Named::Blue },
    };
    QList<Segment> segments;
    for (const auto& [status, colour] : order) {
        const std::optional<int> count = countOf(slices, status);
        if (!count || *count < 1) {
            continue;
        }
        segments.append({ colour, *count, countLabel(*count, status) });
    }
    return segments;
}

QString attendanceTitle(const QList<AttendanceSlice>& slices)
{
    const std::optional<int> excused = countOf(slices, AttendanceStatus::Excused);
    if (!excused || *excused <= 0) {
        return QStringLiteral("Taux de présence");
    }
    // Zero has already returned above, so comparing with 1 is enough for the singular.
    return QStringLiteral("Taux de présence (") + NumberTexts::integer(*excused) + QLatin1Char(' ')
        + (*excused == 1 ? QStringLiteral("excusé") : QStringLiteral("excusés")) + QLatin1Char(')');
}

std::optional<QString> rateText(const std::optional<double>& rate)
{
    if (!rate) {
        return std::nullopt;
    }
    // The doubled percent sign prints a single one: 84.6 gives "85 %".
    return QString::asprintf("%.0f %%", *rate);
}

std::optional<QString> averageText(const std::optional<double>& average)
{
    if (!average) {
        return std::nullopt;
    }
    return QString::asprintf("%.1f / 20", *average);
}

std::optional<QString> windowLabel(const std::optional<QString>& start, const std::optional<QString>& end)
{
    if (!start || !end) {
        return std::nullopt;
    }
    // Compares the first four characters, so the dates must begin with the year, as in
    // "2024-09-16".
    const bool sameYear = start->left(4) == end->left(4);
    return Dates::formattedDay(*start, !sameYear) + QStringLiteral(" – ") + Dates::formattedDay(*end, true);
}

QList<double> segmentWidths(const QList<int>& counts, double width)
{
    const int n = int(counts.size());
    int sum = 0;
    for (int count : counts) {
        sum += count;
    }
    // A divisor of 1 avoids dividing by zero when all the counts are 0; each capsule then gets the
    // minimum of 3.
    const double divisor = sum < 1 ? 1.0 : double(sum);
    const double gaps = n > 0 ? 2.0 * (n - 1) : 0.0;
    const double available = std::max(width - gaps, 0.0);
    QList<double> widths;
    for (int count : counts) {
        // Counts 90, 9 and 1 in a width of 104 share 100 after two gaps: 90, 9, and 1 raised to 3
        // so that it stays visible.
        widths.append(std::max(available * count / divisor, 3.0));
    }
    return widths;
}

double scaleTop(const QList<CourseAvg>& averages)
{
    double greatest = 0;
    for (const CourseAvg& average : averages) {
        greatest = std::max(greatest, average.average);
    }
    // A greatest average of 18 gives 19.8, so 20; one of 19 gives 20.9, so 21. An empty list also
    // gives 20.
    return std::max(20.0, std::ceil(greatest * 1.1));
}

QString alertsBanner(int count)
{
    // The second character is a variation selector that asks for the sign as plain text instead of
    // a colour emoji.
    return QString(QChar(0x26A0)) + QChar(0xFE0E) + QLatin1Char(' ') + NumberTexts::integer(count) + QLatin1Char(' ')
        + (count < 2 ? QStringLiteral("alerte") : QStringLiteral("alertes"))
        + QStringLiteral(" à traiter parmi vos étudiants");
}

} // namespace DashboardTexts
