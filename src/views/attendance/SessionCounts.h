#pragma once

#include <optional>

#include <QHash>
#include <QList>
#include <QString>

#include "models/attendance/AttendanceRecord.h"
#include "models/students/Student.h"

// The counts and texts of a session's roster: the footer of the session screen,
// the summary of the roll-call window and the confirmation strip's title.
namespace SessionCounts {

struct Counts
{
    int present = 0;
    int absent = 0;
    int late = 0;
    int excused = 0;

    // Late students are there: they count with the present ones.
    int attending() const { return present + late; }
};

// The shown statuses, one per value.
Counts of(const QList<AttendanceStatus>& statuses);
// The whole roster, a student without an entry counting as present.
Counts ofRoster(const QList<Student>& students, const QHash<QString, AttendanceStatus>& statuses);

// Attending over the students not excused; none when nobody is left to count.
std::optional<double> rate(const Counts& counts);
// "66 % présence", then " (1 excusé)" / " (3 excusés)" when some are excused. The
// percentage is truncated, never rounded.
QString rateText(double rate, int excused);

// "0 présent", "1 présent", "2 présents" (the footer of the session screen).
QString presentLabel(int count);
QString absentLabel(int count);

// The roll-call summary: "3 présents · 0 absent · 1 en retard", the late and
// excused parts only when not 0; "Présences non relevées" when nothing can be shown.
QString summaryLine(const Counts& counts, bool shown);

// The confirmation strip's title for a session `days` old.
QString confirmStripTitle(const QString& sessionDate, int days);

} // namespace SessionCounts
