/*
 * Holds the fixed texts of the attendance statuses, one set keyed by plain English words and one
 * of French labels that agree with the student's gender, and the column list that ties an
 * AttendanceRecord to its table.
 */
#include "models/attendance/AttendanceRecord.h"

const QList<std::pair<AttendanceStatus, QString>>& EnumTexts<AttendanceStatus>::all()
{
    static const QList<std::pair<AttendanceStatus, QString>> texts {
        { AttendanceStatus::Present, QStringLiteral("present") },
        { AttendanceStatus::Absent, QStringLiteral("absent") },
        { AttendanceStatus::Late, QStringLiteral("late") },
        { AttendanceStatus::Excused, QStringLiteral("excused") },
    };
    return texts;
}

QString label(AttendanceStatus status, std::optional<Gender> gender)
{
    QString masculine;
    switch (status) {
    // This label has no gendered form, so it returns before an ending can be added.
    case AttendanceStatus::Late:
        return QStringLiteral("En retard");
    case AttendanceStatus::Present:
        masculine = QStringLiteral("Présent");
        break;
    case AttendanceStatus::Absent:
        masculine = QStringLiteral("Absent");
        break;
    case AttendanceStatus::Excused:
        masculine = QStringLiteral("Excusé");
        break;
    }
    if (gender == Gender::Male) {
        return masculine;
    }
    if (gender == Gender::Female) {
        return masculine + QLatin1Char('e');
    }
    // Also reached without a gender, since an empty optional equals neither value: Absent gives
    // "Absent·e", where a female student gets "Absente".
    return masculine + QChar(0x00B7) + QLatin1Char('e');
}

QString label(AttendanceStatus status, const Student& student)
{
    return label(status, student.gender);
}

// Built on the first call and shared by later ones, so the returned reference stays valid.
const RecordSchema<AttendanceRecord>& AttendanceRecord::schema()
{
    static const RecordSchema<AttendanceRecord> s { QStringLiteral("attendance_records"),
        {
            column("id", &AttendanceRecord::id),
            column("session_id", &AttendanceRecord::sessionId),
            column("student_id", &AttendanceRecord::studentId),
            column("status", &AttendanceRecord::status),
            column("comment", &AttendanceRecord::comment),
        } };
    return s;
}
