#pragma once

#include <QList>
#include <QString>

#include "models/alerts/CrossAlert.h"

class Settings;

// The alert settings: their keys, defaults and the range the alerts screen offers
// for each. A missing key or a value of another type reads as the default.
namespace AlertSettings {

inline constexpr const char* gradeThreshold = "alerts.gradeThreshold";
inline constexpr const char* absenceThreshold = "alerts.absenceThreshold";
inline constexpr const char* concerningNotesThreshold = "alerts.concerningNotesThreshold";
inline constexpr const char* seriesLength = "alerts.series.length";
inline constexpr const char* repeatedMax = "alerts.repeated.max";
inline constexpr const char* notesMax = "alerts.notes.max";
inline constexpr const char* gradesCount = "alerts.grades.count";
inline constexpr const char* gradesPercent = "alerts.grades.percent";
inline constexpr const char* weekCourses = "alerts.week.courses";
inline constexpr const char* groupFilter = "filter.alerts.group";

// One threshold of the screen: its key, whether it holds a real, its default, step
// and range.
struct Threshold
{
    QString key;
    bool isReal = false;
    double defaultValue = 0;
    double step = 1;
    double min = 0;
    double max = 0;
    // The cross-course rules read it within its range (see `crossCourse`).
    bool bounded = false;
};

// The nine thresholds, in the screen's order (three for the other signals, then six
// for the cross-course rules).
const QList<Threshold>& thresholds();
const Threshold& threshold(const QString& key);

// The stored value, or the default (missing key, value of another type).
double stored(const Settings& settings, const Threshold& threshold);
// The value the rules use and the screen shows: the stored one, brought to the nearest
// bound of its range for a bounded threshold.
double effective(const Settings& settings, const Threshold& threshold);

// The values of one cross-course computation. Each reads as its default when
// missing or of another type, and as the nearest bound of its range when stored
// outside it: a series of 0 absences, for instance, would otherwise raise an alert
// for every student and course.
AlertThresholds crossCourse(const Settings& settings);

// The thresholds of the other signals, read the same way but never bounded: the
// grade threshold (on 20), the absence threshold (percent), the notes threshold.
struct OtherThresholds
{
    double grade = 10.0;
    double absence = 20.0;
    int notes = 3;

    friend bool operator==(const OtherThresholds&, const OtherThresholds&) = default;
};
OtherThresholds other(const Settings& settings);

// The raw group filter text (empty when missing or not a text).
QString groupFilterText(const Settings& settings);

} // namespace AlertSettings
