#include "services/alerts/OtherSignals.h"

#include <QHash>

#include "db/Database.h"
#include "db/Row.h"
#include "models/students/RosterSQL.h"
#include "models/students/Student.h"
#include "platform/Settings.h"

namespace {

const QChar kSignalNameSeparator(0x1f);

const QString kSignalFirstName
    = QStringLiteral("COALESCE(NULLIF(TRIM(s.chosen_first_name), ''), s.first_name) AS first_name");
const QString kSignalGroup = QStringLiteral("(? IS NULL OR se.class_group = ?)");

bool signalHasNull(const RowValues& row, int columns)
{
    for (int i = 0; i < columns; ++i) {
        if (row.kindAt(i) == ValueKind::Null) {
            return true;
        }
    }
    return false;
}

QString signalRawName(const RowValues& row)
{
    return row.textAt(1) + kSignalNameSeparator + row.textAt(2);
}

QString signalFormat(const char* pattern, double value)
{
    return QString::asprintf(pattern, value);
}

} // namespace

QString AlertItem::title() const
{
    return kind == Kind::MissingGrades ? evaluationName : studentName;
}

QString AlertItem::subtitle() const
{
    switch (kind) {
    case Kind::LowGrade:
        return QStringLiteral("Moy. ") + signalFormat("%.1f", average) + QStringLiteral(" / 20 — ") + courseName;
    case Kind::Absenteeism:
        return QStringLiteral("Absence ") + signalFormat("%.0f", absenceRate) + QStringLiteral("% (")
            + QString::number(absenceCount) + QLatin1Char('/') + QString::number(totalCount)
            + QStringLiteral(" séances)");
    case Kind::MissingGrades:
        return QString::number(count) + QLatin1Char(' ')
            + (count < 2 ? QStringLiteral("note manquante") : QStringLiteral("notes manquantes"))
            + QStringLiteral(" — ") + courseName;
    case Kind::AtRisk:
        return QStringLiteral("Moy. ") + signalFormat("%.1f", average) + QStringLiteral(" / 20 · Absence ")
            + signalFormat("%.0f", absenceRate) + QLatin1Char('%');
    case Kind::ConcerningNotes:
        return QString::number(count) + QLatin1Char(' ')
            + (count < 2 ? QStringLiteral("observation préoccupante") : QStringLiteral("observations préoccupantes"));
    }
    return {};
}

QSet<ClassGroup> OtherSignals::presentGroups(Database& db, const QString& yearId)
{
    QSet<ClassGroup> groups;
    const QStringList raw = db.fetchStrings(
        QStringLiteral(
            "SELECT DISTINCT class_group FROM student_enrollments WHERE year_id = ? AND class_group IS NOT NULL"),
        { yearId });
    for (const QString& text : raw) {
        if (const std::optional<ClassGroup> group = ClassGroup::parse(text)) {
            groups.insert(*group);
        }
    }
    return groups;
}

