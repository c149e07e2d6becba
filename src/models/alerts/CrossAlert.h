#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

// The five cross-course rules, in display order. The stored text of each is what
// the `rule` column of "alert_events" holds.
enum class AlertRule {
    AbsenceSeries, // consecutive absences in one course
    AbsencesRepeated, // repeated absences in one course within one period
    Notes, // concerning notes
    Grades, // low average of the latest grades
    AbsencesWeek, // absences in several courses within seven days
};

namespace AlertRules {

const QList<AlertRule>& all();
// "absence_series", "absences_repeated", "notes", "grades", "absences_week".
QString rawValue(AlertRule rule);
// None for any other text.
std::optional<AlertRule> fromRawValue(const QString& text);

} // namespace AlertRules

// One attendance record of a student, as the rules read it.
struct AttendanceMark
{
    QString studentId;
    QString courseId;
    std::optional<QString> periodId; // the period whose dates hold the session's day
    QString date; // yyyy-MM-dd
    QString status; // only "absent" counts
};

// One concerning note about a student.
struct NoteMark
{
    QString studentId;
    QString createdAt; // ISO 8601 instant
    bool authorIsMe = false;
};

// One grade of a student.
struct GradeMark
{
    QString studentId;
    QString evaluationId;
    QString evaluationName;
    QString courseId;
    std::optional<QString> date; // the evaluation's day
    QString enteredAt; // ISO 8601 instant
    double score = 0;
    double maxScore = 0; // a grade whose maximum is not above 0 is ignored
};

// One row of "alert_events": a teacher resolved or reopened an alert.
struct AlertEvent
{
    QString studentId;
    AlertRule rule = AlertRule::AbsenceSeries;
    std::optional<QString> courseId;
    QString action; // "resolved" or "reopened"
    std::optional<QString> teacherId;
    QString at; // ISO 8601 instant
    std::optional<QString> comment;

    friend bool operator==(const AlertEvent&, const AlertEvent&) = default;
};

// The values of one computation. The engine uses them unchanged, except a count of
// grades below 1, which averages the newest grade alone.
struct AlertThresholds
{
    int seriesLength = 3;
    int repeatedMax = 3;
    int notesMax = 3;
    int gradesCount = 3;
    double gradesPercent = 50.0;
    int minGrades = 2;
    int weekCourses = 3;

    friend bool operator==(const AlertThresholds&, const AlertThresholds&) = default;
};

// One alert about one student; `id` is its key (student, rule and course).
struct CrossAlert
{
    QString id;
    QString studentId;
    AlertRule rule = AlertRule::AbsenceSeries;
    std::optional<QString> courseId;
    int count = 0;
    std::optional<QString> lastDate;
    std::optional<double> average20; // grades only
    QStringList evaluationIds; // grades only, newest first
    int colleagueNotes = 0; // notes only
    std::optional<AlertEvent> resolution; // the "resolved" event that still applies
    std::optional<QString> firstDate; // absences in one week only
    QStringList courseIds; // absences in one week only

    bool isActive() const { return !resolution.has_value(); }

    friend bool operator==(const CrossAlert&, const CrossAlert&) = default;
};
