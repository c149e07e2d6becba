/*
 * Reduces attendance statuses to four counts, then turns counts, rates and ages into the French
 * texts shown around a roster. Both counting functions go through add, and the labels share
 * counted for their plurals. No state is kept between calls.
 */
#include "views/attendance/SessionCounts.h"

#include <QStringList>

#include "models/common/NumberTexts.h"
#include "views/widgets/Dates.h"

namespace SessionCounts {

namespace {

void add(Counts& counts, AttendanceStatus status)
{
    switch (status) {
    case AttendanceStatus::Present:
        ++counts.present;
        break;
    case AttendanceStatus::Absent:
        ++counts.absent;
        break;
    case AttendanceStatus::Late:
        ++counts.late;
        break;
    case AttendanceStatus::Excused:
        ++counts.excused;
        break;
    }
}

QString counted(int count, const QString& singular, const QString& plural)
{
    // French keeps the singular for 0 and 1, so the plural starts at 2: "0 absent", "1 absent", "2
    // absents".
    return NumberTexts::integer(count) + QLatin1Char(' ') + (count >= 2 ? plural : singular);
}

} // namespace

Counts of(const QList<AttendanceStatus>& statuses)
{
    Counts counts;
    for (AttendanceStatus status : statuses) {
        add(counts, status);
    }
    return counts;
}

Counts ofRoster(const QList<Student>& students, const QHash<QString, AttendanceStatus>& statuses)
{
    Counts counts;
    for (const Student& student : students) {
        // Goes by the roster, not by the map: an entry for a student outside the list is ignored.
        add(counts, statuses.value(student.id, AttendanceStatus::Present));
    }
    return counts;
}

std::optional<double> rate(const Counts& counts)
{
    // Excused students leave both sides of the division. With 3 present, 1 late, 2 absent and 4
    // excused, the rate is 4 / 6; with excused students alone, the zero is caught before dividing.
    const int counted = counts.present + counts.late + counts.absent;
    if (counted == 0) {
        return std::nullopt;
    }
    return double(counts.attending()) / double(counted);
}

QString rateText(double rate, int excused)
{
    const int percent = static_cast<int>(rate * 100.0);
    // U+202F is a narrow no-break space: it keeps the number and its sign on one line.
    QString text = QString::number(percent) + QChar(0x202F) + QStringLiteral("% présence");
    if (excused > 0) {
        text += QStringLiteral(" (") + counted(excused, QStringLiteral("excusé"), QStringLiteral("excusés"))
            + QLatin1Char(')');
    }
    return text;
}

QString presentLabel(int count)
{
    return counted(count, QStringLiteral("présent"), QStringLiteral("présents"));
}

QString absentLabel(int count)
{
    return counted(count, QStringLiteral("absent"), QStringLiteral("absents"));
}

QString summaryLine(const Counts& counts, bool shown)
{
    if (!shown) {
        return QStringLiteral("Présences non relevées");
    }
    QStringList parts { presentLabel(counts.present), absentLabel(counts.absent) };
    if (counts.late > 0) {
        parts.append(NumberTexts::integer(counts.late) + QStringLiteral(" en retard"));
    }
    if (counts.excused > 0) {
        parts.append(counted(counts.excused, QStringLiteral("excusé"), QStringLiteral("excusés")));
    }
    return parts.join(QStringLiteral(" · "));
}

QString confirmStripTitle(const QString& sessionDate, int days)
{
    // A session of today or later has no age to tell, so the title stops short of the date.
    if (days <= 0) {
        return QStringLiteral("Liste non confirmée");
    }
    return QStringLiteral("Liste non confirmée — séance du ") + Dates::formattedDate(sessionDate, Dates::Style::Short)
        + QStringLiteral(", il y a ") + QString::number(days) + QLatin1Char(' ')
        + (days == 1 ? QStringLiteral("jour") : QStringLiteral("jours"));
}

} // namespace SessionCounts
