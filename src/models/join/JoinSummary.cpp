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

QString keptGroupCount(const QString& year, const QString& option, const QString& level, int count, int serverCount)
{
    QString shownLevel = level;
    if (shownLevel.startsWith(QLatin1String("BAC")) && shownLevel.size() == 4) {
        shownLevel.insert(3, QLatin1Char(' '));
    }
    return year + QStringLiteral(" · ") + option + QStringLiteral(" · ") + shownLevel + QStringLiteral(" : ")
        + counted(count, QStringLiteral("groupe"), QStringLiteral("groupes")) + QStringLiteral(" (")
        + QString::number(serverCount) + QStringLiteral(" sur le serveur)");
}

QString joinedList(const QStringList& parts)
{
    if (parts.size() <= 1) {
        return parts.value(0);
    }
    return QStringList(parts.cbegin(), parts.cend() - 1).join(QStringLiteral(", ")) + QStringLiteral(" et ")
        + parts.last();
}

QString countedRecords(const QString& table, int n)
{
    struct Noun
    {
        const char* singular;
        const char* plural;
    };
    static const QHash<QString, Noun> nouns {
        { QStringLiteral("students"), { "étudiant", "étudiants" } },
        { QStringLiteral("courses"), { "cours", "cours" } },
        { QStringLiteral("teaching_units"), { "unité d'enseignement", "unités d'enseignement" } },
        { QStringLiteral("academic_years"), { "année académique", "années académiques" } },
        { QStringLiteral("academic_periods"), { "période", "périodes" } },
        { QStringLiteral("teachers"), { "enseignant", "enseignants" } },
        { QStringLiteral("branches"), { "option", "options" } },
        { QStringLiteral("year_level_groups"), { "groupe par niveau", "groupes par niveau" } },
        { QStringLiteral("buildings"), { "bâtiment", "bâtiments" } },
        { QStringLiteral("rooms"), { "salle", "salles" } },
        { QStringLiteral("jury_sessions"), { "jury", "jurys" } },
        { QStringLiteral("evaluations"), { "évaluation", "évaluations" } },
        { QStringLiteral("grades"), { "note", "notes" } },
        { QStringLiteral("attendance_sessions"), { "séance de présence", "séances de présence" } },
        { QStringLiteral("equipment"), { "équipement", "équipements" } },
        { QStringLiteral("evaluation_criteria"), { "critère d'évaluation", "critères d'évaluation" } },
        { QStringLiteral("attendance_records"), { "présence", "présences" } },
        { QStringLiteral("student_notes"), { "remarque", "remarques" } },
        { QStringLiteral("alert_events"), { "alerte", "alertes" } },
        { QStringLiteral("evaluation_groups"), { "groupe d'évaluation", "groupes d'évaluation" } },
        { QStringLiteral("evaluation_group_members"),
            { "membre de groupe d'évaluation", "membres de groupes d'évaluation" } },
        { QStringLiteral("teaching_schedule_slots"), { "créneau d'horaire", "créneaux d'horaire" } },
        { QStringLiteral("teaching_schedule_exceptions"), { "exception d'horaire", "exceptions d'horaire" } },
        { QStringLiteral("student_enrollments"), { "inscription", "inscriptions" } },
        { QStringLiteral("student_path_courses"), { "cours de PAE", "cours de PAE" } },
        { QStringLiteral("jury_grades"), { "note de jury", "notes de jury" } },
        { QStringLiteral("criterion_grades"), { "note par critère", "notes par critère" } },
        { QStringLiteral("course_prerequisites"), { "prérequis", "prérequis" } },
        { QStringLiteral("groups"), { "groupe de classe", "groupes de classe" } },
        { QStringLiteral("student_group"), { "membre de groupe de classe", "membres de groupes de classe" } },
        { QStringLiteral("course_teachers"), { "enseignant de cours", "enseignants des cours" } },
        { QStringLiteral("course_branches"), { "option de cours", "options des cours" } },
        { QStringLiteral("student_attachments"), { "document d'étudiant", "documents des étudiants" } },
    };
    const auto it = nouns.constFind(table);
    if (it == nouns.cend()) {
        return counted(n, table, table);
    }
    return counted(n, QString::fromUtf8(it->singular), QString::fromUtf8(it->plural));
}

QString movedLine(const QMap<QString, int>& moved)
{
    // The work a teacher knows best comes first, in this order; any other table after.
    static const char* const first[]
        = { "evaluations", "grades", "attendance_sessions", "attendance_records", "student_notes" };
    QStringList parts;
    QSet<QString> done;
    for (const char* name : first) {
        const QString table = QString::fromLatin1(name);
        done.insert(table);
        const int count = moved.value(table);
        if (count > 0) {
            parts.append(countedRecords(table, count));
        }
    }
    for (auto it = moved.cbegin(); it != moved.cend(); ++it) {
        if (!done.contains(it.key())) {
            parts.append(countedRecords(it.key(), it.value()));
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
        { QStringLiteral("alert_events"), QStringLiteral("Alertes") },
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
