#include "models/join/JoinSummary.h"

#include <tuple>

#include <QHash>

bool JoinLink::before(const JoinLink& a, const JoinLink& b)
{
    return std::tie(a.table, a.id, a.column) < std::tie(b.table, b.id, b.column);
}

namespace JoinTexts {

QString counted(int n, const QString& singular, const QString& plural)
{
    return QString::number(n) + QLatin1Char(' ') + (n >= 2 ? plural : singular);
}

QString headline(const JoinSummary& summary)
{
    return counted(summary.matchedStudents, QStringLiteral("étudiant"), QStringLiteral("étudiants"))
        + QStringLiteral(" et ") + counted(summary.matchedCourses, QStringLiteral("cours"), QStringLiteral("cours"))
        + QStringLiteral(" reconnus.");
}

QString localSentence(const JoinSummary& summary)
{
    const int students = int(summary.localStudents.size());
    const int courses = int(summary.localCourses.size());
    if (students + courses == 0) {
        return QString();
    }
    return counted(students, QStringLiteral("étudiant"), QStringLiteral("étudiants")) + QStringLiteral(" et ")
        + counted(courses, QStringLiteral("cours"), QStringLiteral("cours"))
        + QStringLiteral(" inconnus du serveur restent sur cet ordinateur.");
}

QString joinedList(const QStringList& parts)
{
    if (parts.size() <= 1) {
        return parts.value(0);
    }
    return QStringList(parts.cbegin(), parts.cend() - 1).join(QStringLiteral(", ")) + QStringLiteral(" et ")
        + parts.last();
}

QString movedLine(const QMap<QString, int>& moved)
{
    struct Named
    {
        const char* table;
        QString singular;
        QString plural;
    };
    const Named named[] = {
        { "evaluations", QStringLiteral("évaluation"), QStringLiteral("évaluations") },
        { "grades", QStringLiteral("note"), QStringLiteral("notes") },
        { "attendance_sessions", QStringLiteral("séance de présence"), QStringLiteral("séances de présence") },
        { "attendance_records", QStringLiteral("présence"), QStringLiteral("présences") },
        { "student_notes", QStringLiteral("remarque"), QStringLiteral("remarques") },
    };
    QStringList parts;
    QSet<QString> done;
    for (const Named& n : named) {
        const QString table = QString::fromLatin1(n.table);
        done.insert(table);
        const int count = moved.value(table);
        if (count > 0) {
            parts.append(QString::number(count) + QLatin1Char(' ') + (count == 1 ? n.singular : n.plural));
        }
    }
    for (auto it = moved.cbegin(); it != moved.cend(); ++it) {
        if (!done.contains(it.key())) {
            parts.append(QString::number(it.value()) + QLatin1Char(' ') + tableLabel(it.key()).toLower());
        }
    }
    if (parts.isEmpty()) {
        return QString();
    }
    return joinedList(parts) + QStringLiteral(" seront rattachées et envoyées.");
}

QString tableLabel(const QString& table)
{
    static const QHash<QString, QString> labels {
        { QStringLiteral("students"), QStringLiteral("Étudiants") },
        { QStringLiteral("courses"), QStringLiteral("Cours") },
        { QStringLiteral("teaching_units"), QStringLiteral("Unités d'enseignement") },
        { QStringLiteral("academic_years"), QStringLiteral("Années académiques") },
        { QStringLiteral("academic_periods"), QStringLiteral("Périodes") },
        { QStringLiteral("teachers"), QStringLiteral("Enseignants") },
        { QStringLiteral("branches"), QStringLiteral("Options") },
        { QStringLiteral("year_level_groups"), QStringLiteral("Groupes par niveau") },
        { QStringLiteral("buildings"), QStringLiteral("Bâtiments") },
        { QStringLiteral("rooms"), QStringLiteral("Salles") },
        { QStringLiteral("jury_sessions"), QStringLiteral("Jurys") },
        { QStringLiteral("evaluations"), QStringLiteral("Évaluations") },
        { QStringLiteral("grades"), QStringLiteral("Notes") },
        { QStringLiteral("attendance_sessions"), QStringLiteral("Séances de présence") },
        { QStringLiteral("equipment"), QStringLiteral("Équipement") },
        { QStringLiteral("evaluation_criteria"), QStringLiteral("Critères d'évaluation") },
        { QStringLiteral("attendance_records"), QStringLiteral("Présences") },
        { QStringLiteral("student_notes"), QStringLiteral("Remarques") },
        { QStringLiteral("evaluation_groups"), QStringLiteral("Groupes d'évaluation") },
        { QStringLiteral("evaluation_group_members"), QStringLiteral("Membres de groupes d'évaluation") },
        { QStringLiteral("teaching_schedule_slots"), QStringLiteral("Créneaux d'horaire") },
        { QStringLiteral("teaching_schedule_exceptions"), QStringLiteral("Exceptions d'horaire") },
        { QStringLiteral("student_enrollments"), QStringLiteral("Inscriptions") },
        { QStringLiteral("student_path_courses"), QStringLiteral("Cours de PAE") },
        { QStringLiteral("jury_grades"), QStringLiteral("Notes de jury") },
        { QStringLiteral("criterion_grades"), QStringLiteral("Notes par critère") },
        { QStringLiteral("course_prerequisites"), QStringLiteral("Prérequis") },
        { QStringLiteral("groups"), QStringLiteral("Groupes de classe") },
        { QStringLiteral("student_group"), QStringLiteral("Membres de groupes de classe") },
        { QStringLiteral("course_teachers"), QStringLiteral("Enseignants des cours") },
        { QStringLiteral("course_branches"), QStringLiteral("Options des cours") },
        { QStringLiteral("student_attachments"), QStringLiteral("Documents des étudiants") },
    };
    return labels.value(table, table);
}

} // namespace JoinTexts