OtherSignals OtherSignals::read(Database& db,
    const QString& yearId,
    const OptionFilter& filter,
    const std::optional<QString>& group,
    const AlertSettings::OtherThresholds& thresholds)
{
    QString start = QStringLiteral("0001-01-01");
    QString end = QStringLiteral("9999-12-31");
    if (const std::optional<Row> span = db.fetchOne(
            QStringLiteral("SELECT MIN(start_date) AS s, MAX(end_date) AS e FROM academic_periods WHERE year_id = ?"),
            { yearId });
        span && !span->isNull(QStringLiteral("s")) && !span->isNull(QStringLiteral("e"))) {
        start = span->value(QStringLiteral("s")).toString();
        end = span->value(QStringLiteral("e")).toString();
    }
    const QVariant groupValue = group ? QVariant(*group) : QVariant();
    const QString students = filter.studentClause(QStringLiteral("s"));
    OtherSignals out;

    db.visitRows(QStringLiteral("SELECT s.id, ") + kSignalFirstName
            + QStringLiteral(", s.last_name, c.name AS course_name, c.id AS course_id, "
                             "AVG(g.score * 20.0 / e.max_score) AS avg_score\n"
                             "FROM grades g JOIN evaluations e ON e.id = g.evaluation_id JOIN courses c ON c.id = "
                             "e.course_id JOIN students s ON s.id = g.student_id JOIN student_enrollments se ON "
                             "se.student_id = s.id AND se.year_id = ?\n"
                             "WHERE s.is_archived = 0 AND ")
            + students + QStringLiteral(" AND ") + filter.courseClause(QStringLiteral("c.id")) + QStringLiteral(" AND ")
            + kSignalGroup
            // An evaluation whose maximum is not above 0 has no average to give.
            + QStringLiteral(" AND e.max_score > 0 AND e.date BETWEEN ? AND ?\n"
                             "GROUP BY s.id, c.id HAVING avg_score < ? ORDER BY avg_score ASC"),
        { yearId, groupValue, groupValue, start, end, thresholds.grade },
        [&out](const RowValues& row) {
            if (!signalHasNull(row, 6)) {
                AlertItem item;
                item.kind = AlertItem::Kind::LowGrade;
                item.studentId = row.textAt(0);
                item.studentName = signalRawName(row);
                item.courseName = row.textAt(3);
                item.average = row.realAt(5);
                item.testKey = QStringLiteral("low-grade.") + item.studentId + QLatin1Char(':') + row.textAt(4);
                out.lowGrade.append(item);
            }
            return true;
        });

    db.visitRows(QStringLiteral("SELECT s.id, ") + kSignalFirstName
            + QStringLiteral(", s.last_name, COUNT(CASE WHEN ar.status = 'absent' THEN 1 END) AS absent_count, "
                             "COUNT(*) AS total_count\n"
                             "FROM students s JOIN student_enrollments se ON se.student_id = s.id AND se.year_id = ? "
                             "JOIN attendance_records ar ON ar.student_id = s.id JOIN attendance_sessions asess ON "
                             "asess.id = ar.session_id\n"
                             "WHERE s.is_archived = 0 AND ")
            + students + QStringLiteral(" AND ") + filter.courseClause(QStringLiteral("asess.course_id"))
            + QStringLiteral(" AND ") + kSignalGroup
            + QStringLiteral(" AND asess.date BETWEEN ? AND ?\n"
                             "GROUP BY s.id HAVING (CAST(absent_count AS REAL) / total_count) * 100.0 > ? "
                             "ORDER BY absent_count DESC"),
        { yearId, groupValue, groupValue, start, end, thresholds.absence },
        [&out](const RowValues& row) {
            if (!signalHasNull(row, 5)) {
                AlertItem item;
                item.kind = AlertItem::Kind::Absenteeism;
                item.studentId = row.textAt(0);
                item.studentName = signalRawName(row);
                item.absenceCount = int(row.integerAt(3));
                item.totalCount = int(row.integerAt(4));
                item.absenceRate = double(item.absenceCount) / double(item.totalCount) * 100.0;
                item.testKey = QStringLiteral("absence.") + item.studentId;
                out.absenteeism.append(item);
            }
            return true;
        });

    // Missing grades: per evaluation, the students its course expects minus those graded. Both sides are
    // counted before they meet: the year's students are summed per class group and matched to each
    // course's level, and the grades per evaluation and group, so that no evaluation is paired with
    // every enrolment of the year. Students on an individual path count for the courses of their path.
    const QString levelMatch = QStringLiteral("(tu.id IS NULL OR tu.study_level IS NULL OR ")
        + RosterSQL::groupClause(QStringLiteral("tu.study_level"), QStringLiteral("%1.class_group")) + QLatin1Char(')');
    db.visitRows(QStringLiteral("WITH year_students AS MATERIALIZED (\n"
                                "SELECT se.student_id, se.class_group, se.has_pae FROM student_enrollments se "
                                "JOIN students s ON s.id = se.student_id AND s.is_archived = 0\n"
                                "WHERE se.year_id = ?1 AND (?2 IS NULL OR se.class_group = ?2) AND ")
            + students
            + QStringLiteral("),\nyear_evaluations AS MATERIALIZED (\n"
                             "SELECT e.id, e.name, e.course_id FROM evaluations e WHERE e.date BETWEEN ?3 AND ?4 AND ")
            + filter.courseClause(QStringLiteral("e.course_id"))
            + QStringLiteral(
                "),\ngroup_sizes AS MATERIALIZED (\n"
                "SELECT class_group, COUNT(*) AS n FROM year_students WHERE has_pae = 0 GROUP BY class_group),\n"
                "expected AS MATERIALIZED (\n"
                "SELECT course_id, SUM(n) AS n FROM (\n"
                "SELECT c.id AS course_id, gs.n FROM courses c "
                "LEFT JOIN teaching_units tu ON tu.id = c.teaching_unit_id JOIN group_sizes gs ON ")
            + levelMatch.arg(QStringLiteral("gs"))
            + QStringLiteral(
                "\nUNION ALL\n"
                "SELECT spc.course_id, COUNT(*) FROM year_students ys "
                "JOIN student_path_courses spc ON spc.student_id = ys.student_id AND spc.year_id = ?1\n"
                "WHERE ys.has_pae = 1 GROUP BY spc.course_id)\n"
                "GROUP BY course_id),\n"
                // Grades first, then their student: scanning the students first would probe every
                // evaluation for every student.
                "graded_groups AS MATERIALIZED (\n"
                "SELECT g.evaluation_id, ys.class_group, COUNT(*) AS n FROM year_evaluations ye "
                "CROSS JOIN grades g ON g.evaluation_id = ye.id "
                "CROSS JOIN year_students ys ON ys.student_id = g.student_id AND ys.has_pae = 0\n"
                "GROUP BY g.evaluation_id, ys.class_group),\n"
                "graded AS MATERIALIZED (\n"
                "SELECT evaluation_id, SUM(n) AS n FROM (\n"
                "SELECT gg.evaluation_id, gg.n FROM graded_groups gg "
                "JOIN year_evaluations ye ON ye.id = gg.evaluation_id JOIN courses c ON c.id = ye.course_id "
                "LEFT JOIN teaching_units tu ON tu.id = c.teaching_unit_id WHERE ")
            + levelMatch.arg(QStringLiteral("gg"))
            + QStringLiteral("\nUNION ALL\n"
                             "SELECT ye.id, COUNT(*) FROM year_students ys "
                             "JOIN student_path_courses spc ON spc.student_id = ys.student_id AND spc.year_id = ?1 "
                             "JOIN year_evaluations ye ON ye.course_id = spc.course_id "
                             "JOIN grades g ON g.evaluation_id = ye.id AND g.student_id = ys.student_id\n"
                             "WHERE ys.has_pae = 1 GROUP BY ye.id)\n"
                             "GROUP BY evaluation_id)\n"
                             "SELECT ye.id, ye.name, c.name AS course_name, x.n - COALESCE(gr.n, 0) AS missing_count\n"
                             "FROM year_evaluations ye JOIN courses c ON c.id = ye.course_id "
                             "JOIN expected x ON x.course_id = ye.course_id "
                             "LEFT JOIN graded gr ON gr.evaluation_id = ye.id\n"
                             "WHERE missing_count > 0 ORDER BY missing_count DESC, ye.id"),
        { yearId, groupValue, start, end },
        [&out](const RowValues& row) {
            if (!signalHasNull(row, 4)) {
                AlertItem item;
                item.kind = AlertItem::Kind::MissingGrades;
                item.evaluationId = row.textAt(0);
                item.evaluationName = row.textAt(1);
                item.courseName = row.textAt(2);
                item.count = int(row.integerAt(3));
                item.testKey = QStringLiteral("missing-grades.") + item.evaluationId;
                out.missingGrades.append(item);
            }
            return true;
        });

    db.visitRows(QStringLiteral("SELECT s.id, ") + kSignalFirstName
            + QStringLiteral(
                ", s.last_name, COUNT(*) AS note_count\n"
                "FROM student_notes sn JOIN students s ON s.id = sn.student_id JOIN student_enrollments se "
                "ON se.student_id = s.id AND se.year_id = ?\n"
                "WHERE sn.type = 'concerning' AND s.is_archived = 0 AND ")
            + students + QStringLiteral(" AND ") + kSignalGroup
            + QStringLiteral("\nGROUP BY s.id HAVING note_count >= ? ORDER BY note_count DESC"),
        { yearId, groupValue, groupValue, thresholds.notes },
        [&out](const RowValues& row) {
            if (!signalHasNull(row, 4)) {
                AlertItem item;
                item.kind = AlertItem::Kind::ConcerningNotes;
                item.studentId = row.textAt(0);
                item.studentName = signalRawName(row);
                item.count = int(row.integerAt(3));
                item.testKey = QStringLiteral("concerning-notes.") + item.studentId;
                out.concerningNotes.append(item);
            }
            return true;
        });

    // At risk: in both first lists, with the student's lowest course average.
    QHash<QString, double> rates;
    for (const AlertItem& item : std::as_const(out.absenteeism)) {
        rates.insert(item.studentId, item.absenceRate);
    }
    QSet<QString> taken;
    for (const AlertItem& low : std::as_const(out.lowGrade)) {
        const auto rate = rates.constFind(low.studentId);
        if (rate == rates.constEnd() || taken.contains(low.studentId)) {
            continue;
        }
        taken.insert(low.studentId);
        AlertItem item;
        item.kind = AlertItem::Kind::AtRisk;
        item.studentId = low.studentId;
        item.studentName = low.studentName;
        item.average = low.average;
        item.absenceRate = *rate;
        item.testKey = QStringLiteral("at-risk.") + item.studentId;
        out.atRisk.append(item);
    }
    for (QList<AlertItem>* list :
        { &out.lowGrade, &out.absenteeism, &out.missingGrades, &out.atRisk, &out.concerningNotes }) {
        for (AlertItem& item : *list) {
            item.id = QUuid::createUuid();
        }
    }
    return out;
}

void OtherSignals::composeNames(const Settings& settings)
{
    composeNames(settings.boolValue(DisplayNameSettings::lastNameFirstKey(), false),
        settings.boolValue(DisplayNameSettings::lastNameUppercaseKey(), false));
}

void OtherSignals::composeNames(bool lastNameFirst, bool lastNameUppercase)
{
    for (QList<AlertItem>* list : { &lowGrade, &absenteeism, &atRisk, &concerningNotes }) {
        for (AlertItem& item : *list) {
            const qsizetype cut = item.studentName.indexOf(kSignalNameSeparator);
            if (cut >= 0) {
                item.studentName = DisplayNameSettings::compose(
                    item.studentName.left(cut), item.studentName.mid(cut + 1), lastNameFirst, lastNameUppercase);
            }
        }
    }
}
